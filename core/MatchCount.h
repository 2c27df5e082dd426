#pragma once

#include "AraList.h"
#include "MatchKernels.h"
#include "TArray.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Counting the positions in which each stored picture equals the query.

// Every way this processor can run, the widest instructions first: AVX2 where the processor
// has it, SSE2 (which every x86-64 processor has), and plain C++ last.
const std::vector<const MatchKernels*>& AvailableKernels();
// The first of AvailableKernels, chosen once.
const MatchKernels& BestKernels();

// The query made ready for byte vectors: the first `readable` elements (at most n, and no more
// than the query has; positions past them count as not equal) as bytes, and, only when some of
// them lie outside 0..255, a mask of 0xFF where the byte stands for the query's value and 0
// where no stored byte can equal it.
struct ByteQuery {
    size_t readable = 0;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> mask;
};
ByteQuery MakeByteQuery(const TArray& query, int32_t n);

// matches[k]: the number of positions v < n in which stored vector k equals the query, for
// every vector of `list`, counted on as many cores as pay off. Either storage form of each
// vector gives the same count.
std::vector<int32_t> CountMatches(const TArrayList& list, const TArray& query, int32_t n,
                                  const MatchKernels& kernels);

// matches[i][k]: what CountMatches gives for queries[i] and vector k, for every query at once,
// in one pass over `list`: each stored vector is read from memory once for the whole batch and
// stays in cache while every query is compared with it.
std::vector<std::vector<int32_t>> CountMatchesBatch(const TArrayList& list, const std::vector<TArray>& queries,
                                                    int32_t n, const MatchKernels& kernels);
