#include "MatchCount.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

ByteQuery MakeByteQuery(const TArray& query, int32_t n) {
    const size_t size = static_cast<size_t>(std::max(n, 0));
    ByteQuery q{std::vector<uint8_t>(size, 0), std::vector<uint8_t>(size, 0)};
    const int32_t readable = std::min(n, query.Length());
    for (int32_t v = 0; v < readable; ++v) {
        const int32_t x = query[v];
        if (x >= 0 && x <= 255) {
            q.bytes[static_cast<size_t>(v)] = static_cast<uint8_t>(x);
            q.mask[static_cast<size_t>(v)] = 0xFF;
        }
    }
    return q;
}

int32_t CountEqualBytes(const uint8_t* row, const uint8_t* bytes, const uint8_t* mask, size_t n) {
    uint64_t total = 0;
    size_t v = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    while (n - v >= 16) {
        // Each 8-bit lane counts at most 255 equal bytes before it is summed and restarted.
        const size_t rounds = std::min<size_t>((n - v) / 16, 255);
        __m128i lanes = zero;
        for (size_t r = 0; r < rounds; ++r, v += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + v));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + v));
            const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + v));
            // An equal lane is 0xFF, that is -1: subtracting it adds 1.
            lanes = _mm_sub_epi8(lanes, _mm_and_si128(_mm_cmpeq_epi8(a, b), m));
        }
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        total += static_cast<uint64_t>(_mm_cvtsi128_si64(sums)) +
                 static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; v < n; ++v) total += static_cast<uint64_t>(row[v] == bytes[v] && mask[v] != 0);
    return static_cast<int32_t>(total);
}

int32_t CountEqualInts(const int32_t* a, const int32_t* b, size_t n) {
    int32_t total = 0;
    for (size_t v = 0; v < n; ++v) total += a[v] == b[v];
    return total;
}
