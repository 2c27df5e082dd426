#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// A dynamic array of 32-bit signed integers in shared, reference-counted storage.
// Copying a handle shares the storage; element writes go to the shared storage.
// SetLength gives the handle a private copy first when the storage is shared.
class TArray {
public:
    TArray() = default;
    // A fresh vector of `length` zeros (empty for length <= 0).
    explicit TArray(int32_t length);

    int32_t Length() const { return data_ ? static_cast<int32_t>(data_->size()) : 0; }
    bool Empty() const { return Length() == 0; }

    // Keeps elements up to the new length and fills new ones with 0. A handle whose storage
    // is shared gets a private copy first, so other holders never see the change.
    // Throws OutOfMemoryError when the storage cannot be had.
    void SetLength(int32_t length);

    // Lets go of the storage: the handle becomes empty.
    void Release() { data_.reset(); }

    int32_t& operator[](int32_t i) { return (*data_)[static_cast<size_t>(i)]; }
    int32_t operator[](int32_t i) const { return (*data_)[static_cast<size_t>(i)]; }

    int32_t* Data() { return data_ ? data_->data() : nullptr; }
    const int32_t* Data() const { return data_ ? data_->data() : nullptr; }

    // True when both handles refer to the same storage (two empty handles share nothing).
    bool SharesWith(const TArray& other) const { return data_ && data_ == other.data_; }
    // Number of handles that refer to this storage (0 for an empty handle).
    long UseCount() const { return data_ ? data_.use_count() : 0; }

private:
    std::shared_ptr<std::vector<int32_t>> data_;
};
