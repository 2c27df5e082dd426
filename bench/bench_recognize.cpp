// Speed of the classifier's search over stores of 100 to 100000 pictures of 101 x 101 byte
// values, next to the literal search and to one plain sequential read of as many bytes.
//
//   build-core-rel/bench/bench_recognize                         every size
//   build-core-rel/bench/bench_recognize --benchmark_filter=/1000$   one size
#include "PrecKelvf.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int32_t kN = 101 * 101;
constexpr int32_t kQ = 2000;
constexpr int32_t kNoisePercent = 10;
// The literal search rereads the whole store at every digit position; beyond this size it runs
// once per measurement only.
constexpr int32_t kLiteralRepeatLimit = 10000;

// A small, fast generator: the store of 100000 pictures needs a billion random bytes.
class XorShift {
public:
    uint64_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }

private:
    uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

// A kilobyte figure of this process from /proc/self/status (e.g. "VmHWM"), 0 if unknown.
long StatusKb(const char* field) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long kb = 0;
    const size_t len = std::strlen(field);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, field, len) == 0 && line[len] == ':') {
            kb = std::strtol(line + len + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return kb;
}

// Bytes of the heap in use (glibc), blocks of their own included.
size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// One store at a time: stores of the largest size take gigabytes.
struct Store {
    int32_t count = 0;
    std::unique_ptr<TPrecKelv> net;
    TArray query;
    int32_t queryIndex = 0;
    double bytesPerPicture = 0;
};

Store& TheStore() {
    static Store store;
    return store;
}

void DropStore() {
    Store& s = TheStore();
    s.net.reset();
    s.query.Release();
    s.count = 0;
}

// The store of `count` random pictures, and a query: one of them with some noise.
Store& StoreOf(int32_t count) {
    Store& s = TheStore();
    if (s.net && s.count == count) return s;
    DropStore();
    const size_t before = HeapInUse();
    s.net = std::make_unique<TPrecKelv>();
    s.net->SetParams(kN, kQ, -100);
    XorShift rng;
    TArray picture(kN);
    for (int32_t k = 0; k < count; ++k) {
        for (int32_t v = 0; v < kN; v += 8) {
            const uint64_t bits = rng.Next();
            for (int32_t b = 0; b < 8 && v + b < kN; ++b) {
                picture[v + b] = static_cast<int32_t>((bits >> (8 * b)) & 0xFF);
            }
        }
        s.net->AddImage(picture);
    }
    picture.Release();
    // The two lists' fixed slots count too: they weigh most in small stores.
    s.bytesPerPicture = static_cast<double>(HeapInUse() - before) / count;
    s.queryIndex = count / 2;
    s.net->Data().Get(s.queryIndex, s.query);
    s.query.SetLength(kN);  // a private copy to spoil
    for (int32_t i = 0; i < kN * kNoisePercent / 100; ++i) {
        s.query[static_cast<int32_t>(rng.Next() % kN)] = static_cast<int32_t>(rng.Next() & 0xFF);
    }
    s.count = count;
    s.net->Recognize(s.query);  // makes the codes, outside the measurement
    return s;
}

void Report(benchmark::State& state, const Store& s, int32_t found) {
    const int64_t elements = state.iterations() * int64_t{s.count} * kN;
    state.SetItemsProcessed(elements);
    state.SetBytesProcessed(elements);  // one byte per element
    state.counters["found"] = found == s.queryIndex;
    state.counters["code_len"] = s.net->CodeLen();
    state.counters["bytes_per_picture"] = s.bytesPerPicture;
    state.counters["peak_MB"] = static_cast<double>(StatusKb("VmHWM")) / 1024.0;
}

void BM_Recognize(benchmark::State& state) {
    Store& s = StoreOf(static_cast<int32_t>(state.range(0)));
    int32_t found = -1;
    for (auto _ : state) {
        found = s.net->Recognize(s.query);
        benchmark::DoNotOptimize(found);
    }
    Report(state, s, found);
}

void BM_RecognizeLiteral(benchmark::State& state) {
    Store& s = StoreOf(static_cast<int32_t>(state.range(0)));
    int32_t found = -1;
    for (auto _ : state) {
        found = s.net->RecognizeLiteral(s.query);
        benchmark::DoNotOptimize(found);
    }
    Report(state, s, found);
}

// The sum of `n` bytes, read once from the first to the last.
uint64_t SumBytes(const uint8_t* p, size_t n) {
    uint64_t total = 0;
    size_t i = 0;
#if defined(__SSE2__)
    __m128i acc = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        acc = _mm_add_epi64(acc, _mm_sad_epu8(bytes, _mm_setzero_si128()));
    }
    total = static_cast<uint64_t>(_mm_cvtsi128_si64(acc)) +
            static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(acc, acc)));
#endif
    for (; i < n; ++i) total += p[i];
    return total;
}

// One sequential read of count x N bytes on one core: the floor a search of the store can
// approach.
void BM_SequentialRead(benchmark::State& state) {
    DropStore();
    const size_t bytes = static_cast<size_t>(state.range(0)) * kN;
    std::vector<uint8_t> buffer(bytes);
    XorShift rng;
    for (size_t i = 0; i < bytes; i += 4096) buffer[i] = static_cast<uint8_t>(rng.Next());
    for (auto _ : state) benchmark::DoNotOptimize(SumBytes(buffer.data(), buffer.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

}  // namespace

int main(int argc, char** argv) {
    // Registered size by size, so that each store is built once for all that measure it.
    // Real time throughout: the search runs on more than one thread.
    for (int64_t count : {100, 1000, 10000, 100000}) {
        benchmark::RegisterBenchmark("Recognize", BM_Recognize)
            ->Arg(count)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        auto* literal = benchmark::RegisterBenchmark("RecognizeLiteral", BM_RecognizeLiteral)
                            ->Arg(count)
                            ->UseRealTime()
                            ->Unit(benchmark::kMillisecond);
        if (count > kLiteralRepeatLimit) literal->Iterations(1);
        benchmark::RegisterBenchmark("SequentialRead", BM_SequentialRead)
            ->Arg(count)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
