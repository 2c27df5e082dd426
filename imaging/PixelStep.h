#pragma once

#include "Bitmap.h"

// Bytes from one pixel to the next within a row: 1 for 1-, 4- and 8-bit pictures, 3 for
// 24-bit ones, 0 for the formats the vectors and the noise do not handle.
inline int PixelStep(TPixelFormat format) {
    switch (format) {
    case TPixelFormat::pf1bit:
    case TPixelFormat::pf4bit:
    case TPixelFormat::pf8bit:
        return 1;
    case TPixelFormat::pf24bit:
        return 3;
    default:
        return 0;
    }
}
