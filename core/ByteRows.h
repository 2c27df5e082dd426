#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Compact copies of the stored picture vectors, one byte per element, for the fast search.
// Rows are kept only while every element of every stored vector fits 0..255; the first vector
// that does not (or a failed allocation) drops them all, and the search then reads the int32
// vectors instead. Rows live in blocks of about 1 MiB, so the store grows without moving what
// it holds and a search reads long runs of consecutive rows.
class ByteRows {
public:
    // Empties the store and makes it valid again for rows of `rowLength` bytes.
    void Reset(int32_t rowLength);

    // Appends a row made of values[0 .. rowLength-1]. Drops every row and stays invalid (until
    // the next Reset) when a value lies outside 0..255 or memory runs out.
    void Append(const int32_t* values);

    bool Valid() const { return valid_; }
    int32_t Count() const { return count_; }
    int32_t RowLength() const { return rowLength_; }
    // The bytes of row k (0 <= k < Count()).
    const uint8_t* Row(int32_t k) const;
    // Bytes allocated for rows, blocks not yet full included.
    size_t BytesHeld() const { return blocks_.size() * blockBytes_; }

private:
    void Drop();

    static constexpr size_t kBlockTarget = size_t{1} << 20;

    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
    size_t rowsPerBlock_ = 1;
    size_t blockBytes_ = 0;
    int32_t rowLength_ = 0;
    int32_t count_ = 0;
    bool valid_ = true;
};
