#include "IconDecoder.h"

#include "Errors.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>

namespace {

constexpr const char* kInvalidIcon = kInvalidIconText;
constexpr qsizetype kDirectoryHeader = 6;
constexpr qsizetype kDirectoryEntry = 16;
constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t Read16(const uchar* p) { return p[0] | uint32_t{p[1]} << 8; }
uint32_t Read32(const uchar* p) {
    return p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint32_t Read32BigEndian(const uchar* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The directory header: reserved 0, type 1 (an icon, not a cursor), at least one image, and
// room for every directory entry.
int EntryCount(const QByteArray& bytes) {
    if (bytes.size() < kDirectoryHeader) return 0;
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const uint32_t reserved = Read16(p), type = Read16(p + 2), count = Read16(p + 4);
    if (reserved != 0 || type != 1 || count == 0) return 0;
    if (bytes.size() - kDirectoryHeader < kDirectoryEntry * static_cast<qsizetype>(count)) return 0;
    return static_cast<int>(count);
}

// The number of pixels the decoder gives entry `index`, read from the directory and the image's
// own header without decoding it: a PNG image has the size its IHDR chunk states; a bitmap
// image the directory's width and height, where 0 stands for the header's (whose height counts
// the mask's rows too). Nothing when the image does not lie inside the file or its header is
// cut short.
std::optional<uint64_t> EntryArea(const QByteArray& bytes, int index) {
    const auto* file = reinterpret_cast<const uchar*>(bytes.constData());
    const uchar* entry = file + kDirectoryHeader + kDirectoryEntry * index;
    const uint64_t length = Read32(entry + 8), offset = Read32(entry + 12);
    if (offset + length > static_cast<uint64_t>(bytes.size())) return std::nullopt;
    const uchar* image = file + offset;
    if (length >= 24 && std::equal(std::begin(kPngSignature), std::end(kPngSignature), image))
        return uint64_t{Read32BigEndian(image + 16)} * Read32BigEndian(image + 20);
    if (length < 12) return std::nullopt;
    uint64_t width = entry[0], height = entry[1];
    if (width == 0 || height == 0) {
        if (length < 16 || Read32(image) < 16) return std::nullopt;
        const auto magnitude = [](uint32_t v) {
            return static_cast<uint64_t>(std::abs(int64_t{static_cast<int32_t>(v)}));
        };
        if (width == 0) width = magnitude(Read32(image + 4));
        if (height == 0) height = magnitude(Read32(image + 8)) / 2;
    }
    return width * height;
}

}  // namespace

QImage DecodeIcon(const QByteArray& bytes) {
    const int count = EntryCount(bytes);
    if (count == 0) throw InvalidGraphicError(kInvalidIcon);
    int largest = 0;
    uint64_t largestArea = 0;
    for (int i = 0; i < count; ++i) {
        const std::optional<uint64_t> area = EntryArea(bytes, i);
        if (!area) throw InvalidGraphicError(kInvalidIcon);
        if (i == 0 || *area > largestArea) {
            largest = i;
            largestArea = *area;
        }
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    if (reader.imageCount() != count || !reader.jumpToImage(largest))
        throw InvalidGraphicError(kInvalidIcon);
    const QImage image = reader.read();
    if (image.isNull()) throw InvalidGraphicError(kInvalidIcon);
    return image;
}
