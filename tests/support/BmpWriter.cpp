/*
 * Builds the bytes of a BMP file in memory from a BmpSpec. It first works out where the pixels
 * start, from the header size, any masks after the header and the palette. It then packs the rows,
 * or takes the RLE stream as given, and writes in file order: the 14-byte file header, the info
 * header, any masks, the palette and the pixels. MakeGrey8 fills a spec with a 256-entry grey
 * palette and passes it to MakeBmp. WriteFileBytes puts the result on disk.
 */
#include "BmpWriter.h"

#include <cstdio>

namespace {
// Both write little-endian, low byte first; Put16 keeps only the low 16 bits of `v`.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
}  // namespace

std::vector<uint8_t> MakeBmp(const BmpSpec& layout) {
    // The 12-byte core header has 16-bit width and height fields and 3-byte palette entries.
    const bool core = layout.headerSize == 12;
    const uint32_t paletteEntrySize = core ? 3 : 4;
    // Masks follow the header only for a 40-byte header: three masks (12 bytes) for compression 3,
    // four (16 bytes) for 6; larger headers hold them inside.
    const bool masksAfterHeader =
        layout.headerSize == 40 && (layout.compression == 3 || layout.compression == 6);
    const uint32_t masksBytes = masksAfterHeader ? (layout.compression == 6 ? 16 : 12) : 0;
    const uint32_t paletteBytes = static_cast<uint32_t>(layout.palette.size()) * paletteEntrySize;
    // For example, MakeGrey8 gives 14 + 40 + 0 + 256 * 4 = 1078.
    const uint32_t offset = 14 + layout.headerSize + masksBytes + paletteBytes;

    std::vector<uint8_t> pixels;
    // RLE files take `rle` byte for byte and ignore `rows`.
    if (layout.compression == 1 || layout.compression == 2) {
        pixels = layout.rle;
    } else {
        // Rounds each row's bits up to a multiple of 32: width 3 at 8 bits gives (24 + 31) / 32 =
        // 1, so 4 bytes.
        const size_t stride = ((static_cast<size_t>(layout.width) * layout.bitCount + 31) / 32) * 4;
        const int32_t h = layout.height;
        for (int32_t i = 0; i < h; ++i) {
            // Bottom-up files store the bottom row first.
            const int32_t r = layout.topDown ? i : h - 1 - i;
            // Rows missing from the spec become all zeros; resize pads short rows and cuts long
            // ones to the stride.
            std::vector<uint8_t> row =
                r < static_cast<int32_t>(layout.rows.size()) ? layout.rows[static_cast<size_t>(r)]
                                                           : std::vector<uint8_t>{};
            row.resize(stride, 0);
            pixels.insert(pixels.end(), row.begin(), row.end());
        }
    }

    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    // The file size is the pixel offset plus the pixel bytes, followed by a zero reserved field.
    Put32(out, offset + static_cast<uint32_t>(pixels.size()));
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, layout.headerSize);
    if (core) {
        Put16(out, static_cast<uint32_t>(layout.width));
        Put16(out, static_cast<uint32_t>(layout.height));
        Put16(out, 1);
        Put16(out, static_cast<uint32_t>(layout.bitCount));
    } else {
        Put32(out, static_cast<uint32_t>(layout.width));
        Put32(out, static_cast<uint32_t>(layout.topDown ? -layout.height : layout.height));
        Put16(out, 1);
        Put16(out, static_cast<uint32_t>(layout.bitCount));
    }
    // Headers of 40 bytes or more go on with compression, pixel byte count, two resolution fields,
    // palette count and a zero field, which ends at byte 40.
    if (layout.headerSize >= 40) {
        Put32(out, layout.compression);
        Put32(out, static_cast<uint32_t>(pixels.size()));
        Put32(out, 2835);
        Put32(out, 2835);
        Put32(out, static_cast<uint32_t>(layout.palette.size()));
        Put32(out, 0);
        // Fields of the larger headers: masks first (Windows headers only; the 64-byte OS/2
        // header has other fields there), then the rest as zeros.
        uint32_t written = 40;
        const bool windowsHeader = layout.headerSize != 64;
        // Masks go in while they fit: a 52-byte header takes three, and 56, 108 or 124 take four.
        // A 16-byte header never reaches here, since width, height, planes and bit count already
        // fill it.
        for (int i = 0; windowsHeader && i < 4 && written + 4 <= layout.headerSize; ++i, written += 4)
            Put32(out, layout.masks[i]);
        if (layout.headerSize >= 108) {
            Put32(out, 0x73524742);  // 'sRGB' colour space
            written += 4;
        }
        // Pads with zeros up to `headerSize`, for example from 60 to 108 after the colour space.
        for (; written < layout.headerSize; ++written) out.push_back(0);
        if (masksAfterHeader) {
            for (int i = 0; i < (layout.compression == 6 ? 4 : 3); ++i) Put32(out, layout.masks[i]);
        }
    }
    // Palette entries are stored blue, green, red, with a fourth zero byte except in core files.
    for (uint32_t c : layout.palette) {
        out.push_back(static_cast<uint8_t>(c));        // blue
        out.push_back(static_cast<uint8_t>(c >> 8));   // green
        out.push_back(static_cast<uint8_t>(c >> 16));  // red
        if (!core) out.push_back(0);
    }
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

std::vector<uint8_t> MakeGrey8(const std::vector<std::vector<uint8_t>>& rows) {
    BmpSpec layout;
    layout.height = static_cast<int32_t>(rows.size());
    // The width comes from the first row, so longer or shorter later rows are cut or padded by
    // MakeBmp.
    layout.width = rows.empty() ? 0 : static_cast<int32_t>(rows[0].size());
    layout.bitCount = 8;
    // i * 0x010101 puts i in red, green and blue, so 128 gives 0x808080.
    for (uint32_t i = 0; i < 256; ++i) layout.palette.push_back(i * 0x010101u);
    layout.rows = rows;
    return MakeBmp(layout);
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // An empty file is written by writing nothing (fwrite must not be given a null pointer).
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose's result counts as well, since buffered bytes may only reach the file on close.
    return std::fclose(f) == 0 && ok;
}
