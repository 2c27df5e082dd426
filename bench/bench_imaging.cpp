// The build's reading of pictures and the noise, measured.
//
// BM_BuildFromFiles: CalcNetParams + GetDateFromImages over files of 100 x 100 8-bit pixels
// (each file is read twice by design). BM_ReadFilesOnce: the same files' bytes read once,
// from the page cache: the floor the build is compared with.
// BM_NoiseFull: MarBitmap at 100% on a 1000 x 1000 24-bit picture.

#include "ImageVectors.h"
#include "Noise.h"
#include "PrecKelvf.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
    std::vector<uint8_t> file;
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(v >> (8 * i))); };
    TStrings list;
    for (size_t k = 0; k < count; ++k) {
        file.clear();
        const uint32_t offset = 14 + 40 + 256 * 4;
        file.push_back('B');
        file.push_back('M');
        put32(offset + kSide * kSide);
        put32(0);
        put32(offset);
        put32(40);
        put32(kSide);
        put32(kSide);
        put32(1 | (8 << 16));
        put32(0);
        put32(kSide * kSide);
        put32(2835);
        put32(2835);
        put32(256);
        put32(0);
        for (uint32_t i = 0; i < 256; ++i) put32(i * 0x010101u);
        uint32_t x = static_cast<uint32_t>(k) * 2654435761u + 1;
        for (int i = 0; i < kSide * kSide; ++i) {
            x = x * 1664525u + 1013904223u;
            file.push_back(static_cast<uint8_t>(x >> 24));
        }
        const std::string path = (dir / ("p" + std::to_string(k) + ".bmp")).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                    static_cast<std::streamsize>(file.size()));
        list.push_back(path);
    }
    made.emplace_back(count, list);
    return made.back().second;
}

void BM_BuildFromFiles(benchmark::State& state) {
    const TStrings& list = Files(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        int32_t N = 0, Q = 0, hb = 0, wb = 0;
        CalcNetParams(list, N, Q, hb, wb);
        TPrecKelv net;
        net.SetParams(N, Q, -100);
        GetDateFromImages(list, net, N);
        benchmark::DoNotOptimize(net.Data().Count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BuildFromFiles)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadFilesOnce(benchmark::State& state) {
    const TStrings& list = Files(static_cast<size_t>(state.range(0)));
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        size_t total = 0;
        for (const std::string& path : list) {
            std::FILE* f = std::fopen(path.c_str(), "rb");
            if (!f) continue;
            size_t got;
            while ((got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) total += got;
            std::fclose(f);
        }
        benchmark::DoNotOptimize(total);
    }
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
