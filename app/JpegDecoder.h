#pragma once

#include "Errors.h"

#include <QByteArray>
#include <QImage>

#include <string>

// "JPEG error #<code>": a JPEG file that libjpeg cannot read, with the code it gives.
class JpegError : public InvalidGraphicError {
public:
    explicit JpegError(int code)
        : InvalidGraphicError("JPEG error #" + std::to_string(code)), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// Decodes a JPEG file held in memory with libjpeg: greyscale, YCbCr/RGB and CMYK/YCCK
// pictures, at their own size. Throws JpegError for a damaged or truncated file,
// OutOfMemoryError for a picture larger than the bitmap limits or one whose decoding would
// need more memory than that (a file of several scans keeps all its coefficients at once).
QImage DecodeJpeg(const QByteArray& bytes);
