// The BMP reader on small files made by the test writer: every header kind, every bit depth
// in both row orders, bit-field masks, palette sizes, run-length streams, and what a failed
// load leaves behind.

#include "BmpBytes.h"
#include "BmpWriter.h"
#include "Errors.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<uint8_t>>;

// Rows padded to the 4-byte stride a file uses.
Rows Padded(Rows rows, size_t stride) {
    for (auto& row : rows) row.resize(stride, 0);
    return rows;
}

Rows AllRows(const TBitmap& bitmap) {
    Rows rows;
    for (int32_t r = 0; r < bitmap.Height(); ++r) rows.push_back(RowOf(bitmap, r));
    return rows;
}

TEST(BmpReader, ReadsEveryHeaderKindInBothRowOrders) {
    const std::vector<uint32_t> palette = {0x112233, 0x445566, 0x778899};
    const Rows rows = {{0, 1, 2}, {2, 1, 0}};
    for (uint32_t headerSize : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u}) {
        for (bool topDown : {false, true}) {
            if (headerSize == 12 && topDown) continue;  // the core header has no top-down form
            SCOPED_TRACE("header " + std::to_string(headerSize) + (topDown ? " top-down" : ""));
            BmpSpec layout;
            layout.width = 3;
            layout.height = 2;
            layout.bitCount = 8;
            layout.headerSize = headerSize;
            layout.topDown = topDown;
            layout.palette = palette;
            layout.rows = rows;
            const TBitmap bitmap = LoadBytes(MakeBmp(layout));
            EXPECT_EQ(bitmap.Width(), 3);
            EXPECT_EQ(bitmap.Height(), 2);
            EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf8bit);
            EXPECT_EQ(AllRows(bitmap), Padded(rows, 4));
            EXPECT_EQ(bitmap.Palette(), (std::vector<uint32_t>{0xFF112233, 0xFF445566, 0xFF778899}));
            EXPECT_EQ(bitmap.ToArgb32(), (std::vector<uint32_t>{0xFF112233, 0xFF445566, 0xFF778899,
                                                                0xFF778899, 0xFF445566, 0xFF112233}));
        }
    }
}

struct DepthCase {
    const char* name;
    int bitCount;
    TPixelFormat format;
    std::vector<uint32_t> palette;
    Rows rows;                  // 3 x 2 pixels, from the top, as the file packs them
    std::vector<uint32_t> argb;  // their colours
};

const std::vector<uint32_t> kFourColours = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
constexpr uint32_t kBlack = 0xFF000000, kRed = 0xFFFF0000, kGreen = 0xFF00FF00,
                   kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

const DepthCase kDepths[] = {
    {"1 bit", 1, TPixelFormat::pf1bit, {0x000000, 0xFFFFFF}, {{0xA0}, {0x40}},
     {kWhite, kBlack, kWhite, kBlack, kWhite, kBlack}},
    {"4 bits", 4, TPixelFormat::pf4bit, kFourColours, {{0x12, 0x30}, {0x03, 0x20}},
     {kRed, kGreen, kBlue, kBlack, kBlue, kGreen}},
    // Index 200 lies beyond the palette and paints black.
    {"8 bits", 8, TPixelFormat::pf8bit, kFourColours, {{1, 2, 3}, {3, 0, 200}},
     {kRed, kGreen, kBlue, kBlue, kBlack, kBlack}},
    // 5-5-5; the top bit belongs to no channel.
    {"16 bits", 16, TPixelFormat::pf15bit, {},
     {{0x00, 0xFC, 0xE0, 0x03, 0x1F, 0x00}, {0x00, 0x00, 0xFF, 0x7F, 0x21, 0x04}},
     {kRed, kGreen, kBlue, kBlack, kWhite, 0xFF080808}},
    {"24 bits", 24, TPixelFormat::pf24bit, {},
     {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF}},
     {0xFF030201, 0xFF060504, 0xFF090807, kBlue, kGreen, kRed}},
    // The fourth byte is no alpha without an alpha mask.
    {"32 bits", 32, TPixelFormat::pf32bit, {},
     {{1, 2, 3, 0x55, 4, 5, 6, 0, 0, 0, 0, 9}, {0xFF, 0, 0, 1, 0, 0xFF, 0, 2, 0, 0, 0xFF, 3}},
     {0xFF030201, 0xFF060504, kBlack, kBlue, kGreen, kRed}},
};

TEST(BmpReader, ReadsEveryBitDepthInBothRowOrders) {
    for (const DepthCase& c : kDepths) {
        for (bool topDown : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (topDown ? " top-down" : " bottom-up"));
            BmpSpec layout;
            layout.width = 3;
            layout.height = 2;
            layout.bitCount = c.bitCount;
            layout.topDown = topDown;
            layout.palette = c.palette;
            layout.rows = c.rows;
            const TBitmap bitmap = LoadBytes(MakeBmp(layout));
            EXPECT_EQ(bitmap.PixelFormat(), c.format);
            EXPECT_EQ(bitmap.BitCount(), c.bitCount);
            EXPECT_FALSE(bitmap.HasMasks());
            const size_t stride = ((3u * c.bitCount + 31) / 32) * 4;
            EXPECT_EQ(bitmap.RowBytes(), stride);
            EXPECT_EQ(AllRows(bitmap), Padded(c.rows, stride));
            EXPECT_EQ(bitmap.ToArgb32(), c.argb);
        }
    }
}

struct MaskCase {
    const char* name;
    int bitCount;
    uint32_t headerSize;
    uint32_t compression;
    BitMasks masks;
    std::vector<uint8_t> row;  // one row of pixels
    TPixelFormat format;
    bool hasMasks;
    std::vector<uint32_t> argb;
};

const MaskCase kMasks[] = {
    {"5-6-5 after a 40-byte header", 16, 40, 3, {0xF800, 0x07E0, 0x001F, 0},
     {0x00, 0xF8, 0xE0, 0x07, 0x01, 0x00}, TPixelFormat::pf16bit, true,
     {kRed, kGreen, 0xFF000008}},
    {"5-5-5 as bit-fields", 16, 40, 3, {0x7C00, 0x03E0, 0x001F, 0},
     {0x00, 0x7C, 0x20, 0x00, 0x00, 0x80}, TPixelFormat::pfCustom, true,
     {kRed, 0xFF000800, kBlack}},
    // A 16-bit picture paints opaque even with an alpha mask.
    {"16 bits with alpha", 16, 40, 6, {0x0F00, 0x00F0, 0x000F, 0xF000},
     {0x0F, 0x0F}, TPixelFormat::pfCustom, true, {0xFFFF00FF}},
    {"32-bit alpha after a 40-byte header", 32, 40, 6,
     {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, {0x10, 0x20, 0x30, 0x80},
     TPixelFormat::pfCustom, true, {0x80302010}},
    {"32-bit alpha in a v4 header", 32, 108, 3, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
     {0x10, 0x20, 0x30, 0x80}, TPixelFormat::pfCustom, true, {0x80302010}},
    {"a 52-byte header holds no alpha", 32, 52, 3, {0x00FF0000, 0x0000FF00, 0x000000FF, 0},
     {0x10, 0x20, 0x30, 0x80}, TPixelFormat::pfCustom, true, {0xFF302010}},
    // Ten bits a channel: 0x3FF, 0x200 and 0x001 scale to 255, 128 and 0.
    {"10-10-10 in a v5 header", 32, 124, 3, {0x3FF00000, 0x000FFC00, 0x000003FF, 0},
     {0x01, 0x00, 0xF8, 0x3F}, TPixelFormat::pfCustom, true, {0xFFFF8000}},
    // Masks of a large header count only with bit-field compression.
    {"v5 masks without bit-fields", 32, 124, 0, {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
     {0x10, 0x20, 0x30, 0x80}, TPixelFormat::pf32bit, false, {0xFF302010}},
};

TEST(BmpReader, ReadsBitFieldMasks) {
    for (const MaskCase& c : kMasks) {
        SCOPED_TRACE(c.name);
        BmpSpec layout;
        layout.width = static_cast<int32_t>(c.row.size() * 8 / c.bitCount);
        layout.height = 1;
        layout.bitCount = c.bitCount;
        layout.headerSize = c.headerSize;
        layout.compression = c.compression;
        layout.masks[0] = c.masks.red;
        layout.masks[1] = c.masks.green;
        layout.masks[2] = c.masks.blue;
        layout.masks[3] = c.masks.alpha;
        layout.rows = {c.row};
        const TBitmap bitmap = LoadBytes(MakeBmp(layout));
        EXPECT_EQ(bitmap.PixelFormat(), c.format);
        EXPECT_EQ(bitmap.HasMasks(), c.hasMasks);
        if (c.hasMasks) {
            EXPECT_EQ(bitmap.Masks(), c.masks);
        }
        EXPECT_EQ(bitmap.ToArgb32(), c.argb);
    }
}

// An 8-bit 2 x 1 picture whose palette is written with `written` entries, patched to claim
// `claimed` (0: as many as the depth allows).
std::vector<uint8_t> PaletteFile(int bitCount, size_t written, uint32_t claimed, uint32_t headerSize = 40) {
    BmpSpec layout;
    layout.width = 2;
    layout.height = 1;
    layout.bitCount = bitCount;
    layout.headerSize = headerSize;
    for (uint32_t i = 0; i < written; ++i) layout.palette.push_back(0x010101u * (i + 1));
    layout.rows = {{0x03, 0xC8}};
    std::vector<uint8_t> bytes = MakeBmp(layout);
    if (headerSize >= 40) Patch32(bytes, bmpfield::kColorsUsed, claimed);
    return bytes;
}

TEST(BmpReader, PaletteSizeFollowsHeaderAndPixelOffset) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        size_t paletteSize;
    };
    const Case cases[] = {
        {"no count given means 2^bits", PaletteFile(4, 16, 0), 16},
        {"the offset leaves room for fewer entries", PaletteFile(8, 4, 0), 4},
        {"fewer entries than there is room for", PaletteFile(8, 4, 2), 2},
        {"a core header takes 3-byte entries up to the offset", PaletteFile(8, 5, 0, 12), 5},
        {"a 24-bit file keeps the palette it carries", PaletteFile(24, 3, 3), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TBitmap bitmap = LoadBytes(c.file);
        ASSERT_EQ(bitmap.Palette().size(), c.paletteSize);
        for (size_t i = 0; i < c.paletteSize; ++i)
            EXPECT_EQ(bitmap.Palette()[i], 0xFF000000u | (0x010101u * static_cast<uint32_t>(i + 1)));
    }

    // Pixels still start at the offset, and indices beyond a short palette paint black.
    const TBitmap shortPalette = LoadBytes(PaletteFile(8, 4, 2));
    EXPECT_EQ(RowOf(shortPalette, 0), (std::vector<uint8_t>{0x03, 0xC8, 0, 0}));
    EXPECT_EQ(shortPalette.ToArgb32(), (std::vector<uint32_t>{kBlack, kBlack}));
    const TBitmap fullPalette = LoadBytes(PaletteFile(8, 4, 4));
    EXPECT_EQ(fullPalette.ToArgb32(), (std::vector<uint32_t>{0xFF040404, kBlack}));
}

std::vector<uint8_t> RleFile(int bitCount, int32_t width, int32_t height, std::vector<uint8_t> stream) {
    BmpSpec layout;
    layout.width = width;
    layout.height = height;
    layout.bitCount = bitCount;
    layout.compression = bitCount == 8 ? 1 : 2;
    layout.palette = kFourColours;
    layout.rle = std::move(stream);
    return MakeBmp(layout);
}

TEST(BmpReader, DecodesRle8IntoPlainRows) {
    // Rows are coded from the bottom.
    const TBitmap bitmap = LoadBytes(RleFile(8, 5, 3, {
        0x03, 0x07,                          // bottom row: three pixels of 7
        0x00, 0x00,                          // end of line
        0x00, 0x03, 0x01, 0x02, 0x03, 0x00,  // absolute run of three, padded to a word
        0x00, 0x02, 0x01, 0x01,              // delta: one right, one up
        0x01, 0x09,                          // the top row's last pixel
        0x00, 0x01,                          // end of bitmap
    }));
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(AllRows(bitmap), (Rows{{0, 0, 0, 0, 9, 0, 0, 0},
                                      {1, 2, 3, 0, 0, 0, 0, 0},
                                      {7, 7, 7, 0, 0, 0, 0, 0}}));
}

TEST(BmpReader, DecodesRle4IntoPlainRows) {
    const TBitmap bitmap = LoadBytes(RleFile(4, 5, 3, {
        0x05, 0x12,                          // bottom row: 1 2 1 2 1
        0x00, 0x00,
        0x00, 0x03, 0x34, 0x50,              // absolute run of three in two bytes
        0x00, 0x00,
        0x00, 0x05, 0x67, 0x89, 0xA0, 0x00,  // absolute run of five in three bytes + pad
        0x00, 0x00,                          // end of the last line
        0x00, 0x01,
    }));
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf4bit);
    EXPECT_EQ(AllRows(bitmap), (Rows{{0x67, 0x89, 0xA0, 0x00},
                                      {0x34, 0x50, 0x00, 0x00},
                                      {0x12, 0x12, 0x10, 0x00}}));
}

TEST(BmpReader, AFailedLoadKeepsThePreviousPicture) {
    TBitmap bitmap = LoadBytes(MakeGrey8({{1, 2}, {3, 4}}));
    std::vector<uint8_t> broken = MakeGrey8({{9, 9, 9}});
    broken.pop_back();
    EXPECT_THROW(bitmap.LoadFromMemory(broken.data(), broken.size()), InvalidBitmapError);
    EXPECT_THROW(bitmap.LoadFromFile("/nonexistent/picture.bmp"), FileOpenError);
    EXPECT_EQ(bitmap.Width(), 2);
    EXPECT_EQ(bitmap.Height(), 2);
    EXPECT_EQ(bitmap.Palette().size(), 256u);
    EXPECT_EQ(AllRows(bitmap), (Rows{{1, 2, 0, 0}, {3, 4, 0, 0}}));
}

TEST(BmpReader, LoadsFilesAndNamesTheOneItCannotOpen) {
    TempDir dir;
    const std::string path = dir.File("pic.bmp");
    ASSERT_TRUE(WriteFileBytes(path, MakeGrey8({{5, 6, 7}})));
    TBitmap bitmap;
    bitmap.LoadFromFile(path);
    EXPECT_EQ(RowOf(bitmap, 0), (std::vector<uint8_t>{5, 6, 7, 0}));

    // A file that does not begin like a BMP file is refused (devices: IrregularFileTest).
    ASSERT_TRUE(WriteFileBytes(dir.File("text.bmp"), {'t', 'e', 'x', 't'}));
    EXPECT_THROW(bitmap.LoadFromFile(dir.File("text.bmp")), InvalidBitmapError);
    EXPECT_EQ(bitmap.Width(), 3);

    for (const std::string& bad : {dir.File("missing.bmp"), dir.Path().string()}) {
        try {
            bitmap.LoadFromFile(bad);
            ADD_FAILURE() << "no error for " << bad;
        } catch (const FileOpenError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot open file " + bad);
        }
    }
}

}  // namespace
