#include "AraList.h"

#include "Vectors.h"

#include <gtest/gtest.h>

#include <climits>

TEST(TArrayList, EmptyVectorChangesNothing) {
    TArrayList list;
    EXPECT_TRUE(list.Add(TArray()));
    EXPECT_EQ(list.Count(), 0);
    const TArray v = Vec({1, 2});
    list.Add(v);
    TArray out;
    list.Get(0, out);
    EXPECT_TRUE(out.SharesWith(v));
}

TEST(TArrayList, AddSharesTheCallersStorage) {
    TArrayList list;
    TArray v = Vec({1, 2, 3});
    list.Add(v);
    EXPECT_EQ(v.UseCount(), 2);
    v[1] = 20;  // a write through the caller's handle is seen through the list
    TArray out;
    list.Get(0, out);
    EXPECT_EQ(Values(out), (std::vector<int32_t>{1, 20, 3}));
}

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

TEST(TArrayList, ClearReleasesEveryVectorAndStartsAgainAtSlotZero) {
    TArrayList list;
    list.Clear();  // on an empty list: nothing to do
    EXPECT_EQ(list.Count(), 0);
    const TArray a = Vec({1});
    const TArray b = Vec({2, 2, 2});  // lengths may differ side by side
    list.Add(a);
    list.Add(b);
    EXPECT_EQ(list.Count(), 2);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(a.UseCount(), 1);
    EXPECT_EQ(b.UseCount(), 1);
    list.Add(b);
    TArray out;
    list.Get(0, out);
    EXPECT_TRUE(out.SharesWith(b));
    list.Get(1, out);  // slot 1 is no longer filled
    EXPECT_TRUE(out.SharesWith(b));
}

TEST(TArrayList, FullListStoresNothingMore) {
    TArrayList list;
    const TArray held = Vec({1});
    for (int32_t i = 0; i < TArrayList::kCapacity; ++i) ASSERT_TRUE(list.Add(held));
    EXPECT_EQ(list.Count(), 100001);
    const TArray extra = Vec({2});
    EXPECT_FALSE(list.Add(extra));
    EXPECT_EQ(list.Count(), 100001);
    EXPECT_EQ(extra.UseCount(), 1);
    TArray out;
    list.Get(100000, out);
    EXPECT_TRUE(out.SharesWith(held));
}
