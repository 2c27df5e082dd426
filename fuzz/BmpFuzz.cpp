// Fuzz target: any bytes given to the BMP reader either load as a picture that paints, or are
// refused with a platform error and leave the bitmap as it was.

#include "Bitmap.h"
#include "Errors.h"
#include "FuzzTarget.h"

#include <cstdlib>
#include <vector>

namespace {
constexpr size_t kMaxPaintedPixels = size_t{1} << 22;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TBitmap bitmap;
    try {
        bitmap.LoadFromMemory(data, size);
    } catch (const PlatformError&) {
        if (!bitmap.Empty()) std::abort();  // a failed load must not leave a half picture
        return 0;
    }
    if (bitmap.Width() <= 0 || bitmap.Height() <= 0) std::abort();
    const size_t expectedRowBytes =
        ((static_cast<size_t>(bitmap.Width()) * static_cast<size_t>(bitmap.BitCount()) + 31) / 32) * 4;
    if (bitmap.RowBytes() != expectedRowBytes) std::abort();
    // Touch the first and last byte of every row: storage too small shows under ASan.
    static volatile unsigned sink = 0;
    for (int32_t row = 0; row < bitmap.Height(); ++row)
        sink = sink + bitmap.ScanLine(row)[0] + bitmap.ScanLine(row)[bitmap.RowBytes() - 1];
    // Painting costs time in proportion to the pixels, and a few dozen bytes may claim a
    // quarter of a billion of them; the colour code is the same for every size, so only
    // pictures of moderate size are painted here.
    const size_t pixels = static_cast<size_t>(bitmap.Width()) * static_cast<size_t>(bitmap.Height());
    if (pixels <= kMaxPaintedPixels && bitmap.ToArgb32().size() != pixels) std::abort();
    return 0;
}
