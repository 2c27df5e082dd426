#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The pixel format of a bitmap, named after what the BMP file holds.
enum class TPixelFormat {
    pfDevice,  // an empty bitmap that holds no picture
    pf1bit,
    pf4bit,
    pf8bit,
    pf15bit,   // 16 bits per pixel without bit-field masks (5-5-5)
    pf16bit,   // 16 bits per pixel with bit-field masks whose green mask is 0x07E0
    pf24bit,
    pf32bit,   // 32 bits per pixel without bit-field masks
    pfCustom,  // any other layout: 16 or 32 bits with other masks
};

// "pf8bit", "pfDevice", ...
const char* PixelFormatName(TPixelFormat format);

// Bit-field masks of a 16- or 32-bit picture (0 where a channel is absent).
struct BitMasks {
    uint32_t red = 0;
    uint32_t green = 0;
    uint32_t blue = 0;
    uint32_t alpha = 0;
    bool operator==(const BitMasks&) const = default;
};

// The pixel format of a picture of `bitCount` bits a pixel, with bit-field `masks` or without.
TPixelFormat PixelFormatOf(int bitCount, bool hasMasks, const BitMasks& masks);

// A picture read from a Windows BMP file: its size, its pixel format, and each row's bytes
// exactly as an uncompressed file packs them, rows counted from the top, writable in place.
// Run-length files are decoded into plain rows of their bit depth. The palette and masks
// are kept so that any bitmap can be painted.
class TBitmap {
public:
    // Largest width or height that a file may claim.
    static constexpr int32_t kMaxDimension = 32768;
    // Largest pixel storage (bytes) that a file may make us allocate.
    static constexpr size_t kMaxPixelBytes = size_t{1} << 30;

    TBitmap() = default;

    // Reads a BMP file. Throws FileOpenError ("Cannot open file <path>") when the file cannot
    // be opened or read or is no regular file, InvalidBitmapError for anything malformed, for
    // a file that does not begin with "BM" (its other bytes unread) and for one larger than
    // BmpReader::kMaxFileBytes (unread). Of an uncompressed file nothing past its last row is
    // read. On failure the bitmap is left as it was.
    void LoadFromFile(const std::string& path);
    // Reads a BMP file held in memory; same errors and guarantee as LoadFromFile.
    void LoadFromMemory(const uint8_t* data, size_t size);

    // Makes a picture of the given size and bit count (1, 4, 8, 16, 24 or 32) with every row
    // byte 0. `palette` entries are 0xAARRGGBB; `masks` (16 and 32 bits only) with any non-zero
    // mask mark the picture as a bit-field one. Throws OutOfMemoryError for absurd sizes and
    // InvalidBitmapError for an unsupported bit count.
    void Assign(int32_t width, int32_t height, int bitCount,
                std::vector<uint32_t> palette = {}, BitMasks masks = {});

    // Back to the empty bitmap (0 x 0, pfDevice).
    void Clear();

    bool Empty() const { return bitCount_ == 0; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int BitCount() const { return bitCount_; }
    TPixelFormat PixelFormat() const;
    bool HasMasks() const { return hasMasks_; }

    // Bytes of one row: ((width x bits per pixel + 31) div 32) x 4.
    size_t RowBytes() const { return rowBytes_; }
    // Row `row` (0 at the top) in place; RowBytes() bytes. `row` must lie in 0 .. Height()-1.
    uint8_t* ScanLine(int32_t row) { return pixels_.data() + static_cast<size_t>(row) * rowBytes_; }
    const uint8_t* ScanLine(int32_t row) const {
        return pixels_.data() + static_cast<size_t>(row) * rowBytes_;
    }

    // Palette entries as 0xAARRGGBB (alpha 0xFF); empty for 16, 24 and 32 bits per pixel
    // unless the file carried one.
    const std::vector<uint32_t>& Palette() const { return palette_; }
    // The masks in effect for 16 and 32 bits: the file's, or the defaults (5-5-5, 8-8-8).
    BitMasks Masks() const;

    // The colour of every pixel as 0xAARRGGBB, rows from the top, Width() per row.
    // Palette indices beyond the palette paint black; alpha is 0xFF unless a 32-bit picture
    // has an alpha mask.
    std::vector<uint32_t> ToArgb32() const;

private:
    friend class BmpReader;

    int32_t width_ = 0;
    int32_t height_ = 0;
    int bitCount_ = 0;
    bool hasMasks_ = false;
    BitMasks masks_;
    size_t rowBytes_ = 0;
    std::vector<uint8_t> pixels_;
    std::vector<uint32_t> palette_;
};
