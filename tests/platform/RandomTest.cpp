// The random generator: reproducible from a seed, and Random(n) covers exactly 0 .. n-1.

#include "Random.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Each Next call moves the generator on, so the values come in draw order.
std::vector<uint64_t> Draws(RandomGenerator& generator, int count) {
    std::vector<uint64_t> values;
    for (int i = 0; i < count; ++i) values.push_back(generator.Next());
    return values;
}

TEST(Random, SameSeedGivesTheSameSequence) {
    RandomGenerator a(42), b(42), c(43);
    const std::vector<uint64_t> first = Draws(a, 100);
    EXPECT_EQ(first, Draws(b, 100));
    // Seeds 42 and 43 are expected to give different sequences.
    EXPECT_NE(first, Draws(c, 100));

    // The shared generator seeded the same way draws the same numbers.
    RandSeed(7);
    RandomGenerator own(7);
    // Matches only if nothing else draws from the shared generator between RandSeed and these
    // calls.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(Random(1000), own.Random(1000));
}

TEST(Random, StaysInRangeAndReachesEveryValue) {
    RandomGenerator generator(2024);
    for (int32_t n : {1, 2, 3, 7, 10, 256}) {
        SCOPED_TRACE(n);
        std::set<int32_t> seen;
        // 100 draws per possible value, for example 700 for n = 7; every value must turn up, and
        // the same generator runs on across each n.
        for (int i = 0; i < 100 * n; ++i) {
            const int32_t value = generator.Random(n);
            ASSERT_GE(value, 0);
            ASSERT_LT(value, n);
            seen.insert(value);
        }
        EXPECT_EQ(seen.size(), static_cast<size_t>(n));
    }
}

TEST(Random, NoRangeGivesZero) {
    RandomGenerator generator(1);
    EXPECT_EQ(generator.Random(0), 0);
    // A negative range gives 0, the same as an empty one.
    EXPECT_EQ(generator.Random(-5), 0);
    EXPECT_EQ(Random(0), 0);
}

}  // namespace
