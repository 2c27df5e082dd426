// The counts with AVX2, 32 elements at a time. This file alone is compiled for AVX2; its code
// runs only where AvailableKernels found the processor able to.
#include "MatchKernels.h"

#include <immintrin.h>

namespace {

// No std::min here: an inline template instantiated in this file could be shared with code
// that runs on processors without AVX2.
size_t Smaller(size_t a, size_t b) { return a < b ? a : b; }

uint64_t SumLanes64(__m256i x) {
    return static_cast<uint64_t>(_mm256_extract_epi64(x, 0)) + static_cast<uint64_t>(_mm256_extract_epi64(x, 1)) +
           static_cast<uint64_t>(_mm256_extract_epi64(x, 2)) + static_cast<uint64_t>(_mm256_extract_epi64(x, 3));
}

// As the SSE2 count: equal lanes are -1 and are subtracted, at most 255 times between sums.
template <bool Masked>
int32_t CountBytes(const uint8_t* row, const uint8_t* query, const uint8_t* mask, size_t n) {
    uint64_t total = 0;
    size_t v = 0;
    const __m256i zero = _mm256_setzero_si256();
    while (n - v >= 32) {
        const size_t rounds = Smaller((n - v) / 32, 255);
        __m256i lanes = zero;
        for (size_t r = 0; r < rounds; ++r, v += 32) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + v));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(query + v));
            __m256i equal = _mm256_cmpeq_epi8(a, b);
            if constexpr (Masked) {
                equal = _mm256_and_si256(equal, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask + v)));
            }
            lanes = _mm256_sub_epi8(lanes, equal);
        }
        total += SumLanes64(_mm256_sad_epu8(lanes, zero));
    }
    for (; v < n; ++v) total += row[v] == query[v] && (!Masked || mask[v] != 0);
    return static_cast<int32_t>(total);
}

int32_t CountBytesAvx2(const uint8_t* row, const uint8_t* query, size_t n) {
    return CountBytes<false>(row, query, nullptr, n);
}

int32_t CountBytesMaskedAvx2(const uint8_t* row, const uint8_t* query, const uint8_t* mask, size_t n) {
    return CountBytes<true>(row, query, mask, n);
}

int32_t CountIntsAvx2(const int32_t* a, const int32_t* b, size_t n) {
    __m256i lanes = _mm256_setzero_si256();
    size_t v = 0;
    for (; n - v >= 8; v += 8) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + v));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + v));
        lanes = _mm256_sub_epi32(lanes, _mm256_cmpeq_epi32(x, y));
    }
    alignas(32) uint32_t part[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(part), lanes);
    uint32_t total = 0;
    for (uint32_t p : part) total += p;
    for (; v < n; ++v) total += a[v] == b[v];
    return static_cast<int32_t>(total);
}

}  // namespace

const MatchKernels kAvx2Kernels{"avx2", CountBytesAvx2, CountBytesMaskedAvx2, CountIntsAvx2};
