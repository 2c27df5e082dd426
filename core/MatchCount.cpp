/*
 * Chooses a counting kernel set once, turns queries into byte form, and fills each stored
 * picture's count of equal positions, split over threads. Detect lists AVX2 only when the
 * processor reports it, then SSE2 on any x86, and plain C++ always last, so the first entry is the
 * widest. CountMatches picks one of three kernels for each stored vector, depending on its storage
 * form and on whether the query needed a mask.
 */
#include "MatchCount.h"

#include "MatchKernels.h"
#include "Parallel.h"

#include <algorithm>

namespace {

int32_t CountBytesPlain(const uint8_t* row, const uint8_t* query, size_t n) {
    int32_t total = 0;
    for (size_t v = 0; v < n; ++v) total += row[v] == query[v];
    return total;
}

int32_t CountBytesMaskedPlain(const uint8_t* row, const uint8_t* query, const uint8_t* mask, size_t n) {
    int32_t total = 0;
    for (size_t v = 0; v < n; ++v) total += row[v] == query[v] && mask[v] != 0;
    return total;
}

int32_t CountIntsPlain(const int32_t* a, const int32_t* b, size_t n) {
    int32_t total = 0;
    for (size_t v = 0; v < n; ++v) total += a[v] == b[v];
    return total;
}

// Adds to out[i] rather than assigning, so callers must zero out first or accumulate on purpose.
void CountBytesManyPlain(const uint8_t* row, const uint8_t* const* queries, const uint8_t* const* masks,
                         size_t count, size_t n, int32_t* out) {
    for (size_t i = 0; i < count; ++i) {
        out[i] += masks ? CountBytesMaskedPlain(row, queries[i], masks[i], n) : CountBytesPlain(row, queries[i], n);
    }
}

constexpr MatchKernels kPlain{"plain", CountBytesPlain, CountBytesMaskedPlain, CountIntsPlain, CountBytesManyPlain};

std::vector<const MatchKernels*> Detect() {
    std::vector<const MatchKernels*> ways;
#if defined(__x86_64__) || defined(__i386__)
    // Readies the processor data before __builtin_cpu_supports reads it.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) ways.push_back(&kAvx2Kernels);
    ways.push_back(&kSse2Kernels);
#endif
    ways.push_back(&kPlain);
    return ways;
}

}  // namespace

const std::vector<const MatchKernels*>& AvailableKernels() {
    // The function-local static runs Detect once, even under concurrent first calls.
    static const std::vector<const MatchKernels*> ways = Detect();
    return ways;
}

// front() is never empty, because Detect always appends the plain kernels.
const MatchKernels& BestKernels() { return *AvailableKernels().front(); }

ByteQuery MakeByteQuery(const TArray& query, int32_t n) {
    ByteQuery q;
    // n and the query length are both clamped. For example, n 100 and length 80 give readable 80,
    // so positions 80..99 count as unequal, and a negative n gives 0.
    const int32_t readable = std::max(0, std::min(n, query.Length()));
    q.readable = static_cast<size_t>(readable);
    q.bytes.resize(q.readable);
    bool outside = false;
    for (int32_t v = 0; v < readable; ++v) {
        const int32_t x = query[v];
        outside |= x < 0 || x > 255;
        // An out-of-range value is truncated (300 becomes 44). The mask built below stops it from
        // matching a stored 44.
        q.bytes[static_cast<size_t>(v)] = static_cast<uint8_t>(x);
    }
    // The second pass runs only when some value was outside 0..255, so most queries have an empty
    // mask and use the unmasked kernel.
    if (outside) {
        q.mask.resize(q.readable);
        for (int32_t v = 0; v < readable; ++v) {
            const int32_t x = query[v];
            q.mask[static_cast<size_t>(v)] = x >= 0 && x <= 255 ? 0xFF : 0;
        }
    }
    return q;
}

std::vector<int32_t> CountMatches(const TArrayList& list, const TArray& query, int32_t n,
                                  const MatchKernels& kernels) {
    const int32_t count = list.Count();
    std::vector<int32_t> matches(static_cast<size_t>(count));
    if (count == 0) return matches;
    // The byte form of the query is made only when some stored vector is of bytes.
    bool anyBytes = list.AllBytes();
    // The scan stops at the first byte vector. AllBytes skips it entirely when every vector is
    // bytes.
    for (int32_t k = 0; k < count && !anyBytes; ++k) anyBytes = list.At(k).IsBytes();
    const ByteQuery q = anyBytes ? MakeByteQuery(query, n) : ByteQuery{};
    // This is the same clamp MakeByteQuery applies. It is computed here too because int vectors
    // use it even when no byte form was made.
    const size_t readable = static_cast<size_t>(std::max(0, std::min(n, query.Length())));
    int32_t* out = matches.data();
    // Each count lands in a slot of its own and is an integer: how the pictures are split over
    // threads cannot change it.
    ParallelFor(count, std::max(n, 1), [&](int32_t begin, int32_t end) {
        for (int32_t k = begin; k < end; ++k) {
            const StoredVector& v = list.At(k);
            // Only positions within both the query's readable part and this vector's own length
            // are compared.
            const size_t length = std::min(readable, static_cast<size_t>(v.Length()));
            // Int vectors are compared with the raw query values, so no mask is needed there.
            if (!v.IsBytes()) {
                out[k] = kernels.countInts(v.Ints(), query.Data(), length);
            } else if (q.mask.empty()) {
                out[k] = kernels.countBytes(v.Bytes(), q.bytes.data(), length);
            } else {
                out[k] = kernels.countBytesMasked(v.Bytes(), q.bytes.data(), q.mask.data(), length);
            }
        }
    });
    return matches;
}
