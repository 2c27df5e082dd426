#pragma once

#include "TArray.h"

#include <cstdint>
#include <vector>

// An append-only list of vectors with a fixed capacity, emptied only as a whole.
// Slots refer to the callers' vectors (shared storage), they do not copy them.
class TArrayList {
public:
    static constexpr int32_t kCapacity = 100001;

    // All kCapacity slots exist from the start, so Add never allocates.
    TArrayList();

    // Appends `v` to slot Count(). An empty vector is ignored (the result is true). On a full
    // list nothing is stored and the result is false.
    bool Add(const TArray& v);
    // Makes `out` refer to the vector in slot `index`; an index outside 0 .. Count()-1 leaves
    // `out` as it was.
    void Get(int32_t index, TArray& out) const;
    // Releases every vector; Count() becomes 0.
    void Clear();

    int32_t Count() const { return count_; }
    // The vector in slot `index` without taking a reference (index must be below Count()).
    const TArray& At(int32_t index) const { return items_[static_cast<size_t>(index)]; }

private:
    std::vector<TArray> items_;
    int32_t count_ = 0;
};
