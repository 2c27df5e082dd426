#pragma once

#include "Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The size and pixel format of a BMP file, without its pixels.
struct BmpShape {
    int32_t width = 0;
    int32_t height = 0;
    TPixelFormat format = TPixelFormat::pfDevice;
};

// Decodes the bytes of a Windows BMP file into a TBitmap. Every header field is checked
// against the values the reader allows before it is used, every size is computed with
// overflow checks under the bitmap's caps before anything is allocated, and no byte outside
// the given buffer is read.
class BmpReader {
public:
    // A larger file is refused from its length, unread: an uncompressed picture at the pixel
    // cap fits with its headers and room to spare, and so does a run-length stream that writes
    // the largest picture the caps allow pixel by pixel (2 bytes a pixel).
    static constexpr size_t kMaxFileBytes = 2 * TBitmap::kMaxPixelBytes;

    // The picture held by the `size` bytes at `data`. Throws InvalidBitmapError when they are
    // not a BMP file this reader accepts, OutOfMemoryError when its storage cannot be had.
    static TBitmap Read(const uint8_t* data, size_t size);

    // The shape of the BMP file at `path`, checked as TBitmap::LoadFromFile checks it and
    // refused with the same errors, without decoding its pixels: of an uncompressed file only
    // the headers are read (its length tells whether it holds every row); a run-length stream
    // is read and followed to its end.
    static BmpShape ReadShape(const std::string& path);
};
