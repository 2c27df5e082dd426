// The plot: the three outcomes against the noise, and below them an enlarged panel of the
// outcomes that stay under 10% without being 0 everywhere.

#include "Plot.h"
#include "TempDir.h"

#include <QApplication>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The plot needs an application, drawn offscreen; each test makes its own and ends it.
class Plot : public ::testing::Test {
    struct Offscreen {
        Offscreen() {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    } offscreen_;
    int argc_ = 1;
    char name_[11] = "eval_tests";
    char* argv_[2] = {name_, nullptr};
    QApplication app_{argc_, argv_};
};

// Levels 0, 50 and 100 of 200 searches each: `other` and `none` of them at each level, the rest
// found, and the nearest picture right in 200 less half the misses.
std::vector<LevelResult> Results(std::vector<int64_t> other, std::vector<int64_t> none) {
    std::vector<LevelResult> results;
    for (size_t i = 0; i < 3; ++i)
        results.push_back({static_cast<int>(50 * i), 200, 200 - other[i] - none[i], other[i], none[i],
                           200 - (other[i] + none[i]) / 2});
    return results;
}

struct Case {
    const char* name;
    std::vector<LevelResult> results;
    int height;             // of the PNG: 560, or 880 with the enlarged panel
    const char* lowNote;    // the legend's note on a low series, or nothing
};

TEST_F(Plot, EnlargesTheOutcomesThatStayUnderTenPerCent) {
    const Case cases[] = {
        {"every outcome rises past 10% or stays at 0", Results({0, 30, 150}, {0, 0, 0}), 560, nullptr},
        {"none at 1 to 2%", Results({0, 30, 150}, {2, 4, 3}), 880, "found no listed picture (under 10% at every level, enlarged below)"},
        {"other just under 10%", Results({0, 19, 10}, {0, 0, 0}), 880, "found another listed picture (under 10% at every level, enlarged below)"},
        {"other reaches 10%", Results({0, 20, 10}, {0, 0, 0}), 560, nullptr},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString png = QString::fromStdString(dir.File("plot.png"));
        const QString svg = QString::fromStdString(dir.File("plot.svg"));
        ASSERT_TRUE(WritePlot(c.results, "title", png));
        ASSERT_TRUE(WritePlot(c.results, "title", svg));
        EXPECT_EQ(QImage(png).size(), QSize(900, c.height));
        QFile file(svg);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        EXPECT_EQ(text.contains("enlarged below"), c.lowNote != nullptr);
        if (c.lowNote) {
            EXPECT_TRUE(text.contains(c.lowNote));
        }
        EXPECT_TRUE(text.contains("the nearest picture is the chosen one"));
        // An outcome at 0 everywhere is said to be so, not enlarged.
        EXPECT_EQ(text.contains("(0% at every level)"), c.results[2].none == 0 && c.results[1].none == 0);
    }
}

TEST_F(Plot, RateAgainstStoredPictures) {
    // Two levels over three stores, given in the order the run makes them.
    const std::vector<SizeResult> sizes = {
        {500, 841, Results({0, 0, 150}, {0, 0, 0})},
        {1000, 841, Results({0, 10, 190}, {0, 0, 0})},
        {4000, 841, Results({80, 90, 199}, {0, 0, 0})},
    };
    TempDir dir;
    const QString png = QString::fromStdString(dir.File("sizes.png"));
    const QString svg = QString::fromStdString(dir.File("sizes.svg"));
    ASSERT_TRUE(WriteSizesPlot(sizes, "title", png));
    ASSERT_TRUE(WriteSizesPlot(sizes, "title", svg));
    EXPECT_EQ(QImage(png).width(), 900);
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // A legend entry per level and one per kind of line; each store's size on the axis.
    for (const char* label : {"0% noise", "50% noise", "100% noise", "the vote found the chosen picture",
                              "the nearest picture is the chosen one", ">500<", ">1000<", ">4000<", "Stored pictures"})
        EXPECT_TRUE(text.contains(label)) << label;
    EXPECT_FALSE(WriteSizesPlot(sizes, "title", QString::fromStdString(dir.File("no/such/folder/sizes.png"))));
}

TEST_F(Plot, FileThatCannotBeWrittenIsReported) {
    TempDir dir;
    const auto results = Results({0, 30, 150}, {0, 0, 0});
    EXPECT_FALSE(WritePlot(results, "title", QString::fromStdString(dir.File("no/such/folder/plot.png"))));
    EXPECT_FALSE(WritePlot(results, "title", QString::fromStdString(dir.File("no/such/folder/plot.svg"))));
}

}  // namespace
