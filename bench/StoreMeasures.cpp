/*
 * Gives the benchmarks this process's memory figures and the floor of a store search. FloorSeconds
 * gathers the store's byte vectors into runs of adjacent memory, cuts the total bytes into one
 * share per thread at run boundaries, and has each thread count the bytes equal to 7 with the AVX2
 * loop when the processor has it and the SSE2 loop otherwise. It times the fastest of the repeats,
 * and the count lands in a volatile sink so that the work is not dropped.
 */
#include "StoreMeasures.h"

#include <immintrin.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace bench {

// Returns 0 both when the file cannot be opened and when no line names the field; strtol skips the
// spaces after the colon and stops at the "kB" unit.
long StatusKb(const char* field) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long kb = 0;
    const size_t len = std::strlen(field);
    while (std::fgets(line, sizeof line, f)) {
        // Demanding the colon right after the name keeps a field from matching a longer field that
        // starts with the same letters.
        if (std::strncmp(line, field, len) == 0 && line[len] == ':') {
            kb = std::strtol(line + len + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return kb;
}

size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    // uordblks counts the bytes handed out from the arenas, and hblkhd those in blocks mapped on
    // their own.
    return info.uordblks + info.hblkhd;
}

namespace {

// Keeps the counts from being optimised away.
volatile uint64_t g_sink = 0;

bool HasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// Equal bytes in p[0..n-1], two 32-byte loads a round; lanes are summed before they can wrap.
__attribute__((target("avx2"))) uint64_t CountEqualAvx2(const uint8_t* p, size_t n, uint8_t value) {
    // cmpeq sets an equal byte to 0xFF, which is -1, so subtracting it adds 1 to that byte's lane.
    const __m256i want = _mm256_set1_epi8(static_cast<char>(value));
    const __m256i zero = _mm256_setzero_si256();
    uint64_t total = 0;
    size_t i = 0;
    // i never passes n, so n - i cannot wrap, and the loop ends once fewer than 64 bytes are left.
    while (n - i >= 64) {
        __m256i a = zero, b = zero;
        // A byte lane holds at most 255, so each inner pass stops after 255 rounds and is summed
        // before the next one starts.
        for (int r = 0; r < 255 && n - i >= 64; ++r, i += 64) {
            a = _mm256_sub_epi8(a, _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)), want));
            b = _mm256_sub_epi8(b, _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32)), want));
        }
        // sad_epu8 against zero adds each group of 8 byte lanes into one 64-bit lane, four lanes
        // per register.
        const __m256i s = _mm256_add_epi64(_mm256_sad_epu8(a, zero), _mm256_sad_epu8(b, zero));
        total += static_cast<uint64_t>(_mm256_extract_epi64(s, 0) + _mm256_extract_epi64(s, 1) +
                                       _mm256_extract_epi64(s, 2) + _mm256_extract_epi64(s, 3));
    }
    // The last bytes, fewer than 64, are counted one at a time.
    for (; i < n; ++i) total += p[i] == value;
    return total;
}

// The same count with 16-byte halves, for processors without AVX2.
uint64_t CountEqualSse2(const uint8_t* p, size_t n, uint8_t value) {
    const __m128i want = _mm_set1_epi8(static_cast<char>(value));
    const __m128i zero = _mm_setzero_si128();
    uint64_t total = 0;
    size_t i = 0;
    while (n - i >= 32) {
        __m128i a = zero, b = zero;
        for (int r = 0; r < 255 && n - i >= 32; ++r, i += 32) {
            a = _mm_sub_epi8(a, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), want));
            b = _mm_sub_epi8(b, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16)), want));
        }
        const __m128i s = _mm_add_epi64(_mm_sad_epu8(a, zero), _mm_sad_epu8(b, zero));
        // The low 64-bit sum is read directly, and unpackhi moves the high one down so it can be
        // read the same way.
        total += static_cast<uint64_t>(_mm_cvtsi128_si64(s) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(s, s)));
    }
    for (; i < n; ++i) total += p[i] == value;
    return total;
}

struct Run {
    const uint8_t* start;
    size_t bytes;
};

// The store's byte vectors as runs of consecutive memory.
std::vector<Run> Runs(const TArrayList& list) {
    std::vector<Run> runs;
    for (int32_t k = 0; k < list.Count(); ++k) {
        const StoredVector& v = list.At(k);
        if (!v.IsBytes()) continue;
        const size_t n = static_cast<size_t>(v.Length());
        // A vector whose bytes begin where the previous run ends grows that run, so vectors laid
        // out back to back become one long run.
        if (!runs.empty() && runs.back().start + runs.back().bytes == v.Bytes()) {
            runs.back().bytes += n;
        } else {
            runs.push_back({v.Bytes(), n});
        }
    }
    return runs;
}

}  // namespace

const char* FloorInstructions() { return HasAvx2() ? "avx2" : "sse2"; }

double FloorSeconds(const TArrayList& list, int threads, int repeats) {
    const std::vector<Run> runs = Runs(list);
    const bool avx2 = HasAvx2();
    size_t total = 0;
    for (const Run& r : runs) total += r.bytes;
    // Thread t takes the runs from its share of the bytes on.
    std::vector<size_t> firstRun(static_cast<size_t>(threads) + 1, runs.size());
    {
        size_t seen = 0;
        int t = 1;
        firstRun[0] = 0;
        for (size_t i = 0; i < runs.size() && t < threads; ++i) {
            seen += runs[i].bytes;
            // After run i, every boundary whose share total * t / threads has been reached starts
            // at run i + 1. Example: four runs of 10 bytes and 2 threads give a share of 20,
            // reached after run 1, so thread 0 takes runs 0 and 1 and thread 1 takes runs 2 and 3.
            // A store that forms a single run goes wholly to thread 0.
            while (t < threads && seen >= total * static_cast<size_t>(t) / static_cast<size_t>(threads)) {
                firstRun[static_cast<size_t>(t++)] = i + 1;
            }
        }
    }
    std::vector<uint64_t> found(static_cast<size_t>(threads));
    // Each thread writes only its own slot of found, so the threads share nothing they write.
    auto slice = [&](int t) {
        uint64_t equal = 0;
        for (size_t i = firstRun[static_cast<size_t>(t)]; i < firstRun[static_cast<size_t>(t) + 1]; ++i) {
            equal += avx2 ? CountEqualAvx2(runs[i].start, runs[i].bytes, 7)
                          : CountEqualSse2(runs[i].start, runs[i].bytes, 7);
        }
        found[static_cast<size_t>(t)] = equal;
    };
    double best = 1e30;
    for (int r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> helpers;
        // The helper threads are started inside the timed span, and the calling thread counts
        // share 0 itself.
        for (int t = 1; t < threads; ++t) helpers.emplace_back(slice, t);
        slice(0);
        for (std::thread& h : helpers) h.join();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
        g_sink = found[0];
    }
    return best;
}

}  // namespace bench
