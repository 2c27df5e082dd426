#pragma once

#include "Bitmap.h"
#include "Errors.h"

#include <cstdint>

// Whether a decoded picture of this size stays within what a bitmap may be: the same caps on
// width, height and pixel storage as the BMP reader, counted at 4 bytes a pixel.
inline bool FitsPictureLimits(int64_t width, int64_t height) {
    return width >= 0 && height >= 0 && width <= TBitmap::kMaxDimension &&
           height <= TBitmap::kMaxDimension &&
           static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 <=
               TBitmap::kMaxPixelBytes;
}

// Refuses a picture beyond those limits with OutOfMemoryError, before anything is allocated.
inline void CheckPictureSize(int64_t width, int64_t height) {
    if (!FitsPictureLimits(width, height)) throw OutOfMemoryError();
}
