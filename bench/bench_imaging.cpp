// The build's reading of pictures and the noise, measured.
//
// BM_BuildFromFiles: CalcNetParams + GetDateFromImages over files of 100 x 100 8-bit pixels
// (each file is opened twice by design: its shape, then its pixels), next to the floor it is
// compared with in the same run: the same files' bytes read once, from the page cache
// (counter x_read: the best build over the best read). BM_ReadFilesOnce: that read alone.
// BM_NoiseFull: MarBitmap at 100% on a 1000 x 1000 24-bit picture.

#include "BmpWriter.h"
#include "ImageVectors.h"
#include "Noise.h"
#include "PrecKelvf.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A folder of `count` 100 x 100 8-bit grey BMP files, made once per count and kept for the run.
const TStrings& Files(size_t count) {
    static std::vector<std::pair<size_t, TStrings>> made;
    for (const auto& [n, list] : made)
        if (n == count) return list;

    const auto dir = std::filesystem::temp_directory_path() / ("parcept-bench-" + std::to_string(count));
    std::filesystem::create_directories(dir);
    constexpr int kSide = 100;
    TStrings list;
    for (size_t k = 0; k < count; ++k) {
        std::vector<std::vector<uint8_t>> rows(kSide, std::vector<uint8_t>(kSide));
        uint32_t x = static_cast<uint32_t>(k) * 2654435761u + 1;
        for (auto& row : rows)
            for (uint8_t& pixel : row) {
                x = x * 1664525u + 1013904223u;
                pixel = static_cast<uint8_t>(x >> 24);
            }
        const std::string path = (dir / ("p" + std::to_string(k) + ".bmp")).string();
        WriteFileBytes(path, MakeGrey8(rows));
        list.push_back(path);
    }
    made.emplace_back(count, list);
    return made.back().second;
}

// Reads every file's bytes once; the number of bytes read.
size_t ReadOnce(const TStrings& list, std::vector<char>& buffer) {
    size_t total = 0;
    for (const std::string& path : list) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) continue;
        size_t got;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) total += got;
        std::fclose(f);
    }
    return total;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void BM_BuildFromFiles(benchmark::State& state) {
    const TStrings& list = Files(static_cast<size_t>(state.range(0)));
    std::vector<char> buffer(1 << 16);
    double read = 1e30;
    for (int r = 0; r < 5; ++r) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ReadOnce(list, buffer));
        read = std::min(read, Seconds(start));
    }
    double best = 1e30;
    long faults = 0;
    for (auto _ : state) {
        const long before = MinorFaults();
        const auto start = std::chrono::steady_clock::now();
        int32_t N = 0, Q = 0, hb = 0, wb = 0;
        CalcNetParams(list, N, Q, hb, wb);
        TPrecKelv net;
        net.SetParams(N, Q, -100);
        GetDateFromImages(list, net, N);
        benchmark::DoNotOptimize(net.Data().Count());
        best = std::min(best, Seconds(start));
        faults += MinorFaults() - before;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                   benchmark::Counter::kIsRate);
    state.counters["best_ms"] = best * 1e3;
    state.counters["read_ms"] = read * 1e3;
    state.counters["x_read"] = best / read;
    state.counters["faults"] = static_cast<double>(faults) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BuildFromFiles)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadFilesOnce(benchmark::State& state) {
    const TStrings& list = Files(static_cast<size_t>(state.range(0)));
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) benchmark::DoNotOptimize(ReadOnce(list, buffer));
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadFilesOnce)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NoiseFull(benchmark::State& state) {
    const auto side = static_cast<int32_t>(state.range(0));
    TBitmap picture;
    picture.Assign(side, side, 24);
    RandomGenerator rng(1);
    for (auto _ : state) {
        MarBitmap(256, 100, picture, rng);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(side) * side * 3);
}
BENCHMARK(BM_NoiseFull)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
