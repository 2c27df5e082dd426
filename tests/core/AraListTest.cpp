/*
 * Tests of TArrayList: each added vector is kept as bytes when every element lies in 0..255 and as
 * ints otherwise, and can be read back through At or copied out through Get. The vector Get fills
 * is held by the caller alone, and an index Get refuses leaves its output untouched. Clear empties
 * the list and starts again at slot 0. Stored vectors keep their addresses as the list grows, and
 * a full list of kCapacity vectors refuses more.
 */
#include "AraList.h"

#include "Vectors.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Reads slot `index` through Get into a fresh TArray, so a refused index yields an empty vector.
std::vector<int32_t> Got(const TArrayList& list, int32_t index) {
    TArray out;
    list.Get(index, out);
    return Values(out);
}

}  // namespace

// An empty TArray and a zero-length AddBytes both report success but fill no slot, and the
// callback must not run, so the next Add still lands in slot 0.
TEST(TArrayList, EmptyVectorChangesNothing) {
    TArrayList list;
    EXPECT_TRUE(list.Add(TArray()));
    EXPECT_TRUE(list.AddBytes(0, [](uint8_t*) { FAIL() << "nothing to write"; }));
    EXPECT_EQ(list.Count(), 0);
    list.Add(Vec({1, 2}));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(Got(list, 0), (std::vector<int32_t>{1, 2}));
}

// 255 is the largest value kept as bytes; 256 or any negative value turns the vector to ints.
// AllBytes is false while any int vector is stored and true again after Clear.
TEST(TArrayList, KeepsBytesWhenEveryElementFitsAndIntsOtherwise) {
    struct Case {
        std::vector<int32_t> values;
        bool bytes;
    };
    const Case cases[] = {
        {{0, 255, 7}, true},
        {{0, 256, 7}, false},
        {{-1}, false},
        {{INT_MIN, INT_MAX, 0}, false},
        {{255}, true},
    };
    TArrayList list;
    for (const Case& c : cases) {
        TArray v(static_cast<int32_t>(c.values.size()));
        for (size_t i = 0; i < c.values.size(); ++i) v[static_cast<int32_t>(i)] = c.values[i];
        list.Add(v);
    }
    EXPECT_FALSE(list.AllBytes());
    for (int32_t k = 0; k < list.Count(); ++k) {
        const Case& c = cases[k];
        EXPECT_EQ(list.At(k).IsBytes(), c.bytes) << k;
        EXPECT_EQ(Values(list.At(k)), c.values) << k;
        EXPECT_EQ(Got(list, k), c.values) << k;  // Get gives exactly the stored values
    }
    list.Clear();
    list.Add(Vec({1, 2}));
    EXPECT_TRUE(list.AllBytes());
}

// Runs once for a byte vector and once for an int one (300). A UseCount of 1, and the writes to
// the given vector and to the handle leaving the stored values alone, show that the list's vector
// is neither of them.
TEST(TArrayList, NobodyOutsideCanWriteIntoAStoredVector) {
    for (const std::vector<int32_t>& values : {std::vector<int32_t>{1, 2, 3}, std::vector<int32_t>{1, 300, 3}}) {
        TArrayList list;
        TArray given(3);
        for (int32_t i = 0; i < 3; ++i) given[i] = values[static_cast<size_t>(i)];
        list.Add(given);
        given[1] = 20;  // the caller's vector is not the stored one
        TArray handle;
        list.Get(0, handle);
        EXPECT_EQ(handle.UseCount(), 1);
        handle[0] = 99;  // nor is the one Get gave out
        EXPECT_EQ(Got(list, 0), values);
        EXPECT_EQ(Values(list.At(0)), values);
    }
}

// The callback gets a zero-filled place of the given length. A null callback keeps the zeros.
TEST(TArrayList, AddBytesWritesInPlaceFromZeros) {
    TArrayList list;
    EXPECT_TRUE(list.AddBytes(4, [](uint8_t* place) {
        for (int i = 0; i < 4; ++i) EXPECT_EQ(place[i], 0) << i;
        place[1] = 200;
        place[3] = 7;
    }));
    EXPECT_TRUE(list.AddBytes(2, nullptr));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_TRUE(list.At(0).IsBytes());
    EXPECT_EQ(Got(list, 0), (std::vector<int32_t>{0, 200, 0, 7}));
    EXPECT_EQ(Got(list, 1), (std::vector<int32_t>{0, 0}));
}

// Covers -1, past the count, at and past the capacity, and the int extremes. A held output must
// still share with `before`.
TEST(TArrayList, GetOutsideTheFilledSlotsLeavesTheOutputAsItWas) {
    TArrayList list;
    list.Add(Vec({1}));
    list.Add(Vec({2}));
    const TArray before = Vec({7, 7});
    for (int32_t index : {-1, 2, 3, 100000, 100001, INT_MIN, INT_MAX}) {
        TArray empty;
        list.Get(index, empty);
        EXPECT_TRUE(empty.Empty()) << index;
        TArray held = before;
        list.Get(index, held);
        EXPECT_TRUE(held.SharesWith(before)) << index;
    }
}

// BytesHeld falls after Clear, and slot 1, filled before the Clear, is refused afterwards.
TEST(TArrayList, ClearReleasesEveryVectorAndStartsAgainAtSlotZero) {
    TArrayList list;
    list.Clear();  // on an empty list: nothing to do
    EXPECT_EQ(list.Count(), 0);
    list.Add(Vec({1}));
    list.Add(Vec({2, 2, 2}));  // lengths may differ side by side
    list.Add(Vec({-5, 2}));
    EXPECT_EQ(list.Count(), 3);
    const uint64_t held = list.BytesHeld();
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_LT(list.BytesHeld(), held);
    list.Add(Vec({3, 4}));
    EXPECT_EQ(Got(list, 0), (std::vector<int32_t>{3, 4}));
    TArray out = Vec({9});
    list.Get(1, out);  // slot 1 is no longer filled
    EXPECT_EQ(Values(out), (std::vector<int32_t>{9}));
}

// With k from 0 to 119, k % 7 == 3 picks 17 vectors whose negative last element keeps them in
// ints, and leaves 103 byte vectors. The limit below is 103 bytes plus 17 x 4 bytes per element,
// plus 20 MiB of slack.
TEST(TArrayList, VectorsStayPutAsTheStoreGrowsOverManyBlocks) {
    // 300000-byte vectors: many blocks, mixed with int vectors between them.
    const int32_t n = 300000;
    TArrayList list;
    std::vector<const void*> where;
    for (int32_t k = 0; k < 120; ++k) {
        TArray v(n);
        for (int32_t i = 0; i < n; i += 997) v[i] = (i + k) % 256;
        if (k % 7 == 3) v[n - 1] = -k;
        ASSERT_TRUE(list.Add(v));
        where.push_back(list.At(k).IsBytes() ? static_cast<const void*>(list.At(k).Bytes())
                                             : static_cast<const void*>(list.At(k).Ints()));
    }
    for (int32_t k = 0; k < 120; ++k) {
        const StoredVector& v = list.At(k);
        ASSERT_EQ(v.IsBytes(), k % 7 != 3) << k;
        EXPECT_EQ(v.IsBytes() ? static_cast<const void*>(v.Bytes()) : static_cast<const void*>(v.Ints()), where[k]);
        for (int32_t i = 0; i < n; i += 997) ASSERT_EQ(v[i], (i + k) % 256) << k << " " << i;
        EXPECT_EQ(v[n - 1], k % 7 == 3 ? -k : 0) << k;
    }
    // About one byte an element for byte vectors, four for the others.
    EXPECT_LT(list.BytesHeld(), uint64_t{n} * (103 + 4 * 17) + (uint64_t{20} << 20));
}

// 100001 vectors fill the list. Refused adds return false without running the callback, and the
// last slot keeps its value.
TEST(TArrayList, FullListStoresNothingMore) {
    TArrayList list;
    const TArray held = Vec({1});
    for (int32_t i = 0; i < TArrayList::kCapacity; ++i) ASSERT_TRUE(list.Add(held));
    EXPECT_EQ(list.Count(), 100001);
    EXPECT_FALSE(list.Add(Vec({2})));
    EXPECT_FALSE(list.AddBytes(1, [](uint8_t*) { FAIL() << "no room to write"; }));
    EXPECT_EQ(list.Count(), 100001);
    EXPECT_EQ(Got(list, 100000), (std::vector<int32_t>{1}));
}
