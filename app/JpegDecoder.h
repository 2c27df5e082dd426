#pragma once

#include <QByteArray>
#include <QImage>

// Decodes a JPEG file held in memory with libjpeg: greyscale, YCbCr/RGB and CMYK/YCCK
// pictures, at their own size. Throws InvalidGraphicError ("JPEG error #<code>", the code
// libjpeg gives) for a damaged or truncated file, OutOfMemoryError for a picture larger than
// the bitmap limits.
QImage DecodeJpeg(const QByteArray& bytes);
