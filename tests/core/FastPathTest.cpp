// The pieces of the fast search: the counts of every instruction set, the query in bytes, the
// stepwise scores without a table, the split over cores.
#include "MatchCount.h"
#include "Parallel.h"
#include "StepwiseScores.h"

#include "Vectors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <climits>
#include <cstring>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

TEST(MatchKernels, TheWidestComesFirstAndSse2IsAlwaysThere) {
    const auto& ways = AvailableKernels();
    ASSERT_FALSE(ways.empty());
    EXPECT_EQ(&BestKernels(), ways.front());
    std::vector<std::string> names;
    for (const MatchKernels* k : ways) names.push_back(k->name);
    EXPECT_EQ(names.back(), "plain");
#if defined(__x86_64__)
    EXPECT_NE(std::find(names.begin(), names.end(), "sse2"), names.end());
    if (__builtin_cpu_supports("avx2")) {
        EXPECT_EQ(names.front(), "avx2");
    }
#endif
}

TEST(MatchKernels, EveryWayAgreesWithAPlainCountAtEveryLength) {
    // Lengths around each vector width and around the 255 rounds after which lanes are summed.
    std::mt19937 rng(7);
    for (const MatchKernels* way : AvailableKernels()) {
        SCOPED_TRACE(way->name);
        for (size_t n : {0, 1, 3, 4, 15, 16, 17, 31, 32, 33, 4079, 4080, 4081, 8159, 8160, 8161, 10201}) {
            std::vector<uint8_t> row(n), query(n), mask(n);
            std::vector<int32_t> a(n), b(n);
            for (size_t v = 0; v < n; ++v) {
                query[v] = static_cast<uint8_t>(rng() % 3);
                row[v] = static_cast<uint8_t>(rng() % 3);
                mask[v] = rng() % 5 == 0 ? 0 : 0xFF;
                a[v] = static_cast<int32_t>(rng() % 3) - 1;
                b[v] = rng() % 2 == 0 ? a[v] : INT_MIN;
            }
            const std::vector<uint8_t> open(n, 0xFF);
            int32_t plain = 0, masked = 0, ints = 0, maskedSelf = 0;
            for (size_t v = 0; v < n; ++v) {
                plain += row[v] == query[v];
                masked += row[v] == query[v] && mask[v] != 0;
                maskedSelf += mask[v] != 0;
                ints += a[v] == b[v];
            }
            EXPECT_EQ(way->countBytes(row.data(), query.data(), n), plain) << n;
            EXPECT_EQ(way->countBytesMasked(row.data(), query.data(), mask.data(), n), masked) << n;
            EXPECT_EQ(way->countInts(a.data(), b.data(), n), ints) << n;
            // Five queries against one row: a group of four and one left over, with and without
            // masks, added to what the outputs held.
            const uint8_t* queries[] = {query.data(), row.data(), query.data(), row.data(), query.data()};
            const uint8_t* masks[] = {mask.data(), mask.data(), open.data(), open.data(), mask.data()};
            std::vector<int32_t> many(5, 1), manyMasked(5, 0);
            way->countBytesMany(row.data(), queries, nullptr, 5, n, many.data());
            way->countBytesMany(row.data(), queries, masks, 5, n, manyMasked.data());
            const int32_t all = static_cast<int32_t>(n);
            EXPECT_EQ(many, (std::vector<int32_t>{plain + 1, all + 1, plain + 1, all + 1, plain + 1})) << n;
            EXPECT_EQ(manyMasked, (std::vector<int32_t>{masked, maskedSelf, plain, all, masked})) << n;
            // All equal and all open: every lane counts to its limit.
            EXPECT_EQ(way->countBytes(row.data(), row.data(), n), static_cast<int32_t>(n)) << n;
            EXPECT_EQ(way->countBytesMasked(row.data(), row.data(), open.data(), n), static_cast<int32_t>(n)) << n;
            EXPECT_EQ(way->countInts(a.data(), a.data(), n), static_cast<int32_t>(n)) << n;
        }
    }
}

TEST(MakeByteQuery, MasksOnlyWhenSomeValueCannotBeAByte) {
    const ByteQuery q = MakeByteQuery(Vec({0, 255, 256, -1, 7}), 7);
    EXPECT_EQ(q.readable, 5u);
    EXPECT_EQ(q.bytes, (std::vector<uint8_t>{0, 255, 0, 255, 7}));
    EXPECT_EQ(q.mask, (std::vector<uint8_t>{0xFF, 0xFF, 0, 0, 0xFF}));
    const ByteQuery fits = MakeByteQuery(Vec({1, 2, 3, 300}), 3);
    EXPECT_EQ(fits.readable, 3u);
    EXPECT_TRUE(fits.mask.empty());  // 300 lies past N
    EXPECT_EQ(MakeByteQuery(TArray(), 4).readable, 0u);
}

TEST(StepwiseScores, EqualToAddingOneAtATime) {
    // Starts with fractions of every size, so that sums cross zero and powers of two with bits
    // to round; N = 1 starts at -0.
    struct Case {
        int32_t n, q, most;
    };
    const Case cases[] = {{6, 7, 6},          {10, 10, 10},      {1, 10, 3},        {2, 2000, 2},
                          {10201, 2000, 10201}, {66049, 3, 66049}, {1000003, 7, 1000003},
                          {INT_MAX, 2000, 300000}, {INT_MIN, 3, 5000}, {5, 1000000007, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " " + std::to_string(c.q));
        const StepwiseScores table(c.n, c.q, c.most);
        EXPECT_LT(table.Runs(), 80u);
        long double x = StepwiseScores::Initial(c.n, c.q);
        for (int32_t m = 0; m <= c.most; ++m) {
            const long double got = table(m);
            ASSERT_EQ(std::memcmp(&got, &x, 10), 0) << m << ": " << got << " instead of " << x;
            x = x + 1;
        }
    }
}

TEST(ParallelFor, CoversEveryIndexOnce) {
    struct Case {
        int32_t count;
        int64_t cost;
    };
    // Small work stays on one thread; large work is split.
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{7, 1}, Case{1, int64_t{1} << 40},
                         Case{5, int64_t{1} << 22}, Case{1001, int64_t{1} << 22}}) {
        std::vector<std::atomic<int>> seen(static_cast<size_t>(c.count));
        ParallelFor(c.count, c.cost, [&](int32_t begin, int32_t end) {
            for (int32_t k = begin; k < end; ++k) seen[static_cast<size_t>(k)]++;
        });
        for (int32_t k = 0; k < c.count; ++k) {
            ASSERT_EQ(seen[static_cast<size_t>(k)], 1) << c.count << " " << k;
        }
    }
}
