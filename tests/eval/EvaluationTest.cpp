#include "Evaluation.h"

#include "BmpWriter.h"
#include "Errors.h"
#include "FailingAllocations.h"
#include "FileError.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <string>
#include <vector>

namespace {

// A 6 x 6 grey picture filled with `value` plus a diagonal of `value + 1`.
std::vector<uint8_t> Picture(uint8_t value) {
    std::vector<std::vector<uint8_t>> rows(6, std::vector<uint8_t>(6, value));
    for (size_t i = 0; i < 6; ++i) rows[i][i] = static_cast<uint8_t>(value + 1);
    return MakeGrey8(rows);
}

class EvaluationTest : public ::testing::Test {
protected:
    TStrings List(const std::vector<uint8_t>& values) {
        TStrings list;
        for (size_t i = 0; i < values.size(); ++i) {
            list.push_back(dir.File("p" + std::to_string(i) + ".bmp"));
            EXPECT_TRUE(WriteFileBytes(list.back(), Picture(values[i])));
        }
        return list;
    }
    TempDir dir;
};

TEST(Evaluation, OutcomeOfASearch) {
    EXPECT_EQ(Evaluator::Classify(2, 2, 5), Outcome::Found);
    EXPECT_EQ(Evaluator::Classify(0, 2, 5), Outcome::Other);
    EXPECT_EQ(Evaluator::Classify(4, 2, 5), Outcome::Other);
    EXPECT_EQ(Evaluator::Classify(5, 2, 5), Outcome::None);
    EXPECT_EQ(Evaluator::Classify(-7, 2, 5), Outcome::None);
}

TEST(Evaluation, LevelRanges) {
    EXPECT_EQ((LevelRange{0, 100, 25}.Levels()), (std::vector<int>{0, 25, 50, 75, 100}));
    EXPECT_EQ((LevelRange{10, 20, 7}.Levels()), (std::vector<int>{10, 17}));
    EXPECT_EQ((LevelRange{30, 30, 5}.Levels()), (std::vector<int>{30}));
}

TEST_F(EvaluationTest, CleanPicturesAreAllFound) {
    Evaluator e;
    e.Build(List({10, 80, 160}));
    EXPECT_EQ(e.N(), 49);
    const auto results = e.Run({{0, 0, 5}, 4, 1});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].trials, 12);
    EXPECT_EQ(results[0].found, 12);
    EXPECT_EQ(results[0].nearest, 12);
}

TEST_F(EvaluationTest, TwinPicturesAreFoundUnderTheFirstIndex) {
    // Equal scores: the lower index wins, so a search for the second twin finds the first; and
    // of two pictures with as many equal positions, the first is the nearest.
    Evaluator e;
    e.Build(List({50, 50}));
    const auto results = e.Run({{0, 0, 5}, 3, 1});
    EXPECT_EQ(results[0].found, 3);
    EXPECT_EQ(results[0].other, 3);
    EXPECT_EQ(results[0].none, 0);
    EXPECT_EQ(results[0].nearest, 3);
}

TEST_F(EvaluationTest, FullNoiseStillNamesAListedPicture) {
    // The positions past a picture hold 0 in the query and in every stored vector, so every
    // score is positive and the winner is always a listed picture; with one picture, it.
    Evaluator one;
    one.Build(List({200}));
    const auto single = one.Run({{100, 100, 5}, 20, 9});
    EXPECT_EQ(single[0].found, 20);

    Evaluator three;
    three.Build(List({10, 80, 160}));
    const auto results = three.Run({{100, 100, 5}, 20, 9});
    EXPECT_EQ(results[0].trials, 60);
    EXPECT_EQ(results[0].none, 0);
    EXPECT_EQ(results[0].found + results[0].other, 60);
}

std::vector<int64_t> Counts(const std::vector<LevelResult>& rs) {
    std::vector<int64_t> c;
    for (const auto& r : rs) c.insert(c.end(), {r.trials, r.found, r.other, r.none, r.nearest});
    return c;
}

TEST_F(EvaluationTest, SameSeedSameCountsWhateverTheBatchesAndThreads) {
    Evaluator e;
    e.Build(List({10, 11, 12, 13, 90}));
    // One search at a time on one thread is the reference; batches cut across pictures and
    // levels (7 and 13 do not divide 5 trials or 5 pictures).
    const RunSettings one{{0, 100, 10}, 5, 77, 1, 1};
    const auto reference = e.Run(one);
    // The comparison means something only if the noise mixes the outcomes.
    int64_t found = 0, missed = 0;
    for (const auto& r : reference) {
        found += r.found;
        missed += r.other + r.none;
    }
    EXPECT_GT(found, 0);
    EXPECT_GT(missed, 0);
    const struct {
        int threads;
        size_t batch;
    } cases[] = {{1, 7}, {2, 1}, {2, 13}, {3, 4}, {2, 1000}, {2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, batch " << c.batch);
        RunSettings settings = one;
        settings.threads = c.threads;
        settings.batch = c.batch;
        EXPECT_EQ(Counts(e.Run(settings)), Counts(reference));
        EXPECT_EQ(Counts(e.Run(settings, [](size_t, size_t) {})), Counts(reference));
    }
    EXPECT_NE(Counts(e.Run({{0, 100, 10}, 5, 78, 1, 1})), Counts(reference));
}

TEST_F(EvaluationTest, NearestPictureCountedApartFromTheVote) {
    // 2100 pictures of 2 x 1 pixels, picture k of grey levels k % 256 and k / 256; N = 3 x 2,
    // so every vector also holds 4 zeros past its picture, equal in every picture and query.
    // More pictures than the code base (2000): at the first digit, bins 0..99 add the scores
    // of two pictures (d and d + 2000), at least 4 each, which outweighs the single score (at
    // most 6) of any picture from 100 on, even of the one searched for; at the second, bin 0
    // (pictures below 2000) outweighs bin 1. So a clean copy is found only for pictures 0..99,
    // and the others find one of those, although each is its own nearest picture.
    TStrings list;
    for (int k = 0; k < 2100; ++k) {
        list.push_back(dir.File("q" + std::to_string(k) + ".bmp"));
        ASSERT_TRUE(WriteFileBytes(list.back(), MakeGrey8({{static_cast<uint8_t>(k % 256), static_cast<uint8_t>(k / 256)}})));
    }
    Evaluator e;
    e.Build(list);
    ASSERT_EQ(e.N(), 6);
    const auto results = e.Run({{0, 0, 5}, 1, 1});
    ASSERT_EQ(results.size(), 1u);
    const LevelResult& r = results[0];
    EXPECT_EQ(r.trials, 2100);
    EXPECT_EQ(r.found, 100);
    EXPECT_EQ(r.other, 2000);
    EXPECT_EQ(r.none, 0);
    EXPECT_EQ(r.nearest, 2100);
}

TEST_F(EvaluationTest, StoresOfTheListsFirstPictures) {
    const TStrings list = List({10, 11, 12, 13, 90});
    const RunSettings settings{{0, 100, 25}, 4, 5, 2};
    const auto sizes = RunSizes(list, {2, 5}, settings);
    ASSERT_EQ(sizes.size(), 2u);
    // Each store is the list's first pictures, built and searched as a list of them alone.
    for (const SizeResult& size : sizes) {
        SCOPED_TRACE(size.pictures);
        Evaluator e;
        e.Build(TStrings(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(size.pictures)));
        EXPECT_EQ(size.N, e.N());
        EXPECT_EQ(Counts(size.levels), Counts(e.Run(settings)));
        EXPECT_EQ(size.levels[0].trials, static_cast<int64_t>(size.pictures) * 4);
    }
    EXPECT_EQ(sizes[0].pictures, 2u);
    EXPECT_EQ(sizes[1].pictures, 5u);
    EXPECT_THROW(RunSizes(list, {2, 6}, settings), PlatformError);
    const std::atomic<bool> stop{true};
    EXPECT_TRUE(RunSizes(list, {2, 5}, settings, {}, &stop).empty());
}

TEST_F(EvaluationTest, ProgressCountsEachPictureOnceInEachStageOfTheBuild) {
    // Every picture is read in both stages of a build; each stage counts the store's pictures,
    // never the two readings together.
    struct Told {
        size_t size;
        Phase phase;
        size_t done, total;
        bool operator==(const Told&) const = default;
    };
    std::vector<Told> reading;
    size_t searches = 0;
    RunSizes(List({10, 11, 12}), {2, 3}, RunSettings{{0, 0, 5}, 1, 1, 1},
             [&](size_t size, Phase phase, size_t done, size_t total) {
                 if (phase == Phase::Searching) searches = done;
                 else reading.push_back({size, phase, done, total});
             });
    EXPECT_EQ(reading, (std::vector<Told>{{2, Phase::Sizing, 1, 2}, {2, Phase::Sizing, 2, 2},
                                          {2, Phase::Storing, 1, 2}, {2, Phase::Storing, 2, 2},
                                          {3, Phase::Sizing, 1, 3}, {3, Phase::Sizing, 2, 3}, {3, Phase::Sizing, 3, 3},
                                          {3, Phase::Storing, 1, 3}, {3, Phase::Storing, 2, 3},
                                          {3, Phase::Storing, 3, 3}}));
    EXPECT_EQ(searches, 3u);
}

TEST_F(EvaluationTest, StoppedRunCountsOnlyFinishedPictures) {
    Evaluator e;
    e.Build(List({10, 80}));
    const std::atomic<bool> stop{true};
    const auto results = e.Run({{0, 50, 10}, 3, 1, 2}, {}, &stop);
    for (const auto& r : results) EXPECT_EQ(r.trials, 0);
    EXPECT_EQ(FormatTable(results), "noise %   trials    found    other     none  nearest  found %  nearest %\n");
}

TEST_F(EvaluationTest, ThreadsWithoutMemoryEndTheRunWithItsError) {
    // Run's threads (and the searches' own, within them) cannot get memory: the run ends with
    // std::bad_alloc on the calling thread, also while that thread only reports progress, and
    // the next run counts as if nothing had happened.
    Evaluator e;
    e.Build(List({10, 11, 12, 13, 90}));
    const RunSettings settings{{0, 100, 10}, 5, 77, 2, 3};
    const auto reference = Counts(e.Run(settings));
    const struct {
        const char* name;
        RunProgress progress;
    } cases[] = {{"calling thread works too", {}}, {"calling thread reports", [](size_t, size_t) {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        size_t refused = 0;
        {
            const FailingAllocations failing(FailingAllocations::Where::OtherThreads);
            EXPECT_THROW(e.Run(settings, c.progress), std::bad_alloc);
            refused = failing.Refused();
        }
        EXPECT_GT(refused, 0u);
        EXPECT_EQ(Counts(e.Run(settings, c.progress)), reference);
    }
}

TEST_F(EvaluationTest, LevelsAreToldInOrderOnceComplete) {
    Evaluator e;
    e.Build(List({10, 11, 12, 13, 90}));
    const RunSettings settings{{0, 100, 20}, 3, 4, 3, 4};
    std::vector<LevelResult> told;
    const auto results = e.Run(settings, {}, nullptr, [&](const LevelResult& level) { told.push_back(level); });
    // Batches of 4 cut across the levels of 15 searches, and three threads finish them in any order.
    ASSERT_EQ(told.size(), results.size());
    for (size_t l = 0; l < told.size(); ++l) {
        EXPECT_EQ(told[l].level, results[l].level);
        EXPECT_EQ(told[l].trials, 15);
    }
    EXPECT_EQ(Counts(told), Counts(results));

    // Stopped as soon as the first level is told: what was told is complete and as a whole
    // run counts it; the level being searched then is not told.
    std::atomic<bool> stop{false};
    std::vector<LevelResult> kept;
    RunSettings one = settings;
    one.threads = 1;
    one.batch = 1;
    e.Run(one, {}, &stop, [&](const LevelResult& level) {
        kept.push_back(level);
        stop.store(true);
    });
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(Counts(kept), Counts({results[0]}));
}

TEST_F(EvaluationTest, SampleOfPicturesPerLevel) {
    const struct {
        size_t pictures, sample;
        size_t expected;
    } cases[] = {{5, 0, 5}, {5, 5, 5}, {5, 9, 5}, {1000, 10, 10}, {1000, 999, 999}, {0, 3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sample << " of " << c.pictures);
        const std::vector<size_t> drawn = SampledPictures(c.pictures, c.sample, 7);
        ASSERT_EQ(drawn.size(), c.expected);
        EXPECT_TRUE(std::is_sorted(drawn.begin(), drawn.end()));
        EXPECT_EQ(std::adjacent_find(drawn.begin(), drawn.end()), drawn.end());
        if (!drawn.empty()) {
            EXPECT_LT(drawn.back(), c.pictures);
        }
        EXPECT_EQ(SampledPictures(c.pictures, c.sample, 7), drawn);
    }
    EXPECT_NE(SampledPictures(1000, 10, 7), SampledPictures(1000, 10, 8));

    // Twins: a clean copy of the second is found as the first, so the counts tell which
    // picture was drawn.
    Evaluator e;
    e.Build(List({50, 50, 90}));
    for (uint64_t seed = 0; seed < 4; ++seed) {
        SCOPED_TRACE(seed);
        const RunSettings settings{{0, 0, 5}, 3, seed, 1, 0, 1};
        const size_t drawn = SampledPictures(3, 1, seed).front();
        const auto results = e.Run(settings);
        EXPECT_EQ(results[0].trials, 3);
        EXPECT_EQ(results[0].other, drawn == 1 ? 3 : 0);
    }
    RunSettings all{{0, 100, 50}, 2, 3, 1};
    RunSettings whole = all;
    whole.sample = 3;
    EXPECT_EQ(Counts(e.Run(whole)), Counts(e.Run(all)));
}

TEST(Evaluation, DefaultStoreSizes) {
    EXPECT_EQ(DefaultSizes(0), (std::vector<size_t>{}));
    EXPECT_EQ(DefaultSizes(1), (std::vector<size_t>{1}));
    EXPECT_EQ(DefaultSizes(12), (std::vector<size_t>{1, 2, 4, 8, 12}));
    EXPECT_EQ(DefaultSizes(16), (std::vector<size_t>{1, 2, 4, 8, 16}));
    EXPECT_EQ(DefaultSizes(11), (std::vector<size_t>{1, 2, 4, 11}));
    EXPECT_EQ(DefaultSizes(5000), (std::vector<size_t>{32, 64, 128, 256, 512, 1024, 2048, 5000}));
    EXPECT_EQ(DefaultSizes(6144), (std::vector<size_t>{64, 128, 256, 512, 1024, 2048, 4096, 6144}));
}

TEST_F(EvaluationTest, BuildErrors) {
    Evaluator e;
    EXPECT_THROW(e.Build({}), PlatformError);
    // The error names the picture that failed, also in the middle of the list.
    TStrings list = List({10, 20});
    list.insert(list.begin() + 1, dir.File("missing.bmp"));
    try {
        e.Build(list);
        FAIL() << "no error";
    } catch (const FileError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot open file " + dir.File("missing.bmp"));
        EXPECT_EQ(error.Path(), dir.File("missing.bmp"));
    }
    ASSERT_TRUE(WriteFileBytes(dir.File("broken.bmp"), {'B', 'M', 1, 2, 3}));
    list[1] = dir.File("broken.bmp");
    try {
        e.Build(list);
        FAIL() << "no error";
    } catch (const FileError& error) {
        EXPECT_EQ(std::string(error.what()), "Bitmap image is not valid");
        EXPECT_EQ(error.Path(), dir.File("broken.bmp"));
    }
    // A list longer than the store holds is refused before its first, unreadable, picture.
    const TStrings overlong(100002, dir.File("missing.bmp"));
    try {
        e.Build(overlong);
        FAIL() << "no error";
    } catch (const PlatformError& error) {
        EXPECT_EQ(std::string(error.what()), "Слишком много изображений: 100002, сеть вмещает не более 100001");
    }
}

TEST(Evaluation, TableAndCsvText) {
    const std::vector<LevelResult> results = {{0, 4, 4, 0, 0, 4}, {50, 4, 1, 2, 1, 3}, {100, 0, 0, 0, 0, 0}};
    EXPECT_EQ(FormatTable(results),
              "noise %   trials    found    other     none  nearest  found %  nearest %\n"
              "      0        4        4        0        0        4    100.0      100.0\n"
              "     50        4        1        2        1        3     25.0       75.0\n");
    EXPECT_EQ(FormatCsv(results),
              "noise_percent,trials,found,other,none,found_rate,other_rate,none_rate,nearest,nearest_rate\n"
              "0,4,4,0,0,1.0000,0.0000,0.0000,4,1.0000\n"
              "50,4,1,2,1,0.2500,0.5000,0.2500,3,0.7500\n");
    // A row per store and level, the store's size first; levels without searches left out.
    const std::vector<SizeResult> sizes = {{500, 841, {results[0], results[2]}}, {2000, 841, {results[1]}}};
    EXPECT_EQ(FormatSizesTable(sizes),
              "pictures noise %   trials    found    other     none  nearest  found %  nearest %\n"
              "     500       0        4        4        0        0        4    100.0      100.0\n"
              "    2000      50        4        1        2        1        3     25.0       75.0\n");
    EXPECT_EQ(FormatSizesCsv(sizes),
              "pictures,noise_percent,trials,found,other,none,found_rate,other_rate,none_rate,nearest,nearest_rate\n"
              "500,0,4,4,0,0,1.0000,0.0000,0.0000,4,1.0000\n"
              "2000,50,4,1,2,1,0.2500,0.5000,0.2500,3,0.7500\n");
}

}  // namespace
