#pragma once

#include <cstddef>
#include <cstdint>

// One way of counting equal elements, written for one instruction set. Every way gives the
// same counts. (This header includes nothing of the library on purpose: the AVX2 source
// includes it and must emit no shared inline code that other sources could end up calling.)
struct MatchKernels {
    const char* name;
    // Number of v < n with row[v] == query[v].
    int32_t (*countBytes)(const uint8_t* row, const uint8_t* query, size_t n);
    // Number of v < n with row[v] == query[v] and mask[v] == 0xFF (mask bytes are 0 or 0xFF).
    int32_t (*countBytesMasked)(const uint8_t* row, const uint8_t* query, const uint8_t* mask, size_t n);
    // Number of v < n with a[v] == b[v].
    int32_t (*countInts)(const int32_t* a, const int32_t* b, size_t n);
    // One row against `count` queries at once, the row read once for all of them: adds to out[i]
    // the number of v < n with row[v] == queries[i][v] and, when `masks` is not null,
    // masks[i][v] == 0xFF (mask bytes are 0 or 0xFF).
    void (*countBytesMany)(const uint8_t* row, const uint8_t* const* queries, const uint8_t* const* masks,
                           size_t count, size_t n, int32_t* out);
};

// The ways for each instruction set, each in a source file compiled for it. Only
// AvailableKernels (MatchCount.h) hands them out, after asking the processor.
extern const MatchKernels kSse2Kernels;
extern const MatchKernels kAvx2Kernels;
