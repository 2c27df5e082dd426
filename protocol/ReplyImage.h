#pragma once

// The QImage format of each reply layout, for the two sides that hold a reply's pixels in a
// QImage: the Qt decoders' writer (decoders/ImageReply.h) and the loader's reader. Header only,
// so that the plain-C++ JPEG helper never needs Qt.

#include "ReplyHeader.h"

#include <QImage>

struct ReplyImageFormat {
    ReplyLayout layout;
    QImage::Format format;
};

inline constexpr ReplyImageFormat kReplyImageFormats[] = {
    {ReplyLayout::Grey8, QImage::Format_Grayscale8},
    {ReplyLayout::Rgb888, QImage::Format_RGB888},
    {ReplyLayout::Rgb32, QImage::Format_RGB32},
    {ReplyLayout::Argb32, QImage::Format_ARGB32},
    {ReplyLayout::Argb32Premultiplied, QImage::Format_ARGB32_Premultiplied},
};

// The format a layout is read into; nothing for None and for a value that is not a layout.
inline const ReplyImageFormat* ForReplyLayout(uint8_t layout) {
    for (const ReplyImageFormat& entry : kReplyImageFormats)
        if (static_cast<uint8_t>(entry.layout) == layout) return &entry;
    return nullptr;
}

// The layout that carries `format` as it is; nothing when none does.
inline const ReplyImageFormat* ForImageFormat(QImage::Format format) {
    for (const ReplyImageFormat& entry : kReplyImageFormats)
        if (entry.format == format) return &entry;
    return nullptr;
}
