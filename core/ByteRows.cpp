/*
 * Keeps byte copies of int32 rows in fixed-size blocks. Reset sets the row size and the number of
 * rows per block, Append narrows each vector into the next slot, and Row finds a slot by block and
 * offset. Append does nothing until Reset runs again after any failure.
 */
#include "ByteRows.h"

#include <algorithm>
#include <new>

void ByteRows::Reset(int32_t rowLength) {
    Drop();
    rowLength_ = std::max(rowLength, 0);
    // A row length of 0 is treated as 1 so the division cannot be by zero. For example, 3000 bytes
    // gives 349 rows per block and 1047000 bytes per block.
    const size_t row = static_cast<size_t>(std::max(rowLength_, 1));
    rowsPerBlock_ = std::max<size_t>(1, kBlockTarget / row);
    blockBytes_ = rowsPerBlock_ * row;
    valid_ = true;
}

void ByteRows::Append(const int32_t* values) {
    if (!valid_) return;
    const size_t n = static_cast<size_t>(rowLength_);
    if (!std::all_of(values, values + n, [](int32_t x) { return x >= 0 && x <= 255; })) {
        Drop();
        return;
    }
    // A block is allocated only when the slot wraps to 0: with 349 rows per block, row 349 opens
    // block 1.
    const size_t slot = static_cast<size_t>(count_) % rowsPerBlock_;
    try {
        if (slot == 0) blocks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(blockBytes_));
    } catch (const std::bad_alloc&) {
        // The int32 vectors stay the truth: without room for the copy the search reads them.
        Drop();
        return;
    }
    uint8_t* out = blocks_.back().get() + slot * n;
    std::transform(values, values + n, out, [](int32_t x) { return static_cast<uint8_t>(x); });
    ++count_;
}

// There is no bounds check: k must lie in 0..Count()-1.
const uint8_t* ByteRows::Row(int32_t k) const {
    const size_t i = static_cast<size_t>(k);
    return blocks_[i / rowsPerBlock_].get() + (i % rowsPerBlock_) * static_cast<size_t>(rowLength_);
}

void ByteRows::Drop() {
    blocks_.clear();
    blocks_.shrink_to_fit();
    count_ = 0;
    valid_ = false;
}
