#include "IdxPictures.h"

#include "Bitmap.h"
#include "ListFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

void PutBe(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

// An idx file of unsigned bytes with the given sizes, followed by `data`.
std::string Idx(std::vector<uint32_t> sizes, const std::vector<uint8_t>& data) {
    std::string out{'\0', '\0', '\x08', static_cast<char>(sizes.size())};
    for (const uint32_t size : sizes) PutBe(out, size);
    out.append(data.begin(), data.end());
    return out;
}

// Three pictures of 2 rows of 3 pixels (rows padded to 4 bytes in a BMP file), each pixel its
// own value, and their labels: a T-shirt, an ankle boot and a label past the ten.
const std::vector<uint8_t> kPixels = {0, 1, 2, 3, 4, 5, 10, 20, 30, 40, 50, 60, 200, 201, 253, 254, 255, 128};
const std::vector<uint8_t> kLabels = {0, 9, 12};

TEST(IdxPictures, WritesGreyBmpFilesAndTheirList) {
    TempDir dir;
    const std::string folder = dir.File("made/pictures");  // made, with its parent
    std::istringstream images(Idx({3, 2, 3}, kPixels));
    std::istringstream labels(Idx({3}, kLabels));
    const std::vector<std::string> entries = WriteIdxPictures(images, &labels, folder, 3);
    const std::vector<std::string> names = {"00000-tshirt.bmp", "00001-ankle_boot.bmp", "00002-label12.bmp"};
    EXPECT_EQ(entries, names);
    EXPECT_EQ(LoadListFile(folder + "/file_list.lst"), names);

    // Read back as the program reads a picture: each byte in place, the grey palette in order.
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        TBitmap bitmap;
        bitmap.LoadFromFile(folder + "/" + names[i]);
        ASSERT_EQ(bitmap.Width(), 3);
        ASSERT_EQ(bitmap.Height(), 2);
        EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf8bit);
        for (int32_t row = 0; row < 2; ++row) {
            const uint8_t* line = bitmap.ScanLine(row);
            const auto expected = kPixels.begin() + static_cast<std::ptrdiff_t>(6 * i + 3 * static_cast<size_t>(row));
            EXPECT_EQ(std::vector<uint8_t>(line, line + 3), std::vector<uint8_t>(expected, expected + 3)) << "row " << row;
        }
        ASSERT_EQ(bitmap.Palette().size(), 256u);
        for (uint32_t grey = 0; grey < 256; ++grey) EXPECT_EQ(bitmap.Palette()[grey] & 0xFFFFFFu, grey * 0x010101u);
    }

    // Fewer than the file holds: only the first, and a list of them alone; without labels,
    // numbers alone.
    const std::string few = dir.File("few");
    std::istringstream again(Idx({3, 2, 3}, kPixels));
    EXPECT_EQ(WriteIdxPictures(again, nullptr, few, 1), std::vector<std::string>{"00000.bmp"});
    EXPECT_EQ(LoadListFile(few + "/file_list.lst"), std::vector<std::string>{"00000.bmp"});
    EXPECT_FALSE(std::filesystem::exists(few + "/00001.bmp"));
}

TEST(IdxPictures, FilesThatAreNotWhatTheySeemAreRefused) {
    const std::vector<uint8_t> twoPictures(kPixels.begin(), kPixels.begin() + 12);
    const struct {
        const char* name;
        std::string images;
        std::string labels;
        size_t count;
        const char* says;
    } cases[] = {
        {"labels given as pictures", Idx({3}, kLabels), Idx({3}, kLabels), 1, "not an idx file of unsigned bytes in 3 dimensions"},
        {"a header cut short", Idx({3, 2, 3}, {}).substr(0, 10), Idx({3}, kLabels), 1, "the idx header is cut short"},
        {"no header at all", "", Idx({3}, kLabels), 1, "no idx header"},
        {"pictures of no pixels", Idx({3, 0, 3}, kPixels), Idx({3}, kLabels), 1, "cannot be written as a BMP file"},
        {"pictures too wide", Idx({3, 2, 40000}, kPixels), Idx({3}, kLabels), 1, "cannot be written as a BMP file"},
        {"more pictures asked than held", Idx({3, 2, 3}, kPixels), Idx({3}, kLabels), 4, "holds 3 pictures, fewer than 4"},
        {"pixels cut short", Idx({3, 2, 3}, twoPictures), Idx({3}, kLabels), 3, "the file ends in picture 2"},
        {"too few labels", Idx({3, 2, 3}, kPixels), Idx({2}, kLabels), 3, "holds 2 labels, fewer than 3"},
        {"labels cut short", Idx({3, 2, 3}, kPixels), Idx({3}, {0}), 3, "ends before label 1"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream images(c.images), labels(c.labels);
        try {
            WriteIdxPictures(images, &labels, dir.File("out"), c.count);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

}  // namespace
