#pragma once

// The limits on a decoded picture and on the child that decodes it: the child keeps to them,
// and the loader checks what it sends against them.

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

// The limits of the helper process that decodes one JPEG, icon or metafile picture. A helper
// that reaches one of them is ended and the load fails with "Out of memory".
//
// CPU time the helper may use (seconds); at this much the system stops it.
inline constexpr int kDecoderCpuSeconds = 5;
// Address space the helper may map: room for the largest picture the caps allow (1 GiB of
// pixels) next to the decoder's own buffers and the libraries.
inline constexpr uint64_t kDecoderAddressSpaceBytes = uint64_t{2} << 30;
// Time the loader waits for the helper's whole answer (milliseconds). The CPU-time limit stops
// a helper that computes too long; this stops one that waits for nothing, and leaves a helper
// slowed down by a busy machine (whose CPU time is only a part of the time it takes) room to
// finish.
inline constexpr int kDecoderWaitMilliseconds = 6 * kDecoderCpuSeconds * 1000;
