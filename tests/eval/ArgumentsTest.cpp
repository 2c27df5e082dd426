/*
 * Tests how the evaluation tool's command line becomes EvalArguments: the defaults left when only
 * a list file is given, every option read at once, the check of store sizes against the list's
 * length, and command lines that must be refused with a reason. Each test goes through Parse,
 * which puts the program's name before the arguments.
 */
#include "Arguments.h"

#include <gtest/gtest.h>

namespace {

// ParseEvalArguments takes a whole command line whose first entry is the program's name, so one is
// put in front; on refusal it returns false and the test reads the reason from error.
bool Parse(const QStringList& args, EvalArguments& out, QString& error) {
    return ParseEvalArguments(QStringList{"parcept-eval"} + args, out, error);
}

TEST(EvalArguments, Defaults) {
    EvalArguments a;
    QString error;
    ASSERT_TRUE(Parse({"list.lst"}, a, error)) << error.toStdString();
    EXPECT_EQ(a.listFile, "list.lst");
    EXPECT_EQ(a.levels.Levels().size(), 21u);
    EXPECT_EQ(a.trials, 10);
    EXPECT_FALSE(a.seed.has_value());
    EXPECT_TRUE(a.csvFile.isEmpty());
    EXPECT_TRUE(a.sizes.empty());
    EXPECT_EQ(a.batch, 0u);
    EXPECT_EQ(a.sample, 0u);
}

TEST(EvalArguments, AllOptions) {
    EvalArguments a;
    QString error;
    // The seed is the largest unsigned 64-bit value, so it must be read without overflow;
    // "10:30:10" gives 10, 20, 30, and the sizes may carry spaces after commas.
    ASSERT_TRUE(Parse({"--levels", "10:30:10", "-t", "3", "--seed", "18446744073709551615", "--threads", "2",
                       "--csv", "out.csv", "--plot", "out.SVG", "--sizes", "4000, 500,1000,500", "--batch", "64",
                       "--sample", "300", "l.lst"},
                      a, error))
        << error.toStdString();
    EXPECT_EQ(a.levels.Levels(), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(a.trials, 3);
    EXPECT_EQ(a.seed, 18446744073709551615ull);
    EXPECT_EQ(a.threads, 2);
    EXPECT_EQ(a.csvFile, "out.csv");
    EXPECT_EQ(a.plotFile, "out.SVG");
    // Sizes in any order and repeated are taken ascending, each once.
    EXPECT_EQ(a.sizes, (std::vector<size_t>{500, 1000, 4000}));
    EXPECT_EQ(a.batch, 64u);
    EXPECT_EQ(a.sample, 300u);
}

TEST(EvalArguments, SizesBeyondTheList) {
    // A size larger than the list is refused with both numbers in the message; a size equal to the
    // list's length passes, and so does an empty size list, even for an empty list.
    EXPECT_EQ(SizesBeyondList({500, 8000}, 5000), "Bad --sizes: the list holds 5000 pictures, fewer than 8000.");
    EXPECT_TRUE(SizesBeyondList({500, 5000}, 5000).isEmpty());
    EXPECT_TRUE(SizesBeyondList({}, 0).isEmpty());
}

TEST(EvalArguments, MistakesAreRefusedWithAReason) {
    const struct {
        QStringList args;
        const char* says;
    } cases[] = {
        {{}, "No list file given."},
        {{"a.lst", "b.lst"}, "Only one list file"},
        {{"--levels", "0:100", "a.lst"}, "Bad --levels"},
        {{"--levels", "50:10:5", "a.lst"}, "Bad --levels"},
        {{"--levels", "0:101:5", "a.lst"}, "Bad --levels"},
        {{"--levels", "0:100:0", "a.lst"}, "Bad --levels"},
        {{"--trials", "0", "a.lst"}, "Bad --trials"},
        {{"--trials", "ten", "a.lst"}, "Bad --trials"},
        {{"--seed", "-1", "a.lst"}, "Bad --seed"},
        {{"--threads", "x", "a.lst"}, "Bad --threads"},
        {{"--plot", "curve.jpg", "a.lst"}, "Bad --plot"},
        {{"--sizes", "", "a.lst"}, "Bad --sizes ''"},
        {{"--sizes", "0,500", "a.lst"}, "Bad --sizes"},
        {{"--sizes", "500,,1000", "a.lst"}, "Bad --sizes"},
        {{"--sizes", "500,1000,", "a.lst"}, "Bad --sizes"},
        {{"--sizes", "-500", "a.lst"}, "Bad --sizes"},
        {{"--sizes", "1e3", "a.lst"}, "Bad --sizes"},
        {{"--sizes", "100002", "a.lst"}, "from 1 to 100001"},
        {{"--batch", "0", "a.lst"}, "Bad --batch"},
        {{"--batch", "many", "a.lst"}, "Bad --batch"},
        {{"--sample", "0", "a.lst"}, "Bad --sample"},
        {{"--sample", "100002", "a.lst"}, "Bad --sample"},
        {{"--bogus", "a.lst"}, "Unknown option 'bogus'"},
        {{"--csv"}, "Missing value after '--csv'"},
    };
    // Each case must fail and its message must hold the expected text; 100002 is one past the
    // largest size or sample, and "--csv" as the last argument has no value to take.
    for (const auto& c : cases) {
        EvalArguments a;
        QString error;
        EXPECT_FALSE(Parse(c.args, a, error)) << c.args.join(' ').toStdString();
        EXPECT_TRUE(error.contains(c.says)) << error.toStdString();
    }
}

}  // namespace
