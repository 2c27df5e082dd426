#pragma once

#include "TArray.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// One stored vector, read only: its elements are kept as bytes when every one fits 0..255,
// as 32-bit integers otherwise. Valid until the list that gave it is cleared or destroyed.
class StoredVector {
public:
    StoredVector() = default;
    StoredVector(const uint8_t* bytes, int32_t length) : data_(bytes), length_(length), bytes_(true) {}
    StoredVector(const int32_t* ints, int32_t length) : data_(ints), length_(length), bytes_(false) {}

    int32_t Length() const { return length_; }
    bool IsBytes() const { return bytes_; }
    // The elements in their stored form: Bytes() for a byte vector, Ints() for the other.
    const uint8_t* Bytes() const { return bytes_ ? static_cast<const uint8_t*>(data_) : nullptr; }
    const int32_t* Ints() const { return bytes_ ? nullptr : static_cast<const int32_t*>(data_); }
    int32_t operator[](int32_t i) const {
        return bytes_ ? static_cast<const uint8_t*>(data_)[i] : static_cast<const int32_t*>(data_)[i];
    }

private:
    const void* data_ = nullptr;
    int32_t length_ = 0;
    bool bytes_ = false;
};

// An append-only list of vectors with a fixed capacity, emptied only as a whole. The list keeps
// its own copy of every vector, one byte an element when all its elements fit 0..255, and
// nobody else can write into it: what Add was given and what Get gives out are separate
// vectors.
class TArrayList {
public:
    static constexpr int32_t kCapacity = 100001;

    TArrayList();
    ~TArrayList();
    TArrayList(const TArrayList&) = delete;
    TArrayList& operator=(const TArrayList&) = delete;

    // Appends a copy of `v` at slot Count(). An empty vector is ignored (the result is true).
    // On a full list nothing is stored and the result is false. Throws OutOfMemoryError when
    // the copy cannot be had.
    bool Add(const TArray& v);
    // Appends a vector of `length` byte elements, all 0 at first, after `write` has set them in
    // their place in the store: the one moment the list's own storage is open to writing.
    // Refuses like Add (`write` is then not called); a length of 0 or less stores nothing.
    bool AddBytes(int32_t length, const std::function<void(uint8_t* place)>& write);
    // Announces `vectors` byte vectors of `length` elements to come, so that the storage made
    // for them is as large as they need and no larger. Only a hint: any vector may follow.
    void Reserve(int32_t vectors, int32_t length);
    // Makes `out` a fresh vector with the elements of slot `index`; an index outside
    // 0 .. Count()-1 leaves `out` as it was.
    void Get(int32_t index, TArray& out) const;
    // Releases every vector; Count() becomes 0.
    void Clear();

    int32_t Count() const { return static_cast<int32_t>(slots_.size()); }
    // The vector in slot `index` (index must be below Count()).
    const StoredVector& At(int32_t index) const { return slots_[static_cast<size_t>(index)]; }
    // Whether every stored vector is a byte vector.
    bool AllBytes() const { return intVectors_ == 0; }
    // Bytes allocated for the vectors and their slots, room not yet used included.
    uint64_t BytesHeld() const;

private:
    // Room for `bytes` bytes aligned to `align` at the end of the storage.
    uint8_t* Room(size_t bytes, size_t align);

    struct Block {
        uint8_t* data = nullptr;
        size_t size = 0;
        bool zeroed = false;  // every byte not yet handed out is 0
    };
    std::vector<Block> blocks_;
    size_t used_ = 0;  // bytes used in the last block
    uint64_t blockBytes_ = 0;
    uint64_t planned_ = 0;  // bytes announced by Reserve and not yet given a block
    std::vector<StoredVector> slots_;
    int32_t intVectors_ = 0;
};
