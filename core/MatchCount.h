#pragma once

#include "TArray.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Counting the positions in which a stored picture equals the query.

// The query made ready for comparison with byte rows of n elements: at position v its byte and
// a mask of 0xFF where the query holds a value 0..255 there, mask 0 where no byte can equal it
// (a value outside 0..255, or v past the query's end).
struct ByteQuery {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> mask;
};
ByteQuery MakeByteQuery(const TArray& query, int32_t n);

// Number of v < n with row[v] == bytes[v] where mask[v] is set.
int32_t CountEqualBytes(const uint8_t* row, const uint8_t* bytes, const uint8_t* mask, size_t n);

// Number of v < n with a[v] == b[v].
int32_t CountEqualInts(const int32_t* a, const int32_t* b, size_t n);
