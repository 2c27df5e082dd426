/*
 * Reads a decoding child's reply piece by piece. Feed copies bytes first into the fixed-size
 * header buffer, then row by row into the QImage that TakeHeader allocates, checking each row as
 * it completes. Finish hands out the result once the child's output has ended. The state goes from
 * Header to Rows, or straight to Done, while Malformed and CannotHold are dead ends that refuse
 * every later byte. CannotHold differs from Malformed only in Finish, which turns it into an
 * out-of-memory reply.
 */
#include "ReplyReader.h"

#include "PictureLimits.h"
#include "ReplyImage.h"

#include <algorithm>
#include <cstring>

bool ReplyReader::TakeHeader() {
    ReplyHeaderFields fields;
    if (!ReadReplyHeader(header_, fields)) return false;
    const uint8_t status = fields.status, layout = fields.layout;
    const int32_t code = fields.code;
    const uint32_t width = fields.width, height = fields.height;
    // An error reply carries only its status and code; any layout, width or height makes it
    // malformed.
    if (status == static_cast<uint8_t>(ReplyStatus::Invalid) ||
        status == static_cast<uint8_t>(ReplyStatus::OutOfMemory)) {
        if (layout != 0 || width != 0 || height != 0) return false;
        reply_.status = static_cast<ReplyStatus>(status);
        reply_.code = code;
        state_ = State::Done;
        return true;
    }
    if (status != static_cast<uint8_t>(ReplyStatus::Picture) || code != 0) return false;
    reply_.status = ReplyStatus::Picture;
    // Layout 0 is a picture with no pixels: it must claim 0 x 0, and the reply ends with its
    // header.
    if (layout == 0) {
        if (width != 0 || height != 0) return false;
        state_ = State::Done;
        return true;
    }
    const ReplyImageFormat* info = ForReplyLayout(layout);
    if (!info || width == 0 || height == 0 || !FitsPictureLimits(width, height)) return false;
    reply_.image = QImage(static_cast<int>(width), static_cast<int>(height), info->format);
    // Allocation can fail even within the picture limits. CannotHold is kept through Feed's
    // rewrite to Malformed, so Finish reports out of memory rather than a malformed reply.
    if (reply_.image.isNull()) {
        state_ = State::CannotHold;
        return false;
    }
    // Reply rows are packed without QImage's padding: width 3 at 4 bytes a pixel gives 12 bytes,
    // copied into the start of each scanLine.
    rowBytes_ = static_cast<size_t>(width) * ReplyBytesPerPixel(info->layout);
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
        if (qRed(p) > alpha || qGreen(p) > alpha || qBlue(p) > alpha) return false;
    }
    return true;
}

bool ReplyReader::Feed(const char* data, size_t size) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    while (size > 0) {
        switch (state_) {
        case State::Header: {
            const size_t take = std::min(size, kReplyHeaderBytes - headerFill_);
            std::memcpy(header_ + headerFill_, bytes, take);
            headerFill_ += take;
            bytes += take;
            size -= take;
            // The header is checked only once it is whole; bytes left in this piece go on to the
            // rows in the loop's next turn.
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
                // After the last row the state is Done, so any byte still left in this piece falls
                // into the Done case and makes the reply malformed.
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
    // A reply still in its header or rows is incomplete and gives nothing.
    if (state_ != State::Done) return std::nullopt;
    state_ = State::Malformed;  // a reply is handed out once
    return std::move(reply_);
}
