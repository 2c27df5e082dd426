#pragma once

// Offsets of the header fields a test patches, and small helpers to read a picture back.

#include "Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bmpfield {
constexpr size_t kPixelOffset = 10;
constexpr size_t kHeaderSize = 14;
constexpr size_t kWidth = 18;
constexpr size_t kHeight = 22;
constexpr size_t kPlanes = 26;
constexpr size_t kBitCount = 28;
constexpr size_t kCompression = 30;
constexpr size_t kColorsUsed = 46;
constexpr size_t kMasks = 54;  // after a 40-byte header, or inside a larger one
}  // namespace bmpfield

inline void Patch16(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    bytes.at(at) = static_cast<uint8_t>(value);
    bytes.at(at + 1) = static_cast<uint8_t>(value >> 8);
}

inline void Patch32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}

inline TBitmap LoadBytes(const std::vector<uint8_t>& bytes) {
    TBitmap bitmap;
    bitmap.LoadFromMemory(bytes.data(), bytes.size());
    return bitmap;
}

// The bytes of row `row` (from the top), RowBytes() of them.
inline std::vector<uint8_t> RowOf(const TBitmap& bitmap, int32_t row) {
    const uint8_t* p = bitmap.ScanLine(row);
    return {p, p + bitmap.RowBytes()};
}
