#pragma once

#include "Bitmap.h"
#include "Random.h"

#include <cstddef>
#include <cstdint>

// Replaces `percent` per cent of the bytes of every pixel row of `bm`, in place, with random
// values below `levels`, drawn from `rng` (the program's shared generator by default).
void MarBitmap(int32_t levels, int32_t percent, TBitmap& bm, RandomGenerator& rng = GlobalRandom());

// Spoils one row: `width` pixels of format `format`, whose `rowBytes` bytes start at `row`.
void MarPByteArrayLine(int32_t width, int32_t levels, int32_t percent, TPixelFormat format,
                       uint8_t* row, size_t rowBytes, RandomGenerator& rng = GlobalRandom());
