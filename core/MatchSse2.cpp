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
    // Unsigned arithmetic is fine here because v never passes n. For n = 40 one block of 2 rounds
    // covers bytes 0..31, and the scalar loop takes bytes 32..39.
    while (n - v >= 16) {
        // The cap of 255 rounds keeps each 8-bit lane from wrapping. For n = 16*300 the first
        // block runs 255 rounds and the second runs 45.
        const size_t rounds = std::min<size_t>((n - v) / 16, 255);
        __m128i lanes = zero;
        for (size_t r = 0; r < rounds; ++r, v += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + v));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(query + v));
            __m128i equal = _mm_cmpeq_epi8(a, b);
            if constexpr (Masked) {
                // An equal lane survives only where the mask byte has its bits set. A mask byte of
                // 0xFF keeps the lane and 0 drops it.
                equal = _mm_and_si128(equal, _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + v)));
            }
            lanes = _mm_sub_epi8(lanes, equal);
        }
        // Summing absolute differences against zero adds the 8 byte counts of each half into that
        // half's 64-bit lane.
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        total += static_cast<uint64_t>(_mm_cvtsi128_si64(sums)) +
                 static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
    // The bytes left after the last whole block of 16, from 0 to 15 of them, are counted one by
    // one.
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
    // Four ints per step, and the 0..3 ints that remain go to the scalar loop below.
    for (; n - v >= 4; v += 4) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + v));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + v));
        lanes = _mm_sub_epi32(lanes, _mm_cmpeq_epi32(x, y));
    }
    // The array is 16-byte aligned because _mm_store_si128 needs an aligned target.
    alignas(16) uint32_t part[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(part), lanes);
    uint32_t total = part[0] + part[1] + part[2] + part[3];
    for (; v < n; ++v) total += a[v] == b[v];
    return static_cast<int32_t>(total);
}

// Loaded from kLastLanes + left (1..15): 0xFF in the last `left` lanes, 0 in the others.
alignas(32) const uint8_t kLastLanes[32] = {0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                            0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

__m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

uint64_t SumLanes64(__m128i x) {
    return static_cast<uint64_t>(_mm_cvtsi128_si64(x)) + static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(x, x)));
}

// 0xFF in each lane where the row's bytes equal the query's (and the mask lets them count).
template <bool Masked>
__m128i Equal(__m128i row, const uint8_t* query, const uint8_t* mask, size_t v) {
    const __m128i equal = _mm_cmpeq_epi8(row, Load(query + v));
    if constexpr (Masked) return _mm_and_si128(equal, Load(mask + v));
    return equal;
}

// One row against four queries, as the AVX2 way does it 16 bytes at a time.
template <bool Masked>
void CountFour(const uint8_t* row, const uint8_t* const* queries, const uint8_t* const* masks, size_t n,
               int32_t* out) {
    const uint8_t* q0 = queries[0];
    const uint8_t* q1 = queries[1];
    const uint8_t* q2 = queries[2];
    const uint8_t* q3 = queries[3];
    // Masks are only read when Masked, so the unmasked path accepts a null masks array.
    const uint8_t* m0 = Masked ? masks[0] : nullptr;
    const uint8_t* m1 = Masked ? masks[1] : nullptr;
    const uint8_t* m2 = Masked ? masks[2] : nullptr;
    const uint8_t* m3 = Masked ? masks[3] : nullptr;
    const __m128i zero = _mm_setzero_si128();
    __m128i s0 = zero, s1 = zero, s2 = zero, s3 = zero;
    size_t v = 0;
    while (n - v >= 16) {
        const size_t rounds = std::min<size_t>((n - v) / 16, 255);
        __m128i c0 = zero, c1 = zero, c2 = zero, c3 = zero;
        for (size_t r = 0; r < rounds; ++r, v += 16) {
            const __m128i a = Load(row + v);
            // One load of the row serves all four queries, so the row is read once instead of four
            // times.
            c0 = _mm_sub_epi8(c0, Equal<Masked>(a, q0, m0, v));
            c1 = _mm_sub_epi8(c1, Equal<Masked>(a, q1, m1, v));
            c2 = _mm_sub_epi8(c2, Equal<Masked>(a, q2, m2, v));
            c3 = _mm_sub_epi8(c3, Equal<Masked>(a, q3, m3, v));
        }
        // Each block's byte lanes are folded into 64-bit accumulators before the next block resets
        // them, which keeps the 255-round cap per block.
        s0 = _mm_add_epi64(s0, _mm_sad_epu8(c0, zero));
        s1 = _mm_add_epi64(s1, _mm_sad_epu8(c1, zero));
        s2 = _mm_add_epi64(s2, _mm_sad_epu8(c2, zero));
        s3 = _mm_add_epi64(s3, _mm_sad_epu8(c3, zero));
    }
    // The tail is covered by one overlapping load of the last 16 bytes. This needs n >= 16, so
    // that n - 16 is a valid start. Below 16 the loop never ran and the scalar loop counts
    // everything.
    if (v < n && n >= 16) {
        const size_t at = n - 16;
        // Here n - v is 1..15. For n = 40 and v = 32, the load starts at kLastLanes + 8, so lanes
        // 8..15 are 0xFF. Those lanes are bytes 32..39 of the load at 24, and bytes 24..31 are not
        // counted twice.
        const __m128i fresh = Load(kLastLanes + (n - v));
        const __m128i a = Load(row + at);
        // Subtracting from zero turns each kept 0xFF into 1 before the lanes are summed.
        s0 = _mm_add_epi64(s0, _mm_sad_epu8(_mm_sub_epi8(zero, _mm_and_si128(Equal<Masked>(a, q0, m0, at), fresh)), zero));
        s1 = _mm_add_epi64(s1, _mm_sad_epu8(_mm_sub_epi8(zero, _mm_and_si128(Equal<Masked>(a, q1, m1, at), fresh)), zero));
        s2 = _mm_add_epi64(s2, _mm_sad_epu8(_mm_sub_epi8(zero, _mm_and_si128(Equal<Masked>(a, q2, m2, at), fresh)), zero));
        s3 = _mm_add_epi64(s3, _mm_sad_epu8(_mm_sub_epi8(zero, _mm_and_si128(Equal<Masked>(a, q3, m3, at), fresh)), zero));
        // Setting v to n skips the scalar loop, whose only remaining use is inputs shorter than
        // 16.
        v = n;
    }
    uint64_t t0 = SumLanes64(s0), t1 = SumLanes64(s1), t2 = SumLanes64(s2), t3 = SumLanes64(s3);
    for (; v < n; ++v) {
        t0 += row[v] == q0[v] && (!Masked || m0[v] != 0);
        t1 += row[v] == q1[v] && (!Masked || m1[v] != 0);
        t2 += row[v] == q2[v] && (!Masked || m2[v] != 0);
        t3 += row[v] == q3[v] && (!Masked || m3[v] != 0);
    }
    // The counts are added to out rather than stored, so the caller must set out first.
    out[0] += static_cast<int32_t>(t0);
    out[1] += static_cast<int32_t>(t1);
    out[2] += static_cast<int32_t>(t2);
    out[3] += static_cast<int32_t>(t3);
}

void CountBytesManySse2(const uint8_t* row, const uint8_t* const* queries, const uint8_t* const* masks,
                        size_t count, size_t n, int32_t* out) {
    size_t i = 0;
    // Queries go four at a time while four remain. The 0..3 left over are counted one by one
    // below.
    for (; count - i >= 4; i += 4) {
        // A null masks array picks the unmasked count for every query.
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

const MatchKernels kSse2Kernels{"sse2", CountBytesSse2, CountBytesMaskedSse2, CountIntsSse2, CountBytesManySse2};
