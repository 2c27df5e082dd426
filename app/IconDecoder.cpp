/*
 * Decodes an icon held in memory: it checks the directory header itself, then lets Qt's "ico"
 * reader walk every image and keeps the one with the most pixels. Any unreadable part throws
 * InvalidGraphicError.
 */
#include "IconDecoder.h"

#include "Errors.h"

#include <QBuffer>
#include <QImageReader>

namespace {

constexpr const char* kInvalidIcon = "Icon image is not valid";

// The directory header: reserved 0, type 1 (an icon, not a cursor), at least one image.
bool HasIconHeader(const QByteArray& bytes) {
    if (bytes.size() < 6) return false;
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    // Each header field is a 16-bit little-endian value.
    const unsigned reserved = p[0] | p[1] << 8, type = p[2] | p[3] << 8, count = p[4] | p[5] << 8;
    return reserved == 0 && type == 1 && count > 0;
}

}  // namespace

QImage DecodeIcon(const QByteArray& bytes) {
    if (!HasIconHeader(bytes)) throw InvalidGraphicError(kInvalidIcon);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    const int count = reader.imageCount();
    if (count <= 0) throw InvalidGraphicError(kInvalidIcon);
    QImage largest;
    for (int i = 0; i < count; ++i) {
        // One unreadable image fails the whole file rather than being skipped.
        if (!reader.jumpToImage(i)) throw InvalidGraphicError(kInvalidIcon);
        const QImage image = reader.read();
        if (image.isNull()) throw InvalidGraphicError(kInvalidIcon);
        // The comparison is strict, so the first of equally large images wins. The null `largest`
        // counts as 0x0, so the first image always replaces it. 64-bit products keep large sizes
        // from overflowing.
        if (int64_t{image.width()} * image.height() > int64_t{largest.width()} * largest.height())
            largest = image;
    }
    return largest;
}
