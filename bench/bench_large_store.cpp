// The largest store this machine takes: 100001 pictures of 256 x 256 8-bit pixels (N = 257 x 257
// = 66049 elements), built from BMP files as the window builds it and then searched. Run by hand:
// the first run writes the 6.7 GB of files into the system's temporary folder (kept for the
// next run; --remove deletes them), and the store takes 6.6 GB.
//
//   build/bench/bench_large_store              build, then search
//   build/bench/bench_large_store --remove     delete the files afterwards
#include "BmpWriter.h"
#include "NetBuild.h"
#include "StoreMeasures.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kPictures = 100001;
constexpr int32_t kSide = 256;

const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = std::filesystem::temp_directory_path() / "parcept-bench-large";
    return folder;
}

// The list of the pictures' files, written once.
const TStrings& Files() {
    // Made once per process. When the marker file exists, only the paths are listed, because the
    // files already hold their pixels.
    static TStrings list;
    if (!list.empty()) return list;
    // The marker is written only after every file is written, so an interrupted first run writes
    // all the files again next time.
    const std::filesystem::path done = Folder() / "complete";
    const bool made = std::filesystem::exists(done);
    std::filesystem::create_directories(Folder());
    std::vector<uint8_t> bytes = MakeGrey8(std::vector<std::vector<uint8_t>>(kSide, std::vector<uint8_t>(kSide)));
    // The little-endian 32-bit value at byte 10 of a BMP header is where the pixel data begins, so
    // the header and palette bytes are kept.
    const uint32_t offset = bytes[10] | (bytes[11] << 8) | (bytes[12] << 16) | (static_cast<uint32_t>(bytes[13]) << 24);
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int32_t k = 0; k < kPictures; ++k) {
        const std::string path = (Folder() / ("p" + std::to_string(k) + ".bmp")).string();
        list.push_back(path);
        if (made) continue;
        // Each step of the generator fills 8 pixel bytes; min clips the last copy at the end of
        // the file.
        for (size_t i = offset; i < bytes.size(); i += 8) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            std::memcpy(bytes.data() + i, &x, std::min<size_t>(8, bytes.size() - i));
        }
        WriteFileBytes(path, bytes);
    }
    if (!made) std::ofstream(done) << "done\n";
    return list;
}

// Shared by both benchmarks: BM_LargeSearch uses the store that BM_LargeBuild left here, so the
// build must run first in the same process.
std::unique_ptr<TPrecKelv>& Net() {
    static std::unique_ptr<TPrecKelv> net;
    return net;
}

void BM_LargeBuild(benchmark::State& state) {
    const TStrings& list = Files();
    NetParams p;
    for (auto _ : state) {
        // Each iteration builds a fresh store, and the one built last stays for the search.
        Net() = std::make_unique<TPrecKelv>();
        p = BuildNet(list, *Net());
    }
    state.counters["N"] = p.N;
    state.counters["pictures"] = Net()->Data().Count();
    // The stored vectors and their codes together, in MiB.
    state.counters["store_MB"] = static_cast<double>(Net()->Data().BytesHeld() + Net()->Codes().BytesHeld()) / (1 << 20);
    // VmHWM is the peak resident memory of the process so far.
    state.counters["peak_MB"] = static_cast<double>(bench::StatusKb("VmHWM")) / 1024.0;
}

void BM_LargeSearch(benchmark::State& state) {
    TPrecKelv& net = *Net();
    TArray query;
    const int32_t chosen = 4321;
    net.Data().Get(chosen, query);
    // Every fifth element is shifted by 77 modulo 256, for example 200 becoming 21, so 20% of them
    // differ from the stored picture.
    for (int32_t v = 0; v < query.Length(); v += 5) query[v] = (query[v] + 77) % 256;  // 20% noise
    net.Recognize(query);  // the codes, outside the measurement
    int32_t found = -1;
    double best = 1e30;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        found = net.Recognize(query);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // The floor is measured on one thread and on two, 3 repeats each, and the faster of the two is
    // kept.
    const double one = bench::FloorSeconds(net.Data(), 1, 3);
    const double two = bench::FloorSeconds(net.Data(), 2, 3);
    const double floor = std::min(one, two);
    // 1 when the noisy query still finds its own picture, else 0.
    state.counters["found"] = found == chosen;
    state.counters["best_ms"] = best * 1e3;
    state.counters["floor_ms"] = floor * 1e3;
    state.counters["floor1_ms"] = one * 1e3;
    state.counters["floor2_ms"] = two * 1e3;
    state.counters["x_floor"] = best / floor;
    state.counters["peak_MB"] = static_cast<double>(bench::StatusKb("VmHWM")) / 1024.0;
}

// A single build, given its size; it is registered before the search so that it runs first.
BENCHMARK(BM_LargeBuild)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeSearch)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bool remove = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        // --remove is taken out before benchmark::Initialize, which would otherwise report it as
        // unrecognized.
        if (std::strcmp(argv[i], "--remove") == 0) {
            remove = true;
        } else {
            args.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The files are deleted only after every benchmark has run.
    if (remove) std::filesystem::remove_all(Folder());
    return 0;
}
