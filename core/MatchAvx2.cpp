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

// Loaded from kLastLanes + left (1..31): 0xFF in the last `left` lanes, 0 in the others.
alignas(64) const uint8_t kLastLanes[64] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

__m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// 0xFF in each lane where the row's bytes equal the query's (and the mask lets them count).
template <bool Masked>
__m256i Equal(__m256i row, const uint8_t* query, const uint8_t* mask, size_t v) {
    const __m256i equal = _mm256_cmpeq_epi8(row, Load(query + v));
    if constexpr (Masked) return _mm256_and_si256(equal, Load(mask + v));
    return equal;
}

// One row against four queries: each 32 bytes of the row are loaded once and compared with the
// four queries' bytes in turn. A row of fewer than 32 bytes is counted byte by byte; a longer
// one ends with the 32 bytes that end it, of which only the lanes not yet counted count.
template <bool Masked>
void CountFour(const uint8_t* row, const uint8_t* const* queries, const uint8_t* const* masks, size_t n,
               int32_t* out) {
    const uint8_t* q0 = queries[0];
    const uint8_t* q1 = queries[1];
    const uint8_t* q2 = queries[2];
    const uint8_t* q3 = queries[3];
    const uint8_t* m0 = Masked ? masks[0] : nullptr;
    const uint8_t* m1 = Masked ? masks[1] : nullptr;
    const uint8_t* m2 = Masked ? masks[2] : nullptr;
    const uint8_t* m3 = Masked ? masks[3] : nullptr;
    const __m256i zero = _mm256_setzero_si256();
    __m256i s0 = zero, s1 = zero, s2 = zero, s3 = zero;
    size_t v = 0;
    while (n - v >= 32) {
        const size_t rounds = Smaller((n - v) / 32, 255);
        __m256i c0 = zero, c1 = zero, c2 = zero, c3 = zero;
        for (size_t r = 0; r < rounds; ++r, v += 32) {
            const __m256i a = Load(row + v);
            c0 = _mm256_sub_epi8(c0, Equal<Masked>(a, q0, m0, v));
            c1 = _mm256_sub_epi8(c1, Equal<Masked>(a, q1, m1, v));
            c2 = _mm256_sub_epi8(c2, Equal<Masked>(a, q2, m2, v));
            c3 = _mm256_sub_epi8(c3, Equal<Masked>(a, q3, m3, v));
        }
        s0 = _mm256_add_epi64(s0, _mm256_sad_epu8(c0, zero));
        s1 = _mm256_add_epi64(s1, _mm256_sad_epu8(c1, zero));
        s2 = _mm256_add_epi64(s2, _mm256_sad_epu8(c2, zero));
        s3 = _mm256_add_epi64(s3, _mm256_sad_epu8(c3, zero));
    }
    if (v < n && n >= 32) {
        const size_t at = n - 32;
        const __m256i fresh = Load(kLastLanes + (n - v));
        const __m256i a = Load(row + at);
        // An equal lane of the fresh ones is 0xFF; 0 - 0xFF is 1 in that lane.
        s0 = _mm256_add_epi64(s0, _mm256_sad_epu8(_mm256_sub_epi8(zero, _mm256_and_si256(Equal<Masked>(a, q0, m0, at), fresh)), zero));
        s1 = _mm256_add_epi64(s1, _mm256_sad_epu8(_mm256_sub_epi8(zero, _mm256_and_si256(Equal<Masked>(a, q1, m1, at), fresh)), zero));
        s2 = _mm256_add_epi64(s2, _mm256_sad_epu8(_mm256_sub_epi8(zero, _mm256_and_si256(Equal<Masked>(a, q2, m2, at), fresh)), zero));
        s3 = _mm256_add_epi64(s3, _mm256_sad_epu8(_mm256_sub_epi8(zero, _mm256_and_si256(Equal<Masked>(a, q3, m3, at), fresh)), zero));
        v = n;
    }
    uint64_t t0 = SumLanes64(s0), t1 = SumLanes64(s1), t2 = SumLanes64(s2), t3 = SumLanes64(s3);
    for (; v < n; ++v) {
        t0 += row[v] == q0[v] && (!Masked || m0[v] != 0);
        t1 += row[v] == q1[v] && (!Masked || m1[v] != 0);
        t2 += row[v] == q2[v] && (!Masked || m2[v] != 0);
        t3 += row[v] == q3[v] && (!Masked || m3[v] != 0);
    }
    out[0] += static_cast<int32_t>(t0);
    out[1] += static_cast<int32_t>(t1);
    out[2] += static_cast<int32_t>(t2);
    out[3] += static_cast<int32_t>(t3);
}

void CountBytesManyAvx2(const uint8_t* row, const uint8_t* const* queries, const uint8_t* const* masks,
                        size_t count, size_t n, int32_t* out) {
    size_t i = 0;
    for (; count - i >= 4; i += 4) {
        if (masks) {
            CountFour<true>(row, queries + i, masks + i, n, out + i);
        } else {
            CountFour<false>(row, queries + i, nullptr, n, out + i);
        }
    }
    for (; i < count; ++i) {
        out[i] += masks ? CountBytes<true>(row, queries[i], masks[i], n) : CountBytes<false>(row, queries[i], nullptr, n);
    }
}

}  // namespace

const MatchKernels kAvx2Kernels{"avx2", CountBytesAvx2, CountBytesMaskedAvx2, CountIntsAvx2, CountBytesManyAvx2};
