/*
 * Tests how listed BMP files become fixed-length vectors for a TPrecKelv store. CalcNetParams
 * scans the list for size bounds and the element count N, GetDateFromImages appends one vector per
 * picture, DataFromIm turns one loaded TBitmap into a vector, and BuildNet runs the whole build.
 * Each test writes its pictures into its own temporary folder through the fixture, and a
 * MessageRecorder gathers the reported messages, which tests compare exactly or expect to stay
 * empty. Cases cover the bound rule, zero-filling past a picture's own bytes, pixel formats,
 * oversize pictures, errors that name the failing file and its index, and progress callbacks that
 * can cancel.
 */
#include "ImageVectors.h"

#include "BmpWriter.h"
#include "Errors.h"
#include "FileError.h"
#include "MessageRecorder.h"
#include "NetBuild.h"
#include "SpecialFiles.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The exact text GetDateFromImages reports for a pixel format it has no conversion for; tests
// compare it verbatim, so changing the message breaks them.
const std::string kGetDateFormat =
    "GetDateFromImages - Используется изображение неописанного формата:pf15bit, pf16bit, pf32bit, "
    "pfCustom,pfDevice";
// The same report under DataFromIm's own name, for a direct call to DataFromIm.
const std::string kDataFromImFormat =
    "DataFromIm - Используется изображение неописанного формата:pf15bit, pf16bit, pf32bit, "
    "pfCustom,pfDevice";

// A grey 8-bit picture of the given size whose byte at (row, column) is base + row * 16 + column.
std::vector<uint8_t> Grey(int32_t width, int32_t height, uint8_t base = 0) {
    // The r * 16 step keeps rows apart for widths up to 16, e.g. Grey(3, 2, 1) gives rows {1, 2,
    // 3} and {17, 18, 19}; the cast to uint8_t wraps larger values.
    std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(height));
    for (int32_t r = 0; r < height; ++r)
        for (int32_t c = 0; c < width; ++c)
            rows[static_cast<size_t>(r)].push_back(static_cast<uint8_t>(base + r * 16 + c));
    return MakeGrey8(rows);
}

// Copies the TArray's Length() elements into a std::vector so gtest can compare and print whole
// vectors.
std::vector<int32_t> Elements(const TArray& v) { return {v.Data(), v.Data() + v.Length()}; }

// Reads back the k-th vector held by the store, as a std::vector, through the store's Data().Get.
std::vector<int32_t> Stored(const TPrecKelv& net, int32_t k) {
    TArray v;
    net.Data().Get(k, v);
    return Elements(v);
}

// Gives each test a fresh temporary folder and a MessageRecorder, so files and recorded messages
// never carry over between tests.
class ImageVectorsTest : public ::testing::Test {
protected:
    // Writes a file into the temporary folder and returns its path.
    std::string Put(const std::string& name, const std::vector<uint8_t>& bytes) {
        // EXPECT rather than ASSERT: a failed write is recorded but the path is still returned,
        // and the later load of it fails visibly.
        const std::string path = dir.File(name);
        EXPECT_TRUE(WriteFileBytes(path, bytes));
        return path;
    }

    TempDir dir;
    MessageRecorder messages;
};

// Picture sizes in list order, with the width and height bounds CalcNetParams must report for
// them.
struct BoundsCase {
    std::vector<std::pair<int32_t, int32_t>> sizes;  // width x height, in list order
    int32_t widthBound, heightBound;
};

TEST_F(ImageVectorsTest, BoundsFollowTheRaiseRule) {
    // The cases show the rule: the first picture sets each bound to its size plus one, and a later
    // size raises a bound to itself plus one only when it exceeds the current bound. Widths 10
    // then 11 keep 11; 10 then 12 give 13; sizes 4 x 2 then 2 x 6 give 5 and 7, width and height
    // handled apart.
    const std::vector<BoundsCase> cases = {
        {{{10, 8}}, 11, 9},
        {{{10, 8}, {11, 8}}, 11, 9},    // 11 does not exceed the bound 11: it stays
        {{{10, 8}, {12, 8}}, 13, 9},
        {{{10, 8}, {11, 8}, {12, 8}}, 13, 9},
        {{{3, 3}, {3, 3}, {3, 3}}, 4, 4},
        {{{4, 2}, {2, 6}}, 5, 7},
        {{{20, 10}, {20, 10}, {20, 10}}, 21, 11},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        TStrings list;
        for (size_t i = 0; i < cases[c].sizes.size(); ++i) {
            const auto [w, h] = cases[c].sizes[i];
            // Names carry the case and picture index, so no case overwrites a file another case
            // listed.
            list.push_back(Put("p" + std::to_string(c) + "_" + std::to_string(i) + ".bmp", Grey(w, h)));
        }
        // Starting at -1 shows that each output is really written.
        int32_t N = -1, Q = -1, hb = -1, wb = -1;
        CalcNetParams(list, N, Q, hb, wb);
        SCOPED_TRACE(c);
        EXPECT_EQ(wb, cases[c].widthBound);
        EXPECT_EQ(hb, cases[c].heightBound);
        // N is width bound times height bound, e.g. 11 x 9 = 99 for the first case, while Q comes
        // back as 2000 for every list.
        EXPECT_EQ(N, cases[c].widthBound * cases[c].heightBound);
        EXPECT_EQ(Q, 2000);
    }
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(ImageVectorsTest, EmptyListGivesZeroBounds) {
    int32_t N = -1, Q = -1, hb = -1, wb = -1;
    // An empty list still writes all four outputs: zero bounds, N of 0, and Q of 2000.
    CalcNetParams({}, N, Q, hb, wb);
    EXPECT_EQ(N, 0);
    EXPECT_EQ(Q, 2000);
    EXPECT_EQ(hb, 0);
    EXPECT_EQ(wb, 0);

    TPrecKelv net;
    net.SetParams(9, 2000, -100);
    // An empty list adds no entry and reports nothing.
    GetDateFromImages({}, net, 9);
    EXPECT_EQ(net.Data().Count(), 0);
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(ImageVectorsTest, MissingFileStopsWithTheLoadersErrorAndKeepsWhatCameBefore) {
    // The third entry is never written, so loading fails at index 2 after two good pictures.
    const TStrings list = {Put("a.bmp", Grey(2, 2)), Put("b.bmp", Grey(3, 1)), dir.File("missing.bmp"),
                           Put("d.bmp", Grey(1, 1))};
    int32_t N = -1, Q = -1, hb = -1, wb = -1;
    try {
        CalcNetParams(list, N, Q, hb, wb);
        FAIL() << "no error";
    } catch (const ListedPictureError& e) {
        // The error carries the loader's own message, the failing path and its zero-based place in
        // the list.
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + dir.File("missing.bmp"));
        EXPECT_EQ(e.Path(), dir.File("missing.bmp"));
        EXPECT_EQ(e.Index(), 2u);
    }
    // CalcNetParams writes its outputs only once the whole list has passed, so all four keep -1.
    EXPECT_EQ(N, -1);
    EXPECT_EQ(Q, -1);
    EXPECT_EQ(hb, -1);
    EXPECT_EQ(wb, -1);

    TPrecKelv net;
    net.SetParams(16, 2000, -100);
    try {
        GetDateFromImages(list, net, 16);
        FAIL() << "no error";
    } catch (const ListedPictureError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + dir.File("missing.bmp"));
        EXPECT_EQ(e.Index(), 2u);
    }
    // GetDateFromImages stores as it goes, so the two pictures before the missing one stay in the
    // store.
    EXPECT_EQ(net.Data().Count(), 2);
}

TEST_F(ImageVectorsTest, BuildRefusesWhatIsNoPictureFileAtOnceAndKeepsTheLastStore) {
    // Listed after a good picture: a FIFO nobody writes, a device, a folder, a link to
    // /dev/zero, and 1 GiB of nothing. The build ends on it, naming it, before the store
    // changes.
    const std::string good = Put("good.bmp", Grey(2, 2));
    struct Case {
        std::string path;
        std::string error;
    };
    std::vector<Case> cases;
    // Each irregular path is expected to fail with the loader's open message, naming the path.
    for (const SpecialFile& file : MakeIrregularFiles(dir.Path().string(), ".bmp"))
        cases.push_back({file.path, "Cannot open file " + file.path});
    // The sparse file opens as an ordinary file but holds only zeros, so it fails as an invalid
    // bitmap instead.
    cases.push_back({dir.File("empty.bmp"), "Bitmap image is not valid"});
    MakeSparseFile(cases.back().path, uint64_t{1} << 30);

    TPrecKelv net;
    // A first build of three pictures fills the store; each failing build below must leave its
    // count at 3.
    BuildNet({good, good, good}, net);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::optional<FifoWatch> watch;
        // The watch is attached only for a path containing "fifo"; afterwards it tells whether the
        // build blocked waiting for a writer.
        if (c.path.find("fifo") != std::string::npos) watch.emplace(c.path);
        try {
            BuildNet({good, c.path}, net);
            ADD_FAILURE() << "built";
        } catch (const ListedPictureError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
            EXPECT_EQ(e.Path(), c.path);
            // Index 1, since every bad path follows one good picture.
            EXPECT_EQ(e.Index(), 1u);
        }
        if (watch) {
            EXPECT_FALSE(watch->Waited()) << "the build waited for a writer";
        }
        // A refused build leaves the earlier three-picture store, not a partial one-picture store.
        EXPECT_EQ(net.Data().Count(), 3);
    }
}

TEST_F(ImageVectorsTest, EachPictureIsStoredWithItsOwnBytesAndZerosAfter) {
    // A 2 x 2 picture followed by a 1 x 1 one: the second vector must not keep the first's bytes.
    const TStrings list = {Put("big.bmp", MakeGrey8({{10, 11}, {12, 13}})), Put("small.bmp", MakeGrey8({{99}}))};
    int32_t N = 0, Q = 0, hb = 0, wb = 0;
    // Bounds of 3 and 3 from the 2 x 2 picture give N = 9, so each vector has room for both
    // pictures.
    CalcNetParams(list, N, Q, hb, wb);
    ASSERT_EQ(N, 9);
    TPrecKelv net;
    net.SetParams(N, Q, -100);
    GetDateFromImages(list, net, N);
    ASSERT_EQ(net.Data().Count(), 2);
    EXPECT_TRUE(net.Data().AllBytes());  // a byte an element, written straight into the store
    // Bytes go in row by row, then zeros up to N; the second vector starts again from zero rather
    // than keeping 11, 12 or 13.
    EXPECT_EQ(Stored(net, 0), (std::vector<int32_t>{10, 11, 12, 13, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Stored(net, 1), (std::vector<int32_t>{99, 0, 0, 0, 0, 0, 0, 0, 0}));

    TBitmap small;
    small.LoadFromFile(list[1]);
    TArray query;
    // The query path must give the same vector as the stored one, or searches would compare unlike
    // vectors.
    DataFromIm(small, N, query);
    EXPECT_EQ(Elements(query), Stored(net, 1));
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(ImageVectorsTest, VectorsUseThePicturesOwnWidthAsStride) {
    TBitmap bm;
    const auto bytes = Grey(3, 2, 1);
    bm.LoadFromMemory(bytes.data(), bytes.size());
    TArray v;
    // The stride is the picture's width 3, not any bound: row 1 starts at element 3, and zeros
    // fill up to 12.
    DataFromIm(bm, 12, v);
    EXPECT_EQ(Elements(v), (std::vector<int32_t>{1, 2, 3, 17, 18, 19, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ImageVectorsTest, TwentyFourBitPicturesGiveTheirBlueBytes) {
    BmpSpec layout;
    layout.width = 2;
    layout.height = 2;
    layout.bitCount = 24;
    // Each pixel gives one element, its first (blue) byte: 1 and 4 from row 0, 7 and 10 from row
    // 1, then a zero up to N = 5.
    layout.rows = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};  // blue, green, red per pixel
    const auto bytes = MakeBmp(layout);
    TBitmap bm;
    bm.LoadFromMemory(bytes.data(), bytes.size());
    TArray v;
    DataFromIm(bm, 5, v);
    EXPECT_EQ(Elements(v), (std::vector<int32_t>{1, 4, 7, 10, 0}));
}

TEST_F(ImageVectorsTest, EightBitPicturesGivePaletteIndicesWhateverTheColours) {
    BmpSpec layout;
    layout.width = 3;
    layout.height = 1;
    layout.bitCount = 8;
    // The palette colours are chosen unlike their indices, so the test can tell an index from a
    // colour.
    layout.palette = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456};
    layout.rows = {{3, 0, 2}};
    const auto bytes = MakeBmp(layout);
    TBitmap bm;
    bm.LoadFromMemory(bytes.data(), bytes.size());
    TArray v;
    DataFromIm(bm, 3, v);
    EXPECT_EQ(Elements(v), (std::vector<int32_t>{3, 0, 2}));
}

TEST_F(ImageVectorsTest, LowBitDepthRowsGiveZeroPastTheirOwnBytes) {
    // A 1-bit row of 40 pixels holds 8 bytes: columns 8 and later have no byte of their own.
    BmpSpec layout;
    // Elements 8 to 39 lie inside the picture's width yet come back 0, as does element 40 past it.
    layout.width = 40;
    layout.height = 1;
    layout.bitCount = 1;
    layout.palette = {0x000000, 0xFFFFFF};
    layout.rows = {{0x81, 0x42, 0x24, 0x18, 0xFF, 0x00, 0x0F, 0xF0}};
    const auto bytes = MakeBmp(layout);
    TBitmap bm;
    bm.LoadFromMemory(bytes.data(), bytes.size());
    ASSERT_EQ(bm.RowBytes(), 8u);
    TArray v;
    DataFromIm(bm, 41, v);
    std::vector<int32_t> expected(41, 0);
    const int32_t own[] = {0x81, 0x42, 0x24, 0x18, 0xFF, 0x00, 0x0F, 0xF0};
    std::copy(std::begin(own), std::end(own), expected.begin());
    EXPECT_EQ(Elements(v), expected);
}

TEST_F(ImageVectorsTest, UnsupportedFormatsAreReportedAndGiveZeros) {
    BmpSpec layout;
    layout.width = 2;
    layout.height = 1;
    layout.bitCount = 16;
    layout.rows = {{0xFF, 0x7F, 0xFF, 0x7F}};
    // 16 bits a pixel is a format the conversion does not handle.
    const std::string path = Put("rgb555.bmp", MakeBmp(layout));

    TPrecKelv net;
    net.SetParams(6, 2000, -100);
    GetDateFromImages({path, Put("grey.bmp", Grey(2, 1, 5))}, net, 6);
    EXPECT_EQ(messages.texts, (std::vector<std::string>{kGetDateFormat}));
    ASSERT_EQ(net.Data().Count(), 2);  // still stored, so entries and pictures stay in step
    EXPECT_EQ(Stored(net, 0), std::vector<int32_t>(6, 0));
    EXPECT_EQ(Stored(net, 1), (std::vector<int32_t>{5, 6, 0, 0, 0, 0}));

    messages.texts.clear();
    TBitmap empty;
    TArray v;
    // A default TBitmap also counts as an unhandled format: DataFromIm reports it and returns N
    // zeros.
    DataFromIm(empty, 4, v);
    EXPECT_EQ(messages.texts, (std::vector<std::string>{kDataFromImFormat}));
    EXPECT_EQ(Elements(v), std::vector<int32_t>(4, 0));
}

TEST_F(ImageVectorsTest, PicturesLargerThanNAreReportedAndCutAtN) {
    BmpSpec layout;
    layout.width = 2;
    layout.height = 1;
    layout.bitCount = 16;
    // odd is the unhandled 16-bit format; big has 3 x 2 = 6 bytes, more than N = 4.
    const std::string odd = Put("odd.bmp", MakeBmp(layout));
    const std::string big = Put("big.bmp", MakeGrey8({{1, 2, 3}, {4, 5, 6}}));

    TPrecKelv net;
    net.SetParams(4, 2000, -100);
    // Messages come in the order of the steps: format, size, then the store's own check.
    net.AddImage(TArray(4));
    // The entry added first puts the store one ahead of the list, which brings the mismatch
    // message after each picture; big's first four bytes, in row order, land at store index 2.
    GetDateFromImages({odd, big}, net, 4);
    EXPECT_EQ(messages.texts, (std::vector<std::string>{kGetDateFormat, "Net.AddImage(Im)-1<>i",
                                                        "N< (BM.Height*BM.Width)", "Net.AddImage(Im)-1<>i"}));
    EXPECT_EQ(Stored(net, 2), (std::vector<int32_t>{1, 2, 3, 4}));

    messages.texts.clear();
    TBitmap bm;
    bm.LoadFromFile(big);
    TArray v;
    // With N = 5 the 3 x 2 picture is still cut, to 1 to 5, and the report carries DataFromIm's
    // name.
    DataFromIm(bm, 5, v);
    EXPECT_EQ(messages.texts, (std::vector<std::string>{"DataFromIm N< (BM.Height*BM.Width)"}));
    EXPECT_EQ(Elements(v), (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

TEST_F(ImageVectorsTest, ProgressCountsPicturesAndCanCancel) {
    const TStrings list = {Put("a.bmp", Grey(2, 2)), Put("b.bmp", Grey(3, 1)), Put("c.bmp", Grey(1, 1))};
    std::vector<std::pair<size_t, size_t>> seen;
    int32_t N = 0, Q = 0, hb = 0, wb = 0;
    // The callback gets pictures done and the total after each picture; returning true lets the
    // scan go on.
    CalcNetParams(list, N, Q, hb, wb, [&](size_t done, size_t total) {
        seen.emplace_back(done, total);
        return true;
    });
    EXPECT_EQ(seen, (std::vector<std::pair<size_t, size_t>>{{1, 3}, {2, 3}, {3, 3}}));

    TPrecKelv net;
    net.SetParams(N, Q, -100);
    // Returning false once done reaches 2 stops the build right after the second picture, leaving
    // two stored entries.
    EXPECT_THROW(GetDateFromImages(list, net, N, [](size_t done, size_t) { return done < 2; }),
                 BuildCancelledError);
    EXPECT_EQ(net.Data().Count(), 2);

    int32_t untouched = -1;
    // Refusing at the very first callback leaves every output at -1, as outputs are written only
    // at the end.
    EXPECT_THROW(CalcNetParams(list, untouched, untouched, untouched, untouched,
                               [](size_t, size_t) { return false; }),
                 BuildCancelledError);
    EXPECT_EQ(untouched, -1);
}

}  // namespace
