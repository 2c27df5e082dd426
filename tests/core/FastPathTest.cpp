// The pieces of the fast search: byte copies of the store, the byte count, the split over cores.
#include "ByteRows.h"
#include "MatchCount.h"
#include "Parallel.h"

#include "Vectors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <random>
#include <vector>

TEST(ByteRows, KeepsRowsAcrossBlocksWhileEveryValueFits) {
    // Rows of 300000 bytes: three to a block, so seven rows fill three blocks.
    const int32_t n = 300000;
    ByteRows rows;
    rows.Reset(n);
    std::vector<int32_t> values(n);
    for (int32_t k = 0; k < 7; ++k) {
        for (int32_t v = 0; v < n; ++v) values[static_cast<size_t>(v)] = (v * 31 + k) % 256;
        rows.Append(values.data());
    }
    ASSERT_TRUE(rows.Valid());
    ASSERT_EQ(rows.Count(), 7);
    for (int32_t k = 0; k < 7; ++k) {
        const uint8_t* row = rows.Row(k);
        for (int32_t v : {0, 1, 255, n - 1}) EXPECT_EQ(row[v], (v * 31 + k) % 256) << k << " " << v;
    }
}

TEST(ByteRows, AValueOutsideTheByteRangeDropsEveryRow) {
    for (int32_t bad : {256, -1, INT_MIN, INT_MAX}) {
        ByteRows rows;
        rows.Reset(3);
        const int32_t good[] = {0, 255, 7};
        rows.Append(good);
        const int32_t other[] = {1, bad, 2};
        rows.Append(other);
        EXPECT_FALSE(rows.Valid()) << bad;
        EXPECT_EQ(rows.Count(), 0) << bad;
        rows.Append(good);  // stays dropped until the store starts again
        EXPECT_EQ(rows.Count(), 0) << bad;
        rows.Reset(3);
        rows.Append(good);
        EXPECT_TRUE(rows.Valid());
        EXPECT_EQ(rows.Count(), 1);
    }
}

TEST(CountEqualBytes, AgreesWithAPlainCountAtEveryLength) {
    // Lengths around the vector width and around the 255 rounds after which lanes are summed.
    std::mt19937 rng(7);
    for (size_t n : {0, 1, 15, 16, 17, 33, 4079, 4080, 4081, 4096, 8161, 10201}) {
        std::vector<uint8_t> row(n), bytes(n), mask(n);
        for (size_t v = 0; v < n; ++v) {
            bytes[v] = static_cast<uint8_t>(rng() % 3);
            row[v] = static_cast<uint8_t>(rng() % 3);
            mask[v] = rng() % 5 == 0 ? 0 : 0xFF;
        }
        int32_t plain = 0;
        for (size_t v = 0; v < n; ++v) plain += row[v] == bytes[v] && mask[v] != 0;
        EXPECT_EQ(CountEqualBytes(row.data(), bytes.data(), mask.data(), n), plain) << n;
        // All equal and all open: every lane counts to its limit.
        std::vector<uint8_t> open(n, 0xFF);
        EXPECT_EQ(CountEqualBytes(row.data(), row.data(), open.data(), n), static_cast<int32_t>(n)) << n;
    }
}

TEST(MakeByteQuery, ClosesPositionsNoByteCanEqual) {
    const ByteQuery q = MakeByteQuery(Vec({0, 255, 256, -1, 7}), 7);
    EXPECT_EQ(q.bytes, (std::vector<uint8_t>{0, 255, 0, 0, 7, 0, 0}));
    EXPECT_EQ(q.mask, (std::vector<uint8_t>{0xFF, 0xFF, 0, 0, 0xFF, 0, 0}));
    EXPECT_EQ(MakeByteQuery(Vec({1, 2, 3}), 2).bytes.size(), 2u);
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
