// Malformed and hostile BMP files: each is refused with "Bitmap image is not valid", made in
// the test from a good file with one thing broken, plus the kept files of tests/data/bad.

#include "BmpBytes.h"
#include "BmpReader.h"
#include "BmpWriter.h"
#include "Errors.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace bmpfield;

// A good 8-bit 4 x 2 picture with a 2-entry palette.
BmpSpec Pal8Spec() {
    BmpSpec layout;
    layout.width = 4;
    layout.height = 2;
    layout.bitCount = 8;
    layout.palette = {0x000000, 0xFFFFFF};
    layout.rows = {{0, 1, 0, 1}, {1, 0, 1, 0}};
    return layout;
}

// Every palette case patches this one base file, so each bad file differs from a loadable picture
// by a single field.
std::vector<uint8_t> Pal8() { return MakeBmp(Pal8Spec()); }

// Pal8 with one field patched.
std::vector<uint8_t> Pal8With(size_t at, uint32_t value, bool wide = true) {
    std::vector<uint8_t> bytes = Pal8();
    // wide picks a 4-byte field or a 2-byte one; planes and bit count are 2-byte fields and need
    // wide = false.
    if (wide) Patch32(bytes, at, value); else Patch16(bytes, at, value);
    return bytes;
}

// A 32-bit 2 x 1 bit-field picture with the given masks (after a 40-byte header).
std::vector<uint8_t> Fields(int bitCount, uint32_t red, uint32_t green, uint32_t blue,
                            uint32_t alpha = 0) {
    BmpSpec layout;
    layout.width = 2;
    layout.height = 1;
    layout.bitCount = bitCount;
    // Compression 3 means bit-field masks and 6 adds an alpha mask; a nonzero alpha picks 6.
    layout.compression = alpha ? 6 : 3;
    layout.masks[0] = red;
    layout.masks[1] = green;
    layout.masks[2] = blue;
    layout.masks[3] = alpha;
    return MakeBmp(layout);
}

// An RLE8 picture of 4 x 2 with the given stream.
std::vector<uint8_t> Rle8(std::vector<uint8_t> stream, int32_t width = 4, int32_t height = 2) {
    BmpSpec layout;
    layout.width = width;
    layout.height = height;
    layout.bitCount = 8;
    // Compression 1 is RLE8; the pixels come from the stream in layout.rle, not from rows.
    layout.compression = 1;
    layout.palette = {0x000000, 0xFFFFFF};
    layout.rle = std::move(stream);
    return MakeBmp(layout);
}

// Only headers: a picture whose size the file claims but does not hold.
std::vector<uint8_t> HeadersOnly(int32_t width, int32_t height, int bitCount) {
    BmpSpec layout;
    layout.width = 1;
    layout.height = 1;
    layout.bitCount = bitCount;
    // A 1 x 1 file is written and only the header's size is patched, so the file claims a size its
    // pixel bytes never hold, without making a large file.
    std::vector<uint8_t> bytes = MakeBmp(layout);
    Patch32(bytes, kWidth, static_cast<uint32_t>(width));
    Patch32(bytes, kHeight, static_cast<uint32_t>(height));
    return bytes;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t keep) {
    // Truncation keeps the first keep bytes, e.g. 14 + 30 leaves the file header and 30 bytes of
    // the 40-byte info header.
    bytes.resize(keep);
    return bytes;
}

struct BadCase {
    const char* name;
    // make builds the bytes afresh on each call, so both tests get an unaltered copy.
    std::function<std::vector<uint8_t>()> make;
};

const BadCase kBad[] = {
    // File and info headers.
    {"empty file", [] { return std::vector<uint8_t>{}; }},
    {"shorter than the file header", [] { return Cut(Pal8(), 10); }},
    {"info header cut short", [] { return Cut(Pal8(), 14 + 30); }},
    {"wrong magic", [] { auto b = Pal8(); b[1] = 'A'; return b; }},
    {"header size 20", [] { return Pal8With(kHeaderSize, 20); }},
    {"header size 41", [] { return Pal8With(kHeaderSize, 41); }},
    {"header size larger than the file", [] { return Pal8With(kHeaderSize, 124); }},
    {"two planes", [] { return Pal8With(kPlanes, 2, false); }},
    {"bit count 0", [] { return Pal8With(kBitCount, 0, false); }},
    {"bit count 2", [] { return Pal8With(kBitCount, 2, false); }},
    {"bit count 64", [] { return Pal8With(kBitCount, 64, false); }},
    {"JPEG inside", [] { return Pal8With(kCompression, 4); }},
    {"PNG inside", [] { return Pal8With(kCompression, 5); }},
    {"unknown compression", [] { return Pal8With(kCompression, 7); }},
    {"RLE4 with 8 bits", [] { return Pal8With(kCompression, 2); }},
    {"RLE8 with 4 bits", [] {
         // A valid RLE8 file relabelled as 4-bit, so compression and bit count disagree.
         auto b = Rle8({0, 1});
         Patch16(b, kBitCount, 4);
         return b;
     }},
    {"bit-fields with 8 bits", [] { return Pal8With(kCompression, 3); }},
    {"bit-fields with 24 bits", [] {
         // Valid 32-bit masks are kept while the bit count is patched to 24, a pairing these cases
         // expect refused.
         auto b = Fields(32, 0xFF0000, 0xFF00, 0xFF);
         Patch16(b, kBitCount, 24);
         return b;
     }},
    // In an OS/2 header, 3 means Huffman coding, not bit-fields, even with masks in place.
    {"OS/2 Huffman compression", [] {
         BmpSpec layout;
         layout.width = 2;
         layout.height = 1;
         layout.bitCount = 16;
         // Header size 64 selects the OS/2 header; compression and the masks at offset 54 are
         // patched afterwards so a reader taking 3 as bit-fields would find plausible masks there.
         layout.headerSize = 64;
         auto b = MakeBmp(layout);
         Patch32(b, kCompression, 3);
         Patch32(b, kMasks, 0x7C00);
         Patch32(b, kMasks + 4, 0x03E0);
         Patch32(b, kMasks + 8, 0x001F);
         return b;
     }},
    // Dimensions.
    {"width 0", [] { return Pal8With(kWidth, 0); }},
    {"negative width", [] { return Pal8With(kWidth, static_cast<uint32_t>(-4)); }},
    {"height 0", [] { return Pal8With(kHeight, 0); }},
    {"width above the cap", [] { return HeadersOnly(TBitmap::kMaxDimension + 1, 1, 8); }},
    {"top-down height above the cap", [] { return HeadersOnly(1, -(TBitmap::kMaxDimension + 1), 8); }},
    {"most negative height", [] { return HeadersOnly(1, INT32_MIN, 8); }},
    {"storage above the cap", [] { return HeadersOnly(20000, 20000, 32); }},
    // Within the storage cap (1 byte a pixel) but four times over it once painted.
    {"painting above the cap", [] {
         // The stream is only end-of-bitmap (0x00 0x01), so the file stays tiny while its header
         // claims kMaxDimension squared pixels.
         return Rle8({0x00, 0x01}, TBitmap::kMaxDimension, TBitmap::kMaxDimension);
     }},
    // Masks.
    {"zero red mask", [] { return Fields(32, 0, 0xFF00, 0xFF); }},
    {"overlapping masks", [] { return Fields(32, 0xFFFF00, 0xFF00, 0xFF); }},
    {"non-contiguous mask", [] { return Fields(32, 0xF0F00000, 0xFF00, 0xFF); }},
    {"16-bit mask beyond 16 bits", [] { return Fields(16, 0x1F0000, 0x07E0, 0x001F); }},
    {"alpha overlapping a colour", [] { return Fields(32, 0xFF0000, 0xFF00, 0xFF, 0xFF); }},
    {"masks cut off by the end", [] { return Cut(Fields(32, 0xFF0000, 0xFF00, 0xFF), 14 + 40 + 8); }},
    // Offsets and truncation.
    {"palette larger than 8 bits reach", [] { return Pal8With(kColorsUsed, 257); }},
    {"palette larger than 1 bit reaches", [] {
         // Three palette entries, but 1-bit pixels can address only two.
         BmpSpec layout;
         layout.width = 8;
         layout.height = 1;
         layout.bitCount = 1;
         layout.palette = {0x000000, 0xFFFFFF, 0x808080};
         layout.rows = {{0x55}};
         return MakeBmp(layout);
     }},
    {"pixel offset beyond the file", [] { return Pal8With(kPixelOffset, 100000); }},
    {"pixel offset inside the header", [] { return Pal8With(kPixelOffset, 14 + 39); }},
    {"pixel offset inside the masks", [] {
         // Offset 14 + 40 + 8 points into the 12 bytes of masks that follow the 40-byte header.
         auto b = Fields(32, 0xFF0000, 0xFF00, 0xFF);
         Patch32(b, kPixelOffset, 14 + 40 + 8);
         return b;
     }},
    {"last pixel byte missing", [] { auto b = Pal8(); b.pop_back(); return b; }},
    {"no pixel bytes", [] { auto b = Pal8(); return Cut(b, b.size() - 16); }},
    // Run-length streams.
    {"top-down RLE", [] {
         // The RLE base made top-down by a negative height, which these cases expect refused for
         // run-length streams.
         auto b = Rle8({0x04, 0x01, 0x00, 0x01});
         Patch32(b, kHeight, static_cast<uint32_t>(-2));
         return b;
     }},
    {"encoded run past the row end", [] { return Rle8({0x05, 0x01, 0x00, 0x01}); }},
    {"absolute run past the row end", [] { return Rle8({0x00, 0x05, 1, 1, 1, 1, 1, 0, 0x00, 0x01}); }},
    {"delta past the right edge", [] { return Rle8({0x00, 0x02, 0x05, 0x00, 0x00, 0x01}); }},
    {"delta above the top", [] { return Rle8({0x00, 0x02, 0x00, 0x03, 0x00, 0x01}); }},
    {"pixel above the last row", [] { return Rle8({0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x01}); }},
    {"end of line above the top", [] { return Rle8({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}); }},
    {"no end-of-bitmap", [] { return Rle8({0x04, 0x01, 0x00, 0x00}); }},
    {"absolute run cut short", [] { return Rle8({0x00, 0x04, 1, 1}); }},
    {"delta cut short", [] { return Rle8({0x00, 0x02, 0x01}); }},
    {"odd byte at the end", [] { return Rle8({0x02, 0x01, 0x00}); }},
};

TEST(BmpMalformed, EveryBrokenFileIsRefused) {
    // The base files themselves load.
    EXPECT_NO_THROW(LoadBytes(Pal8()));
    // The bit-field and RLE bases load too: a run of 4 pixels of index 1 fills a width-4 row, then
    // 0x00 0x01 ends the bitmap, so each bad case's failure comes from its one change.
    EXPECT_NO_THROW(LoadBytes(Fields(32, 0xFF0000, 0xFF00, 0xFF)));
    EXPECT_NO_THROW(LoadBytes(Rle8({0x04, 0x01, 0x00, 0x01})));

    for (const BadCase& c : kBad) {
        SCOPED_TRACE(c.name);
        // The bytes are built once per case and outlive the load call reading them.
        const std::vector<uint8_t> bytes = c.make();
        TBitmap bitmap;
        try {
            bitmap.LoadFromMemory(bytes.data(), bytes.size());
            ADD_FAILURE() << "loaded";
        } catch (const InvalidBitmapError& e) {
            EXPECT_EQ(std::string(e.what()), "Bitmap image is not valid");
        }
        // After the throw the bitmap must still be empty, with nothing half-loaded left in it.
        EXPECT_TRUE(bitmap.Empty());
    }
}

// The build's first pass reads a file's shape without its pixels; it must refuse every file a
// load refuses, with the same error.
TEST(BmpMalformed, ReadingTheShapeRefusesWhatALoadRefuses) {
    TempDir dir;
    for (const BadCase& c : kBad) {
        SCOPED_TRACE(c.name);
        // Every case overwrites the same file, so the folder holds one bad file at a time.
        const std::string path = dir.File("bad.bmp");
        ASSERT_TRUE(WriteFileBytes(path, c.make()));
        EXPECT_THROW(BmpReader::ReadShape(path), InvalidBitmapError);
    }
    // The RLE base checks that ReadShape also accepts a good file and reports its 8-bit format.
    const std::vector<uint8_t> good = Rle8({0x04, 0x01, 0x00, 0x01});
    ASSERT_TRUE(WriteFileBytes(dir.File("good.bmp"), good));
    const BmpShape shape = BmpReader::ReadShape(dir.File("good.bmp"));
    EXPECT_GT(shape.width, 0);
    EXPECT_EQ(shape.format, TPixelFormat::pf8bit);

    // dir.File of an empty name gives the folder itself; both paths must fail with the open error
    // naming the path.
    for (const std::string& name : {std::string("missing.bmp"), std::string()}) {
        try {
            BmpReader::ReadShape(dir.File(name));  // a file that is not there, and a folder
            ADD_FAILURE() << "read " << name;
        } catch (const FileOpenError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot open file " + dir.File(name));
        }
    }
}

TEST(BmpMalformed, KeptBadFilesAreRefused) {
    // The folder comes from the PARCEPT_TEST_DATA definition set at build time.
    const std::filesystem::path folder = std::filesystem::path(PARCEPT_TEST_DATA) / "bad";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Files without the .bmp extension in the folder are skipped.
        if (entry.path().extension() != ".bmp") continue;
        SCOPED_TRACE(entry.path().filename().string());
        TBitmap bitmap;
        EXPECT_THROW(bitmap.LoadFromFile(entry.path().string()), InvalidBitmapError);
        EXPECT_THROW(BmpReader::ReadShape(entry.path().string()), InvalidBitmapError);
        ++count;
    }
    // Requiring at least five files makes an empty or wrong folder fail instead of passing with no
    // checks.
    EXPECT_GE(count, 5);
}

}  // namespace
