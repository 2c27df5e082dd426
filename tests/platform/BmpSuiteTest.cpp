// The "good" files of the public-domain BMP suite: each loads with the right size and pixel
// format, paints as the suite's reference rendering shows, and keeps its row bytes.

#include "Bitmap.h"
#include "BmpReader.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// The suite folder sits under the test-data root given at build time; `good/` holds the files to
// load and `reference/` holds their renderings.
const std::string kSuite = std::string(PARCEPT_TEST_DATA) + "/bmpsuite/";

// One table row: a file under `good/`, the size and pixel format it must load with, and an
// optional reference picture.
struct SuiteCase {
    const char* file;
    int32_t width;
    int32_t height;
    TPixelFormat format;
    // The reference rendering of the same picture; several files show one picture.
    const char* reference;
};

// Googletest finds this overload by argument lookup and prints only the file name for a failing
// parameter, not the struct's raw bytes.
void PrintTo(const SuiteCase& c, std::ostream* os) { *os << c.file; }

using enum TPixelFormat;
// Files that store one picture differently share a reference, so they must paint identical pixels:
// pal8rle, pal8os2, pal8topdown, pal8v4 and pal8v5 all compare against pal8.png, and the 32-bit
// variants against rgb24.png.
const SuiteCase kGood[] = {
    {"pal1.bmp", 127, 64, pf1bit, "pal1.png"},
    {"pal1bg.bmp", 127, 64, pf1bit, "pal1bg.png"},
    {"pal1wb.bmp", 127, 64, pf1bit, "pal1.png"},
    {"pal4.bmp", 127, 64, pf4bit, "pal4.png"},
    {"pal4gs.bmp", 127, 64, pf4bit, "pal4gs.png"},
    {"pal4rle.bmp", 127, 64, pf4bit, "pal4.png"},
    {"pal8-0.bmp", 127, 64, pf8bit, "pal8.png"},
    {"pal8.bmp", 127, 64, pf8bit, "pal8.png"},
    {"pal8gs.bmp", 127, 64, pf8bit, "pal8gs.png"},
    {"pal8nonsquare.bmp", 127, 32, pf8bit, nullptr},
    {"pal8os2.bmp", 127, 64, pf8bit, "pal8.png"},
    {"pal8rle.bmp", 127, 64, pf8bit, "pal8.png"},
    {"pal8topdown.bmp", 127, 64, pf8bit, "pal8.png"},
    {"pal8v4.bmp", 127, 64, pf8bit, "pal8.png"},
    {"pal8v5.bmp", 127, 64, pf8bit, "pal8.png"},
    {"pal8w124.bmp", 124, 61, pf8bit, "pal8w124.png"},
    {"pal8w125.bmp", 125, 62, pf8bit, "pal8w125.png"},
    {"pal8w126.bmp", 126, 63, pf8bit, "pal8w126.png"},
    {"rgb16-565.bmp", 127, 64, pf16bit, "rgb16-565.png"},
    {"rgb16-565pal.bmp", 127, 64, pf16bit, "rgb16-565.png"},
    {"rgb16.bmp", 127, 64, pf15bit, "rgb16.png"},
    {"rgb16bfdef.bmp", 127, 64, pfCustom, "rgb16.png"},
    {"rgb24.bmp", 127, 64, pf24bit, "rgb24.png"},
    {"rgb24pal.bmp", 127, 64, pf24bit, "rgb24.png"},
    {"rgb32.bmp", 127, 64, pf32bit, "rgb24.png"},
    {"rgb32bf.bmp", 127, 64, pfCustom, "rgb24.png"},
    {"rgb32bfdef.bmp", 127, 64, pfCustom, "rgb24.png"},
};

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Loads through the file path rather than from memory, so the reading of the file itself is
// exercised too.
TBitmap LoadGood(const std::string& file) {
    TBitmap bitmap;
    bitmap.LoadFromFile(kSuite + "good/" + file);
    return bitmap;
}

// The reference rendering as 0xAARRGGBB, rows from the top.
std::vector<uint32_t> ReferencePixels(const std::string& file, int32_t& width, int32_t& height) {
    // Converting to ARGB32 turns every scan line into QRgb values in 0xAARRGGBB order, whatever
    // form the PNG was stored in, so they compare directly with ToArgb32.
    const QImage image = QImage(QString::fromStdString(kSuite + "reference/" + file))
                             .convertToFormat(QImage::Format_ARGB32);
    width = image.width();
    height = image.height();
    std::vector<uint32_t> pixels;
    for (int y = 0; y < image.height(); ++y) {
        // Copies line by line, top row first, taking exactly `width` pixels from each line.
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        pixels.insert(pixels.end(), line, line + image.width());
    }
    return pixels;
}

class GoodSuiteFile : public testing::TestWithParam<SuiteCase> {};

TEST_P(GoodSuiteFile, LoadsWithSizeFormatAndColours) {
    const SuiteCase& c = GetParam();
    const TBitmap bitmap = LoadGood(c.file);
    EXPECT_EQ(bitmap.Width(), c.width);
    EXPECT_EQ(bitmap.Height(), c.height);
    // Formats are compared by name so that a failure prints readable names instead of enum
    // numbers.
    EXPECT_EQ(PixelFormatName(bitmap.PixelFormat()), std::string(PixelFormatName(c.format)));
    // Rows are padded to whole 32-bit words: at width 127, 8 bits give (1016 + 31) / 32 * 4 = 128
    // bytes, and 1 bit gives (127 + 31) / 32 * 4 = 16.
    EXPECT_EQ(bitmap.RowBytes(), ((static_cast<size_t>(c.width) * bitmap.BitCount() + 31) / 32) * 4);
    // The shape alone, as a build's first pass reads it, says the same.
    const BmpShape shape = BmpReader::ReadShape(kSuite + "good/" + c.file);
    EXPECT_EQ(shape.width, c.width);
    EXPECT_EQ(shape.height, c.height);
    EXPECT_EQ(shape.format, c.format);
    // pal8nonsquare has no reference; its pixels are spot-checked in a test of their own.
    if (c.reference == nullptr) return;

    int32_t refWidth = 0, refHeight = 0;
    const std::vector<uint32_t> expected = ReferencePixels(c.reference, refWidth, refHeight);
    // A size mismatch stops the test here, since the x and y reported below are worked out from
    // c.width.
    ASSERT_EQ(refWidth, c.width);
    ASSERT_EQ(refHeight, c.height);
    const std::vector<uint32_t> actual = bitmap.ToArgb32();
    ASSERT_EQ(actual.size(), expected.size());
    size_t mismatches = 0;
    for (size_t i = 0; i < actual.size(); ++i) {
        // Counts every differing pixel but reports only the first five (counts 0 to 4 before the
        // increment), so one bad file cannot flood the log.
        if (actual[i] != expected[i] && mismatches++ < 5) {
            ADD_FAILURE() << "pixel (" << i % c.width << ", " << i / c.width << "): " << std::hex
                          << actual[i] << " instead of " << expected[i];
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

// Test names drop the 4-character ".bmp" and turn '-' into '_', because parameter names may hold
// only letters, digits and underscores; "rgb16-565pal.bmp" becomes "rgb16_565pal".
INSTANTIATE_TEST_SUITE_P(BmpSuite, GoodSuiteFile, testing::ValuesIn(kGood),
                         [](const testing::TestParamInfo<SuiteCase>& info) {
                             std::string name = info.param.file;
                             name = name.substr(0, name.size() - 4);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The rows of an uncompressed file as it stores them, bottom row first.
std::vector<std::vector<uint8_t>> FileRows(const std::string& file, size_t rowBytes, int32_t height) {
    const std::vector<uint8_t> bytes = ReadBytes(kSuite + "good/" + file);
    // Bytes 10 to 13 of a BMP file hold, little-endian, the offset at which pixel data starts.
    const uint32_t offset = bytes[10] | (bytes[11] << 8) | (bytes[12] << 16) | (bytes[13] << 24);
    std::vector<std::vector<uint8_t>> rows;
    for (int32_t i = 0; i < height; ++i) {
        // Rows lie back to back at the loaded bitmap's stride, which holds only for uncompressed
        // files.
        const auto* start = bytes.data() + offset + static_cast<size_t>(i) * rowBytes;
        rows.emplace_back(start, start + rowBytes);
    }
    return rows;
}

// Each copied row includes its padding bytes, so the padding must match the file's as well.
std::vector<std::vector<uint8_t>> BitmapRows(const TBitmap& bitmap) {
    std::vector<std::vector<uint8_t>> rows;
    for (int32_t r = 0; r < bitmap.Height(); ++r)
        rows.emplace_back(bitmap.ScanLine(r), bitmap.ScanLine(r) + bitmap.RowBytes());
    return rows;
}

TEST(BmpSuite, RowsHoldTheFileBytesFromTheTop) {
    for (const char* file : {"pal1.bmp", "pal4.bmp", "pal8.bmp", "rgb16.bmp", "rgb24.bmp", "rgb32bf.bmp"}) {
        SCOPED_TRACE(file);
        const TBitmap bitmap = LoadGood(file);
        auto expected = FileRows(file, bitmap.RowBytes(), bitmap.Height());
        // These files are stored bottom-up, while the bitmap's rows run from the top.
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(BitmapRows(bitmap), expected);
    }
    // A top-down file keeps its order; the same picture stored the other way gives equal rows.
    const TBitmap topDown = LoadGood("pal8topdown.bmp");
    EXPECT_EQ(BitmapRows(topDown), FileRows("pal8topdown.bmp", topDown.RowBytes(), topDown.Height()));
    EXPECT_EQ(BitmapRows(topDown), BitmapRows(LoadGood("pal8.bmp")));
}

TEST(BmpSuite, RunLengthFilesDecodeToTheRowsOfTheUncompressedOnes) {
    // Decoded run-length rows must equal the plain files' rows, including the padding bytes.
    EXPECT_EQ(BitmapRows(LoadGood("pal8rle.bmp")), BitmapRows(LoadGood("pal8.bmp")));
    EXPECT_EQ(BitmapRows(LoadGood("pal4rle.bmp")), BitmapRows(LoadGood("pal4.bmp")));
}

TEST(BmpSuite, NonSquareSpotPixels) {
    // pal8nonsquare has no reference rendering: pixels read off the file by hand.
    const TBitmap bitmap = LoadGood("pal8nonsquare.bmp");
    const std::vector<uint32_t> argb = bitmap.ToArgb32();
    struct Spot { int x, y; uint8_t index; uint32_t colour; };
    for (const Spot& s : {Spot{0, 0, 5, 0xFFFF0000}, Spot{20, 5, 154, 0xFFCCAA99},
                          Spot{63, 16, 251, 0xFFFFFFFF}, Spot{126, 31, 98, 0xFF665566}}) {
        EXPECT_EQ(bitmap.ScanLine(s.y)[s.x], s.index) << s.x << "," << s.y;
        // ToArgb32 runs row by row from the top, so the pixel at (x, y) sits at y * 127 + x for
        // this 127-wide picture.
        EXPECT_EQ(argb[static_cast<size_t>(s.y) * 127 + s.x], s.colour) << s.x << "," << s.y;
    }
}

TEST(BmpSuite, TableCoversEveryGoodFile) {
    std::set<std::string> inFolder, inTable;
    // Both sets must be equal: a file added to `good/` without a table row, or a row naming no
    // file, makes this test fail.
    for (const auto& entry : std::filesystem::directory_iterator(kSuite + "good"))
        inFolder.insert(entry.path().filename().string());
    for (const SuiteCase& c : kGood) inTable.insert(c.file);
    EXPECT_EQ(inFolder, inTable);
}

}  // namespace
