#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A tiny writer of BMP files for tests: builds the bytes of a file from a description, so a
// test can make exactly the file (good or broken) that shows what it checks.
struct BmpSpec {
    int32_t width = 0;
    int32_t height = 0;        // positive; see topDown
    int bitCount = 8;
    bool topDown = false;      // store rows top-first (negative height in the header)
    uint32_t headerSize = 40;  // 12 (OS/2 core), 16 or 64 (OS/2 2.x), 40, 52, 56, 108 or 124
    uint32_t compression = 0;  // 0 RGB, 1 RLE8, 2 RLE4, 3 BITFIELDS, 6 ALPHABITFIELDS
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha (written after a 40-byte header
                                       // for BITFIELDS, inside larger headers)
    std::vector<uint32_t> palette;     // 0x00RRGGBB entries
    // Pixel rows from the top, each as the file packs it (without padding: the writer pads to
    // 4 bytes). For RLE files: `rle` holds the compressed stream instead.
    std::vector<std::vector<uint8_t>> rows;
    std::vector<uint8_t> rle;
};

// The bytes of a BMP file for `layout`.
std::vector<uint8_t> MakeBmp(const BmpSpec& layout);

// An 8-bit grey picture (palette i -> grey i) whose rows (top first) hold `rows`.
std::vector<uint8_t> MakeGrey8(const std::vector<std::vector<uint8_t>>& rows);

// Writes `bytes` to `path`; returns false on failure.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
