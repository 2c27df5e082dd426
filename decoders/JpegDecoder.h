#pragma once

// The JPEG decoder of parcept-decode-jpeg's child, in plain C++ on libjpeg: the helper links it
// without Qt, so that a JPEG costs no more than libjpeg and the C++ runtime to start.

#include "PictureErrors.h"
#include "ReplyWriter.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// A decoded JPEG: its rows from the top, one after another without a gap, in a reply layout
// (Grey8 for greyscale files, Rgb32 for CMYK/YCCK ones, Rgb888 for the others).
struct JpegPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    ReplyLayout layout = ReplyLayout::None;
    std::unique_ptr<unsigned char[]> pixels;

    size_t RowBytes() const { return size_t{width} * ReplyBytesPerPixel(layout); }
};

// Decodes a JPEG file held in memory with libjpeg: greyscale, YCbCr/RGB and CMYK/YCCK
// pictures, at their own size. Throws JpegError for a damaged or truncated file,
// OutOfMemoryError for a picture larger than the bitmap limits or one whose decoding would
// need more memory than that (a file of several scans keeps all its coefficients at once).
JpegPicture DecodeJpeg(const unsigned char* data, size_t size);

// Decodes a JPEG file and sends its reply through `write`: the picture, "JPEG error" with
// libjpeg's code, or out of memory. False when `write` could not send everything.
bool WriteJpegReply(const unsigned char* data, size_t size, const ReplyWrite& write);
