#include "Noise.h"

#include "Messages.h"
#include "PixelStep.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

const char* const kUnsupportedMessage =
    "MarPByteArrayLine - Используется изображение неописанного формата:pf15bit, pf16bit, pf32bit, "
    "pfCustom,pfDevice";

// Replaces `count` bytes of `bytes` (n of them) with values below `levels`: a drawn position
// is taken only while its byte still holds its starting value (`saved`); the value is drawn
// after the position.
void Spoil(uint8_t* bytes, const uint8_t* saved, int64_t n, int64_t count, int32_t levels,
           RandomGenerator& rng) {
    while (count > 0) {
        const int32_t position = rng.Random(static_cast<int32_t>(n));
        if (bytes[position] == saved[position]) {
            --count;
            bytes[position] = static_cast<uint8_t>(rng.Random(levels));
        }
    }
}

}  // namespace

void MarPByteArrayLine(int32_t width, int32_t levels, int32_t percent, TPixelFormat format,
                       uint8_t* row, size_t rowBytes, RandomGenerator& rng) {
    const int step = PixelStep(format);
    if (step == 0) {
        ShowMessage(kUnsupportedMessage);
        return;  // such a row is left unchanged
    }
    const int64_t n = static_cast<int64_t>(std::max(width, 0)) * step;
    const int64_t level = std::min(percent, 100);
    const auto count = static_cast<int64_t>(std::nearbyint(static_cast<long double>(n * level) / 100.0L));
    if (count <= 0) return;

    if (static_cast<size_t>(n) <= rowBytes) {
        const std::vector<uint8_t> saved(row, row + n);
        Spoil(row, saved.data(), n, count, levels, rng);
        return;
    }
    // A 1- or 4-bit row holds fewer bytes than its width: the positions past its own bytes are
    // spoiled in a scratch copy only, so the draws stay the same and nothing outside the row
    // is touched.
    std::vector<uint8_t> scratch(static_cast<size_t>(n), 0);
    std::memcpy(scratch.data(), row, rowBytes);
    const std::vector<uint8_t> saved = scratch;
    Spoil(scratch.data(), saved.data(), n, count, levels, rng);
    std::memcpy(row, scratch.data(), rowBytes);
}

void MarBitmap(int32_t levels, int32_t percent, TBitmap& bm, RandomGenerator& rng) {
    if (bm.Height() <= 0) return;
    if (PixelStep(bm.PixelFormat()) == 0) {
        // One message for the whole picture: its rows are all left unchanged.
        MarPByteArrayLine(bm.Width(), levels, percent, bm.PixelFormat(), bm.ScanLine(0),
                          bm.RowBytes(), rng);
        return;
    }
    for (int32_t row = 0; row < bm.Height(); ++row) {
        MarPByteArrayLine(bm.Width(), levels, percent, bm.PixelFormat(), bm.ScanLine(row),
                          bm.RowBytes(), rng);
    }
}
