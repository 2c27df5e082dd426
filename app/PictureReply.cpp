/*
 * Holds both sides of the picture reply. The helper brings a picture into one of the five reply
 * layouts and writes it. On the loader's side, ReplyReader takes the bytes in whatever pieces
 * arrive: TakeHeader validates the header, Feed fills the image row by row, and CheckRow tests
 * premultiplied rows. The reader's state moves from Header through Rows to Done, or ends in
 * Malformed or CannotHold. Finish turns that state into a reply or nothing.
 */
#include "PictureReply.h"

#include "PictureLimits.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kMagic[4] = {'P', 'C', 'D', 'R'};

struct LayoutInfo {
    ReplyLayout layout;
    QImage::Format format;
    size_t bytesPerPixel;
};

// Each reply layout with its QImage format and bytes per pixel. These sizes match
// ReplyBytesPerPixel in the writer; a mismatch would shift every row the reader fills.
constexpr LayoutInfo kLayouts[] = {
    {ReplyLayout::Grey8, QImage::Format_Grayscale8, 1},
    {ReplyLayout::Rgb888, QImage::Format_RGB888, 3},
    {ReplyLayout::Rgb32, QImage::Format_RGB32, 4},
    {ReplyLayout::Argb32, QImage::Format_ARGB32, 4},
    {ReplyLayout::Argb32Premultiplied, QImage::Format_ARGB32_Premultiplied, 4},
};

const LayoutInfo* ByLayout(uint8_t layout) {
    for (const LayoutInfo& info : kLayouts)
        if (static_cast<uint8_t>(info.layout) == layout) return &info;
    return nullptr;
}

const LayoutInfo* ByFormat(QImage::Format format) {
    for (const LayoutInfo& info : kLayouts)
        if (info.format == format) return &info;
    return nullptr;
}

// Little-endian, as the writer's Put32: the bytes 10 00 00 00 give 16.
uint32_t Get32(const unsigned char* at) {
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

}  // namespace

QImage InReplyLayout(const QImage& image) {
    // A null picture, or one already in a reply layout, comes back as it is. Any other, such as
    // Format_RGB16, becomes ARGB32 when it has an alpha channel and RGB32 when not.
    if (image.isNull() || ByFormat(image.format())) return image;
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                         : QImage::Format_RGB32);
}

bool WritePictureReply(const QImage& image, const ReplyWrite& write) {
    // A picture of no pixels is sent as a header with layout None and size 0, the only form
    // TakeHeader accepts for it.
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return WritePictureRows(ReplyLayout::None, 0, 0, nullptr, 0, write);
    const LayoutInfo* info = ByFormat(image.format());
    // When the format is not a reply layout, nothing is written and the caller sees only false.
    if (!info) return false;
    return WritePictureRows(info->layout, static_cast<uint32_t>(image.width()),
                            static_cast<uint32_t>(image.height()), image.constBits(),
                            static_cast<size_t>(image.bytesPerLine()), write);
}

bool ReplyReader::TakeHeader() {
    // Bytes 6 and 7 must be the zeros PutReplyHeader leaves there.
    if (std::memcmp(header_, kMagic, 4) != 0 || header_[6] != 0 || header_[7] != 0) return false;
    const uint8_t status = header_[4], layout = header_[5];
    const auto code = static_cast<int32_t>(Get32(header_ + 8));
    const uint32_t width = Get32(header_ + 12), height = Get32(header_ + 16);
    if (status == static_cast<uint8_t>(ReplyStatus::Invalid) ||
        status == static_cast<uint8_t>(ReplyStatus::OutOfMemory)) {
        // An error reply carries no picture, so any layout or size makes it malformed; its code is
        // kept as sent.
        if (layout != 0 || width != 0 || height != 0) return false;
        reply_.status = static_cast<ReplyStatus>(status);
        reply_.code = code;
        state_ = State::Done;
        return true;
    }
    if (status != static_cast<uint8_t>(ReplyStatus::Picture) || code != 0) return false;
    reply_.status = ReplyStatus::Picture;
    // Layout 0 is a picture of no pixels, and reply_.image stays null for it.
    if (layout == 0) {
        if (width != 0 || height != 0) return false;
        state_ = State::Done;
        return true;
    }
    const LayoutInfo* info = ByLayout(layout);
    // The size is checked before the QImage is made, so no header can make the loader allocate
    // beyond the picture limits.
    if (!info || width == 0 || height == 0 || !FitsPictureLimits(width, height)) return false;
    reply_.image = QImage(static_cast<int>(width), static_cast<int>(height), info->format);
    // Allocation can still fail within the limits. CannotHold is then kept by Feed instead of
    // Malformed, so Finish reports out of memory.
    if (reply_.image.isNull()) {
        state_ = State::CannotHold;
        return false;
    }
    // This is the reply's row length, without QImage's own row padding: width 3 in Rgb888 gives 9
    // bytes, while the scanline holds 12.
    rowBytes_ = static_cast<size_t>(width) * info->bytesPerPixel;
    state_ = State::Rows;
    return true;
}

bool ReplyReader::CheckRow(const uchar* row) const {
    if (reply_.image.format() != QImage::Format_ARGB32_Premultiplied) return true;
    // Premultiplied colours never exceed their alpha; drawing relies on it.
    const auto* pixels = reinterpret_cast<const QRgb*>(row);
    for (int x = 0; x < reply_.image.width(); ++x) {
        const QRgb p = pixels[x];
        const int alpha = qAlpha(p);
        // For example, alpha 0x80 with red 0x90 is refused.
        if (qRed(p) > alpha || qGreen(p) > alpha || qBlue(p) > alpha) return false;
    }
    return true;
}

bool ReplyReader::Feed(const char* data, size_t size) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    // Header and row bytes may be split anywhere. Pieces of 12 and then 30 bytes fill 12 header
    // bytes, then take the last 8 header bytes and put the other 22 into the first row or rows.
    while (size > 0) {
        switch (state_) {
        case State::Header: {
            const size_t take = std::min(size, kReplyHeaderBytes - headerFill_);
            std::memcpy(header_ + headerFill_, bytes, take);
            headerFill_ += take;
            bytes += take;
            size -= take;
            if (headerFill_ == kReplyHeaderBytes && !TakeHeader()) {
                if (state_ != State::CannotHold) state_ = State::Malformed;
                return false;
            }
            break;
        }
        case State::Rows: {
            uchar* row = reply_.image.scanLine(row_);
            const size_t take = std::min(size, rowBytes_ - rowFill_);
            std::memcpy(row + rowFill_, bytes, take);
            rowFill_ += take;
            bytes += take;
            size -= take;
            if (rowFill_ == rowBytes_) {
                if (!CheckRow(row)) {
                    state_ = State::Malformed;
                    return false;
                }
                rowFill_ = 0;
                // After the last row, any further byte, in this call or a later one, reaches Done
                // and marks the reply malformed.
                if (++row_ == reply_.image.height()) state_ = State::Done;
            }
            break;
        }
        case State::Done:  // a byte past the end
            state_ = State::Malformed;
            return false;
        case State::Malformed:
        case State::CannotHold: return false;
        }
    }
    return true;
}

std::optional<PictureReply> ReplyReader::Finish() {
    if (state_ == State::CannotHold) return PictureReply{ReplyStatus::OutOfMemory, 0, QImage()};
    // Header or Rows here means the output ended early; Malformed also covers a reply already
    // handed out, after which Feed refuses every byte.
    if (state_ != State::Done) return std::nullopt;
    state_ = State::Malformed;  // a reply is handed out once
    return std::move(reply_);
}
