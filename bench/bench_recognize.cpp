// Speed and memory of the classifier's search over stores of 100 to 100000 pictures of
// 101 x 101 byte values, next to the literal search and to the floor: every stored byte read
// once and compared, on one and on two threads, with the widest vectors the processor has.
// And the memory a search takes besides the store, for one picture of 20,000,000 elements.
//
//   build/bench/bench_recognize                                  every size
//   build/bench/bench_recognize --benchmark_filter=/1000/        one size
//   build/bench/bench_recognize --benchmark_filter=SearchMemory  the search's own memory
#include "MatchCount.h"
#include "PrecKelvf.h"
#include "StoreMeasures.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

// Every allocation through operator new is counted, so that a benchmark can tell how much a
// search takes at its peak. (The store's blocks come from malloc and are not counted here.)
namespace {
std::atomic<int64_t> g_heapNow{0};
std::atomic<int64_t> g_heapPeak{0};

void* Counted(size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p) throw std::bad_alloc();
    const int64_t now = g_heapNow += static_cast<int64_t>(malloc_usable_size(p));
    int64_t peak = g_heapPeak.load();
    while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void Uncounted(void* p) {
    if (!p) return;
    g_heapNow -= static_cast<int64_t>(malloc_usable_size(p));
    std::free(p);
}
}  // namespace

void* operator new(size_t size) { return Counted(size); }
void* operator new[](size_t size) { return Counted(size); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, size_t) noexcept { Uncounted(p); }

namespace {

constexpr int32_t kN = 101 * 101;
constexpr int32_t kQ = 2000;
constexpr int32_t kNoisePercent = 10;
// The literal search rereads the whole store at every digit position; beyond this size it runs
// once per measurement only.
constexpr int32_t kLiteralRepeatLimit = 10000;

// One store at a time: stores of the largest size take gigabytes.
struct Store {
    int32_t count = 0;
    std::unique_ptr<TPrecKelv> net;
    TArray query;
    int32_t queryIndex = 0;
    double bytesPerPicture = 0;  // resident memory the store added, per picture
    double heldPerPicture = 0;   // bytes the store's two lists allocated, per picture
    double floorSeconds[3] = {0, 0, 0};  // the better of one and two threads; one; two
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
    const long before = bench::StatusKb("VmRSS");
    s.net = std::make_unique<TPrecKelv>();
    s.net->SetParams(kN, kQ, -100);
    s.net->ReserveImages(count);  // as a build does
    bench::XorShift rng;
    for (int32_t k = 0; k < count; ++k) {
        s.net->AddImageBytes([&rng](uint8_t* place) {
            for (int32_t v = 0; v < kN; v += 8) {
                const uint64_t bits = rng.Next();
                for (int32_t b = 0; b < 8 && v + b < kN; ++b) place[v + b] = static_cast<uint8_t>(bits >> (8 * b));
            }
        });
    }
    s.queryIndex = count / 2;
    s.net->Data().Get(s.queryIndex, s.query);
    for (int32_t i = 0; i < kN * kNoisePercent / 100; ++i) {
        s.query[static_cast<int32_t>(rng.Next() % kN)] = static_cast<int32_t>(rng.Next() & 0xFF);
    }
    s.count = count;
    s.net->BuildCodes();  // the codes, outside the measurement
    // Vectors, codes, slots and blocks: everything the store holds, divided among the pictures.
    s.bytesPerPicture = static_cast<double>(bench::StatusKb("VmRSS") - before) * 1024.0 / count;
    s.heldPerPicture = static_cast<double>(s.net->Data().BytesHeld() + s.net->Codes().BytesHeld()) / count;
    s.net->Recognize(s.query);
    return s;
}

// The floor of a search of the store, measured again by each benchmark right after its own
// searches: the best of one and of two threads.
void MeasureFloor(Store& s) {
    const double bytes = static_cast<double>(s.count) * kN;
    const int repeats = static_cast<int>(std::clamp(2e9 / bytes, 3.0, 200.0));
    const double one = bench::FloorSeconds(s.net->Data(), 1, repeats);
    const double two = bench::FloorSeconds(s.net->Data(), 2, repeats);
    s.floorSeconds[0] = std::min(one, two);
    s.floorSeconds[1] = one;
    s.floorSeconds[2] = two;
}

void Report(benchmark::State& state, const Store& s, int32_t found, double bestSeconds) {
    const int64_t elements = state.iterations() * int64_t{s.count} * kN;
    state.SetItemsProcessed(elements);
    state.SetBytesProcessed(elements);  // one byte per element
    state.counters["found"] = found == s.queryIndex;
    state.counters["code_len"] = s.net->CodeLen();
    state.counters["bytes_per_picture"] = s.bytesPerPicture;
    state.counters["held_per_picture"] = s.heldPerPicture;
    state.counters["peak_MB"] = static_cast<double>(bench::StatusKb("VmHWM")) / 1024.0;
    state.counters["best_ms"] = bestSeconds * 1e3;
    state.counters["floor_ms"] = s.floorSeconds[0] * 1e3;
    state.counters["floor1_ms"] = s.floorSeconds[1] * 1e3;
    state.counters["floor2_ms"] = s.floorSeconds[2] * 1e3;
    // The best search against the best floor, like for like.
    state.counters["x_floor"] = bestSeconds / s.floorSeconds[0];
    state.SetLabel(std::string(s.net->Kernels().name) + ", floor " + bench::FloorInstructions());
}

template <int32_t (TPrecKelv::*Search)(const TArray&)>
void BM_Search(benchmark::State& state) {
    Store& s = StoreOf(static_cast<int32_t>(state.range(0)));
    int32_t found = -1;
    double best = 1e30;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        found = ((*s.net).*Search)(s.query);
        benchmark::DoNotOptimize(found);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    MeasureFloor(s);
    Report(state, s, found, best);
}

// The memory a search takes besides the store and the query, for one picture of
// 20,000,000 elements and a query equal to it (a search once took 18 bytes an element here).
void BM_SearchMemory(benchmark::State& state) {
    DropStore();
    const int32_t n = static_cast<int32_t>(state.range(0));
    TPrecKelv net;
    net.SetParams(n, kQ, -100);
    bench::XorShift rng;
    for (int k = 0; k < 2; ++k) {
        net.AddImageBytes([&](uint8_t* place) {
            for (int32_t v = 0; v < n; ++v) place[v] = static_cast<uint8_t>(rng.Next());
        });
    }
    TArray query;
    net.Data().Get(0, query);
    net.Recognize(query);  // the codes, outside the measurement
    int64_t extra = 0;
    for (auto _ : state) {
        const int64_t before = g_heapNow.load();
        g_heapPeak = before;
        benchmark::DoNotOptimize(net.Recognize(query));
        extra = g_heapPeak.load() - before;
    }
    state.counters["search_bytes"] = static_cast<double>(extra);
    state.counters["bytes_per_element"] = static_cast<double>(extra) / n;
}

}  // namespace

int main(int argc, char** argv) {
    // Registered size by size, so that each store is built once for all that measure it.
    // Real time throughout: the search runs on more than one thread.
    for (int64_t count : {100, 1000, 10000, 100000}) {
        benchmark::RegisterBenchmark("Recognize", BM_Search<&TPrecKelv::Recognize>)
            ->Arg(count)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        auto* literal = benchmark::RegisterBenchmark("RecognizeLiteral", BM_Search<&TPrecKelv::RecognizeLiteral>)
                            ->Arg(count)
                            ->UseRealTime()
                            ->Unit(benchmark::kMillisecond);
        if (count > kLiteralRepeatLimit) literal->Iterations(1);
    }
    benchmark::RegisterBenchmark("SearchMemory", BM_SearchMemory)
        ->Arg(20000000)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
