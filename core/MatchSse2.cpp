// The counts with SSE2, 16 elements at a time.
#include "MatchKernels.h"

#include <emmintrin.h>

#include <algorithm>

namespace {

// An equal lane is 0xFF, that is -1: subtracting it adds 1. Each 8-bit lane counts at most 255
// times before the lanes are summed and restarted.
template <bool Masked>
int32_t CountBytes(const uint8_t* row, const uint8_t* query, const uint8_t* mask, size_t n) {
    uint64_t total = 0;
    size_t v = 0;
    const __m128i zero = _mm_setzero_si128();
    while (n - v >= 16) {
        const size_t rounds = std::min<size_t>((n - v) / 16, 255);
        __m128i lanes = zero;
        for (size_t r = 0; r < rounds; ++r, v += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + v));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(query + v));
            __m128i equal = _mm_cmpeq_epi8(a, b);
            if constexpr (Masked) {
                equal = _mm_and_si128(equal, _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + v)));
            }
            lanes = _mm_sub_epi8(lanes, equal);
        }
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        total += static_cast<uint64_t>(_mm_cvtsi128_si64(sums)) +
                 static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
    for (; v < n; ++v) total += row[v] == query[v] && (!Masked || mask[v] != 0);
    return static_cast<int32_t>(total);
}

int32_t CountBytesSse2(const uint8_t* row, const uint8_t* query, size_t n) {
    return CountBytes<false>(row, query, nullptr, n);
}

int32_t CountBytesMaskedSse2(const uint8_t* row, const uint8_t* query, const uint8_t* mask, size_t n) {
    return CountBytes<true>(row, query, mask, n);
}

int32_t CountIntsSse2(const int32_t* a, const int32_t* b, size_t n) {
    // 32-bit lanes count up to 2^31 each: more than any vector holds.
    __m128i lanes = _mm_setzero_si128();
    size_t v = 0;
    for (; n - v >= 4; v += 4) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + v));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + v));
        lanes = _mm_sub_epi32(lanes, _mm_cmpeq_epi32(x, y));
    }
    alignas(16) uint32_t part[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(part), lanes);
    uint32_t total = part[0] + part[1] + part[2] + part[3];
    for (; v < n; ++v) total += a[v] == b[v];
    return static_cast<int32_t>(total);
}

}  // namespace

const MatchKernels kSse2Kernels{"sse2", CountBytesSse2, CountBytesMaskedSse2, CountIntsSse2};
