#include "Noise.h"

#include "MessageRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const std::string kUnsupported =
    "MarPByteArrayLine - Используется изображение неописанного формата:pf15bit, pf16bit, pf32bit, "
    "pfCustom,pfDevice";

// A picture whose every row byte is 0xFF.
TBitmap Filled(int32_t width, int32_t height, int bitCount) {
    TBitmap bm;
    bm.Assign(width, height, bitCount);
    for (int32_t r = 0; r < height; ++r) std::fill_n(bm.ScanLine(r), bm.RowBytes(), 0xFF);
    return bm;
}

int CountZeros(const TBitmap& bm, int32_t row) {
    return static_cast<int>(std::count(bm.ScanLine(row), bm.ScanLine(row) + bm.RowBytes(), 0));
}

// With one level every replacement writes 0 into a byte that started as 0xFF, so the zeros of
// a row count its replacements exactly.
TEST(Noise, EveryRowGetsTheRoundedReplacementCount) {
    struct Case {
        int32_t width;
        int bitCount;
        int32_t percent;
        int replacements;
    };
    const Case cases[] = {
        {5, 8, 10, 0},    // 0.5 goes to the even 0
        {15, 8, 10, 2},   // 1.5 -> 2
        {25, 8, 10, 2},   // 2.5 -> 2
        {35, 8, 10, 4},   // 3.5 -> 4
        {10, 24, 50, 15}, // 30 bytes of blue, green and red
        {7, 8, 100, 7},
        {7, 8, 250, 7},   // above 100 counts as 100
        {7, 8, 0, 0},
        {7, 8, -20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " px, " + std::to_string(c.percent) + "%");
        TBitmap bm = Filled(c.width, 3, c.bitCount);
        RandomGenerator rng(42);
        MarBitmap(1, c.percent, bm, rng);
        for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(CountZeros(bm, r), c.replacements);
    }
}

TEST(Noise, ReplacementsSpreadOverAllColourBytes) {
    TBitmap bm = Filled(10, 40, 24);
    RandomGenerator rng(7);
    MarBitmap(1, 50, bm, rng);
    int perChannel[3] = {0, 0, 0};
    for (int32_t r = 0; r < 40; ++r)
        for (int i = 0; i < 30; ++i)
            if (bm.ScanLine(r)[i] == 0) ++perChannel[i % 3];
    for (int channel : perChannel) EXPECT_GT(channel, 0);
    // The padding after the 30 bytes of a row is never a candidate.
    for (int32_t r = 0; r < 40; ++r) EXPECT_EQ(bm.ScanLine(r)[30], 0xFF);
}

TEST(Noise, PositionIsDrawnBeforeValue) {
    TBitmap bm = Filled(1, 1, 8);
    RandomGenerator rng(1234);
    RandomGenerator mirror(1234);
    MarBitmap(256, 100, bm, rng);
    EXPECT_EQ(mirror.Random(1), 0);  // the position
    EXPECT_EQ(bm.ScanLine(0)[0], mirror.Random(256));
    EXPECT_EQ(rng.Next(), mirror.Next());  // and nothing else was drawn
}

TEST(Noise, NoDrawWithoutReplacements) {
    TBitmap bm = Filled(5, 4, 8);
    RandomGenerator rng(99), mirror(99);
    MarBitmap(256, 0, bm, rng);
    MarBitmap(256, 10, bm, rng);  // 0.5 per row rounds to 0
    EXPECT_EQ(rng.Next(), mirror.Next());
    for (int32_t r = 0; r < 4; ++r) EXPECT_EQ(CountZeros(bm, r), 0);
}

TEST(Noise, FullNoiseChangesEveryByteThatDidNotDrawItsOwnValue) {
    TBitmap bm = Filled(200, 20, 8);
    RandomGenerator rng(5);
    MarBitmap(256, 100, bm, rng);
    int unchanged = 0;
    for (int32_t r = 0; r < 20; ++r)
        unchanged += static_cast<int>(std::count(bm.ScanLine(r), bm.ScanLine(r) + 200, 0xFF));
    // 4000 replacements; about one in 256 draws the starting value back.
    EXPECT_LT(unchanged, 60);
}

TEST(Noise, SecondPassStartsFromTheSpoiledRow) {
    TBitmap bm = Filled(10, 1, 8);
    RandomGenerator rng(3);
    MarBitmap(1, 50, bm, rng);
    EXPECT_EQ(CountZeros(bm, 0), 5);
    // The zeros are now the starting values: the second pass may land on them again, and
    // every replacement there writes 0 over 0.
    MarBitmap(1, 50, bm, rng);
    EXPECT_GE(CountZeros(bm, 0), 5);
}

TEST(Noise, LowBitDepthRowsAreSpoiledOnlyInTheirOwnBytes) {
    // 100 pixels of 1 bit: 16 bytes per row but 100 candidate positions. The draws are those of
    // an 8-bit row of 100 bytes whose bytes past the 16th are 0, and only the 16 bytes change.
    TBitmap low = Filled(100, 1, 1);
    ASSERT_EQ(low.RowBytes(), 16u);
    TBitmap wide;
    wide.Assign(100, 1, 8);
    std::fill_n(wide.ScanLine(0), 16, 0xFF);
    RandomGenerator a(11), b(11);
    MarBitmap(256, 60, low, a);
    MarBitmap(256, 60, wide, b);
    EXPECT_TRUE(std::equal(low.ScanLine(0), low.ScanLine(0) + 16, wide.ScanLine(0)));
    EXPECT_FALSE(std::all_of(low.ScanLine(0), low.ScanLine(0) + 16, [](uint8_t v) { return v == 0xFF; }));
    EXPECT_EQ(a.Next(), b.Next());
}

TEST(Noise, UnsupportedFormatsAreReportedOnceAndLeftAlone) {
    MessageRecorder messages;
    TBitmap bm = Filled(4, 3, 16);
    MarBitmap(256, 50, bm, GlobalRandom());
    EXPECT_EQ(messages.texts, std::vector<std::string>{kUnsupported});
    for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(CountZeros(bm, r), 0);

    messages.texts.clear();
    TBitmap empty;
    MarBitmap(256, 50, empty);
    EXPECT_TRUE(messages.texts.empty());
}

TEST(Noise, ClockSeedingGivesDifferentNoise) {
    TBitmap a = Filled(64, 8, 8), b = Filled(64, 8, 8);
    Randomize();
    MarBitmap(256, 30, a);
    Randomize();
    MarBitmap(256, 30, b);
    bool differ = false;
    for (int32_t r = 0; r < 8 && !differ; ++r)
        differ = !std::equal(a.ScanLine(r), a.ScanLine(r) + 64, b.ScanLine(r));
    EXPECT_TRUE(differ);
}

}  // namespace
