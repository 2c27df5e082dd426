// Searches per second over stores of random byte pictures, one search at a time against a batch
// of searches in one pass over the store, in the same run: 1000, 10000 and 60000 pictures whose
// vectors have 29 x 29 elements (N = 841, the vector of a 28 x 28 bitmap) and 100000 of
// 101 x 101 (N = 10201, of a 100 x 100 bitmap). And what a search that keeps the largest bins of
// every code position costs next to one that keeps none.
//
//   build/bench/bench_batch                                   everything
//   build/bench/bench_batch --benchmark_filter='Batch/10000/'  one store
//   build/bench/bench_batch --benchmark_filter='Batch/.*/1/'   batches asked for the index and
//                                                             matches only, as parcept-eval asks
//   build/bench/bench_batch --benchmark_filter=Parts          counting against the rest
//   build/bench/bench_batch --benchmark_filter=Keep           the bins' cost
//   build/bench/bench_batch --keep_heap                       the same, the heap kept
//   build/bench/bench_batch --kernels=avx2                    counting another way
//
// A batch's decisions hold a count and a score per stored picture each (20 bytes), all at once:
// 51 MB for 256 searches of 10000 pictures. When they are freed, the C library gives that memory
// back to the system, and the next batch pays a page fault per 4 KiB again, which on a virtual
// machine can cost more than the search. --keep_heap calls KeepFreedMemory first, as a program
// that searches batch after batch should.
//
// Each iteration of Batch runs the same queries both ways, one way right after the other, so a
// change in the machine's load meets both alike; the counters give the best of each way and
// their ratio.
#include "KeepHeap.h"
#include "MatchCount.h"
#include "PrecKelvf.h"
#include "StoreMeasures.h"

#include <benchmark/benchmark.h>


#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kQ = 2000;
// The way of counting that --kernels=NAME picked; the widest there is when null.
const MatchKernels* gKernels = nullptr;
constexpr int32_t kNoisePercent = 10;

// One store at a time, with its queries: stored pictures chosen at random, each with some noise.
struct Store {
    int32_t count = 0;
    int32_t n = 0;
    std::unique_ptr<TPrecKelv> net;
    std::vector<TArray> queries;
    std::vector<int32_t> chosen;
};

Store& StoreOf(int32_t count, int32_t n, int32_t queries) {
    static Store s;
    if (s.net && s.count == count && s.n == n && static_cast<int32_t>(s.queries.size()) == queries) return s;
    s = Store{};
    s.net = std::make_unique<TPrecKelv>();
    if (gKernels != nullptr) s.net->UseKernels(*gKernels);
    s.net->SetParams(n, kQ, -100);
    s.net->ReserveImages(count);
    bench::XorShift rng;
    for (int32_t k = 0; k < count; ++k) {
        s.net->AddImageBytes([&rng, n](uint8_t* place) {
            for (int32_t v = 0; v < n; v += 8) {
                const uint64_t bits = rng.Next();
                for (int32_t b = 0; b < 8 && v + b < n; ++b) place[v + b] = static_cast<uint8_t>(bits >> (8 * b));
            }
        });
    }
    for (int32_t i = 0; i < queries; ++i) {
        const int32_t k = static_cast<int32_t>(rng.Next() % static_cast<uint64_t>(count));
        TArray q;
        s.net->Data().Get(k, q);
        for (int32_t j = 0; j < n * kNoisePercent / 100; ++j) {
            q[static_cast<int32_t>(rng.Next() % static_cast<uint64_t>(n))] = static_cast<int32_t>(rng.Next() & 0xFF);
        }
        s.queries.push_back(q);
        s.chosen.push_back(k);
    }
    s.count = count;
    s.n = n;
    s.net->BuildCodes();  // the codes, outside the measurement
    // A batch before the measurements, so that a kept heap already holds a batch's decisions.
    s.net->DecideBatch(s.queries, 0);
    return s;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Processor time of the whole process, every thread's added up: the work done, whatever share
// of the cores other programs took meanwhile.
double ProcessorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The parts of each decision a batch is asked for: 0 everything, 1 the matches and the index
// (what parcept-eval asks for).
TDecision::Parts PartsOf(const benchmark::State& state) {
    return state.range(3) != 0 ? TDecision::Parts::IndexAndMatches : TDecision::Parts::All;
}

// range(0) pictures of range(1) elements, range(2) queries searched one at a time, then as one
// batch of decisions with the parts range(3) says.
void BM_Batch(benchmark::State& state) {
    Store& s = StoreOf(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)),
                       static_cast<int32_t>(state.range(2)));
    const double searches = static_cast<double>(s.queries.size());
    double bestSingle = 1e30, bestBatch = 1e30, totalSingle = 0, totalBatch = 0;
    double workSingle = 0, workBatch = 0;
    int64_t differ = 0, found = 0;
    for (auto _ : state) {
        std::vector<int32_t> one;
        one.reserve(s.queries.size());
        double work = ProcessorSeconds();
        auto start = std::chrono::steady_clock::now();
        for (const TArray& q : s.queries) one.push_back(s.net->Decide(q, 0).index);
        const double single = SecondsSince(start);
        workSingle += ProcessorSeconds() - work;

        work = ProcessorSeconds();
        start = std::chrono::steady_clock::now();
        const std::vector<TDecision> many = s.net->DecideBatch(s.queries, 0, PartsOf(state));
        const double batch = SecondsSince(start);
        workBatch += ProcessorSeconds() - work;

        for (size_t i = 0; i < one.size(); ++i) {
            differ += many[i].index != one[i];
            found += one[i] == s.chosen[i];
        }
        bestSingle = std::min(bestSingle, single);
        bestBatch = std::min(bestBatch, batch);
        totalSingle += single;
        totalBatch += batch;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s.queries.size() * 2));
    state.counters["single_per_s"] = searches / bestSingle;
    state.counters["batch_per_s"] = searches / bestBatch;
    state.counters["x_best"] = bestSingle / bestBatch;  // the best of each way, like for like
    state.counters["x_total"] = totalSingle / totalBatch;
    // Processor time a search, both cores' added up, and its ratio: the work each way costs.
    const double searchesRun = searches * static_cast<double>(state.iterations());
    state.counters["cpu_single_ms"] = workSingle / searchesRun * 1e3;
    state.counters["cpu_batch_ms"] = workBatch / searchesRun * 1e3;
    state.counters["x_cpu"] = workSingle / workBatch;
    state.counters["code_len"] = s.net->CodeLen();
    state.counters["differ"] = static_cast<double>(differ);  // batched answers unlike single ones
    state.counters["found_share"] = static_cast<double>(found) / searchesRun;
    state.SetLabel(s.net->Kernels().name);
}

// How a batch's processor time divides: counting the equal positions of the whole batch, and
// the rest of DecideBatch (each query's scores and vote, or only its vote when range(3) is 1),
// alternately on the same queries.
void BM_BatchParts(benchmark::State& state) {
    Store& s = StoreOf(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)),
                       static_cast<int32_t>(state.range(2)));
    double counting = 0, whole = 0;
    for (auto _ : state) {
        double work = ProcessorSeconds();
        benchmark::DoNotOptimize(CountMatchesBatch(s.net->Data(), s.queries, s.n, s.net->Kernels()));
        counting += ProcessorSeconds() - work;
        work = ProcessorSeconds();
        benchmark::DoNotOptimize(s.net->DecideBatch(s.queries, 0, PartsOf(state)));
        whole += ProcessorSeconds() - work;
    }
    const double searches = static_cast<double>(s.queries.size()) * static_cast<double>(state.iterations());
    state.counters["cpu_count_ms"] = counting / searches * 1e3;
    state.counters["cpu_rest_ms"] = (whole - counting) / searches * 1e3;
    state.SetLabel(s.net->Kernels().name);
}

// Recognize against Decide keeping the 8 largest bins of every code position, and against the
// same with the winner's bin and one picture's bin laid open (what the explanation window asks
// for), in turn on the same queries: range(0) pictures of range(1) elements, range(2) queries.
void BM_Keep(benchmark::State& state) {
    Store& s = StoreOf(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)),
                       static_cast<int32_t>(state.range(2)));
    TDecision::Opening open;
    open.winners = true;
    open.pictures = {static_cast<int32_t>(state.range(0) / 2)};
    double bestPlain = 1e30, bestKept = 1e30, bestOpen = 1e30, totalPlain = 0, totalKept = 0;
    double workPlain = 0, workKept = 0;
    for (auto _ : state) {
        double work = ProcessorSeconds();
        auto start = std::chrono::steady_clock::now();
        for (const TArray& q : s.queries) benchmark::DoNotOptimize(s.net->Recognize(q));
        const double plain = SecondsSince(start);
        workPlain += ProcessorSeconds() - work;
        work = ProcessorSeconds();
        start = std::chrono::steady_clock::now();
        for (const TArray& q : s.queries) benchmark::DoNotOptimize(s.net->Decide(q, 8).index);
        const double kept = SecondsSince(start);
        workKept += ProcessorSeconds() - work;
        start = std::chrono::steady_clock::now();
        for (const TArray& q : s.queries) benchmark::DoNotOptimize(s.net->Decide(q, 8, open).index);
        const double opened = SecondsSince(start);
        bestPlain = std::min(bestPlain, plain);
        bestKept = std::min(bestKept, kept);
        bestOpen = std::min(bestOpen, opened);
        totalPlain += plain;
        totalKept += kept;
    }
    const double searches = static_cast<double>(s.queries.size());
    state.counters["recognize_ms"] = bestPlain / searches * 1e3;
    state.counters["keep8_ms"] = bestKept / searches * 1e3;
    state.counters["open_ms"] = bestOpen / searches * 1e3;
    state.counters["x_best"] = bestKept / bestPlain;
    state.counters["x_open"] = bestOpen / bestKept;
    state.counters["x_total"] = totalKept / totalPlain;
    state.counters["x_cpu"] = workKept / workPlain;
    state.SetLabel(s.net->Kernels().name);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args;
    bool keepHeap = false;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keep_heap") == 0) {
            keepHeap = true;
        } else if (std::strncmp(argv[i], "--kernels=", 10) == 0) {
            for (const MatchKernels* k : AvailableKernels())
                if (std::strcmp(k->name, argv[i] + 10) == 0) gKernels = k;
            if (gKernels == nullptr) return 1;
        } else {
            args.push_back(argv[i]);
        }
    }
    if (keepHeap) KeepFreedMemory();
    // Registered store by store, so that each store is built once for all that measure it; real
    // time throughout, as the searches run on more than one thread.
    struct Size {
        int32_t count, n, queries;
    };
    for (const Size& size : {Size{1000, 29 * 29, 512}, Size{10000, 29 * 29, 256}, Size{60000, 29 * 29, 128},
                             Size{100000, 101 * 101, 32}}) {
        for (int64_t parts : {0, 1}) {
            benchmark::RegisterBenchmark("Batch", BM_Batch)
                ->Args({size.count, size.n, size.queries, parts})
                ->MinTime(2.0)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("Parts", BM_BatchParts)
                ->Args({size.count, size.n, size.queries, parts})
                ->MinTime(2.0)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark("Keep", BM_Keep)
            ->Args({size.count, size.n, size.queries})
            ->MinTime(2.0)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::AddCustomContext("heap", keepHeap ? "kept" : "as the C library trims it");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
