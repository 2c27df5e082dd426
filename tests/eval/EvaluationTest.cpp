#include "Evaluation.h"

#include "BmpWriter.h"
#include "Errors.h"
#include "FileError.h"
#include "TempDir.h"

#include <gtest/gtest.h>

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
    const auto results = e.Run({0, 0, 5}, 4, 1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].trials, 12);
    EXPECT_EQ(results[0].found, 12);
}

TEST_F(EvaluationTest, TwinPicturesAreFoundUnderTheFirstIndex) {
    // Equal scores: the lower index wins, so a search for the second twin finds the first.
    Evaluator e;
    e.Build(List({50, 50}));
    const auto results = e.Run({0, 0, 5}, 3, 1);
    EXPECT_EQ(results[0].found, 3);
    EXPECT_EQ(results[0].other, 3);
    EXPECT_EQ(results[0].none, 0);
}

TEST_F(EvaluationTest, FullNoiseStillNamesAListedPicture) {
    // The positions past a picture hold 0 in the query and in every stored vector, so every
    // score is positive and the winner is always a listed picture; with one picture, it.
    Evaluator one;
    one.Build(List({200}));
    const auto single = one.Run({100, 100, 5}, 20, 9);
    EXPECT_EQ(single[0].found, 20);

    Evaluator three;
    three.Build(List({10, 80, 160}));
    const auto results = three.Run({100, 100, 5}, 20, 9);
    EXPECT_EQ(results[0].trials, 60);
    EXPECT_EQ(results[0].none, 0);
    EXPECT_EQ(results[0].found + results[0].other, 60);
}

TEST_F(EvaluationTest, SameSeedSameCountsWhateverTheThreads) {
    Evaluator e;
    e.Build(List({10, 11, 12, 13, 90}));
    auto counts = [](const std::vector<LevelResult>& rs) {
        std::vector<int64_t> c;
        for (const auto& r : rs) c.insert(c.end(), {r.trials, r.found, r.other, r.none});
        return c;
    };
    const auto a = e.Run({0, 100, 10}, 5, 77, 1);
    const auto b = e.Run({0, 100, 10}, 5, 77, 2);
    const auto c = e.Run({0, 100, 10}, 5, 77, 3, [](size_t, size_t) {});
    EXPECT_EQ(counts(a), counts(b));
    EXPECT_EQ(counts(a), counts(c));
    EXPECT_NE(TrialSeed(77, 0, 0, 0), TrialSeed(78, 0, 0, 0));
    EXPECT_NE(TrialSeed(77, 0, 0, 0), TrialSeed(77, 0, 0, 1));
}

TEST_F(EvaluationTest, StoppedRunCountsOnlyFinishedPictures) {
    Evaluator e;
    e.Build(List({10, 80}));
    const std::atomic<bool> stop{true};
    const auto results = e.Run({0, 50, 10}, 3, 1, 2, {}, &stop);
    for (const auto& r : results) EXPECT_EQ(r.trials, 0);
    EXPECT_EQ(FormatTable(results), "noise %   trials    found    other     none  found %\n");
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
    const std::vector<LevelResult> results = {{0, 4, 4, 0, 0}, {50, 4, 1, 2, 1}, {100, 0, 0, 0, 0}};
    EXPECT_EQ(FormatTable(results),
              "noise %   trials    found    other     none  found %\n"
              "      0        4        4        0        0    100.0\n"
              "     50        4        1        2        1     25.0\n");
    EXPECT_EQ(FormatCsv(results),
              "noise_percent,trials,found,other,none,found_rate,other_rate,none_rate\n"
              "0,4,4,0,0,1.0000,0.0000,0.0000\n"
              "50,4,1,2,1,0.2500,0.5000,0.2500\n");
}

}  // namespace
