/*
 * Turns a decoded QImage into a reply: InReplyLayout converts a format with no reply entry to
 * 32-bit RGB, keeping alpha, before WritePictureReply looks up the layout.
 */
#include "ImageReply.h"

#include "ReplyImage.h"

QImage InReplyLayout(const QImage& image) {
    if (image.isNull() || ForImageFormat(image.format())) return image;
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                         : QImage::Format_RGB32);
}

bool WritePictureReply(const QImage& image, const ReplyWrite& write) {
    // A null or empty picture still gets a reply, with layout None and no rows.
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return WritePictureRows(ReplyLayout::None, 0, 0, nullptr, 0, write);
    const ReplyImageFormat* entry = ForImageFormat(image.format());
    // A format without a reply layout sends nothing and returns false.
    if (!entry) return false;
    return WritePictureRows(entry->layout, static_cast<uint32_t>(image.width()),
                            static_cast<uint32_t>(image.height()), image.constBits(),
                            static_cast<size_t>(image.bytesPerLine()), write);
}
