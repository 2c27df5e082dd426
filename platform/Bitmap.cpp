/*
 * Names pixel formats, derives them from bit count and masks, and builds blank bitmaps of a
 * checked size. PixelFormat and Masks both read the fields that Assign sets, so a bitmap's format
 * follows from its stored bit count and whether it keeps masks.
 */
#include "Bitmap.h"

#include "Errors.h"

#include <new>
#include <utility>

const char* PixelFormatName(TPixelFormat format) {
    switch (format) {
    case TPixelFormat::pfDevice: return "pfDevice";
    case TPixelFormat::pf1bit: return "pf1bit";
    case TPixelFormat::pf4bit: return "pf4bit";
    case TPixelFormat::pf8bit: return "pf8bit";
    case TPixelFormat::pf15bit: return "pf15bit";
    case TPixelFormat::pf16bit: return "pf16bit";
    case TPixelFormat::pf24bit: return "pf24bit";
    case TPixelFormat::pf32bit: return "pf32bit";
    case TPixelFormat::pfCustom: return "pfCustom";
    }
    // Reached only for a value outside the enumerators.
    return "pfCustom";
}

TPixelFormat TBitmap::PixelFormat() const { return PixelFormatOf(bitCount_, hasMasks_, masks_); }

TPixelFormat PixelFormatOf(int bitCount, bool hasMasks, const BitMasks& masks) {
    switch (bitCount) {
    case 1: return TPixelFormat::pf1bit;
    case 4: return TPixelFormat::pf4bit;
    case 8: return TPixelFormat::pf8bit;
    case 24: return TPixelFormat::pf24bit;
    case 16:
        // Without masks, 16 bits is 5-5-5; with masks, only a green mask of 0x07E0 counts as
        // 5-6-5, whatever the red and blue masks are.
        if (!hasMasks) return TPixelFormat::pf15bit;
        return masks.green == 0x07E0 ? TPixelFormat::pf16bit : TPixelFormat::pfCustom;
    case 32:
        return hasMasks ? TPixelFormat::pfCustom : TPixelFormat::pf32bit;
    // Bit count 0, the empty bitmap's, lands here.
    default:
        return TPixelFormat::pfDevice;
    }
}

BitMasks TBitmap::Masks() const {
    if (hasMasks_) return masks_;
    if (bitCount_ == 16) return {0x7C00, 0x03E0, 0x001F, 0};
    if (bitCount_ == 32) return {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
    return {};
}

void TBitmap::Assign(int32_t width, int32_t height, int bitCount, std::vector<uint32_t> palette,
                     BitMasks masks) {
    switch (bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: throw InvalidBitmapError();
    }
    if (width < 0 || height < 0 || width > kMaxDimension || height > kMaxDimension)
        throw OutOfMemoryError();
    // Rows are padded to 4 bytes: width 10 at 1 bit gives (10 + 31) / 32 * 4 = 4 bytes, and width
    // 3 at 24 bits gives (72 + 31) / 32 * 4 = 12.
    const size_t rowBytes = ((static_cast<size_t>(width) * static_cast<size_t>(bitCount) + 31) / 32) * 4;
    const size_t total = rowBytes * static_cast<size_t>(height);
    if (total > kMaxPixelBytes) throw OutOfMemoryError();
    // The storage is made before any member changes, so every throw leaves the bitmap as it was.
    std::vector<uint8_t> pixels;
    try {
        pixels.assign(total, 0);
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError();
    }
    // Masks on other bit counts, and all-zero masks, are dropped, leaving the default layout that
    // Masks reports.
    const bool withMasks = (bitCount == 16 || bitCount == 32) &&
                           (masks.red | masks.green | masks.blue | masks.alpha) != 0;
    width_ = width;
    height_ = height;
    bitCount_ = bitCount;
    hasMasks_ = withMasks;
    masks_ = withMasks ? masks : BitMasks{};
    rowBytes_ = rowBytes;
    pixels_ = std::move(pixels);
    palette_ = std::move(palette);
}

void TBitmap::Clear() { *this = TBitmap(); }
