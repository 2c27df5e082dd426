#include "Evaluation.h"

#include "Errors.h"
#include "FileError.h"
#include "Noise.h"
#include "Random.h"
#include "NetBuild.h"
#include "StoreBudget.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include <unistd.h>

std::vector<int> LevelRange::Levels() const {
    std::vector<int> levels;
    if (step <= 0) return levels;
    for (int level = first; level <= last; level += step) levels.push_back(level);
    return levels;
}

void Evaluator::Build(const TStrings& entries, const ReadProgress& progress) {
    if (entries.empty()) throw PlatformError("The list holds no pictures");
    const size_t n = entries.size();
    // Refused before the first picture is read, as the window does.
    CheckPictureCount(n);
    // A picture that fails comes out as an error that names it (ListedPictureError).
    const NetParams built = BuildNet(entries, net_, [&progress](size_t done, size_t total) {
        return !progress || progress(done, total);
    });
    if (net_.Modified()) net_.BuildCodes();

    std::vector<TBitmap> pictures(n);
    for (size_t i = 0; i < n; ++i) {
        try {
            pictures[i].LoadFromFile(entries[i]);
        } catch (const std::exception& e) {
            throw FileError::About(entries[i], e);
        }
    }
    pictures_ = std::move(pictures);
    N_ = built.N;
    widthBound_ = built.widthBound;
    heightBound_ = built.heightBound;
}

Outcome Evaluator::Classify(int32_t found, size_t index, size_t pictureCount) {
    if (found >= 0 && static_cast<size_t>(found) == index) return Outcome::Found;
    if (found >= 0 && static_cast<size_t>(found) < pictureCount) return Outcome::Other;
    return Outcome::None;
}

uint64_t TrialSeed(uint64_t seed, size_t levelIndex, size_t picture, int trial) {
    uint64_t x = MixSeed(seed);
    x = MixSeed(x ^ levelIndex);
    x = MixSeed(x ^ picture);
    return MixSeed(x ^ static_cast<uint64_t>(trial));
}

size_t SecondLevelCacheBytes() {
    const long bytes = sysconf(_SC_LEVEL2_CACHE_SIZE);
    return bytes > 0 ? static_cast<size_t>(bytes) : size_t{256} << 10;
}

size_t DefaultBatchSize(int32_t N, size_t pictures) {
    const size_t elements = static_cast<size_t>(std::max(N, 1));
    const size_t byCache = SecondLevelCacheBytes() / 2 / elements;
    const size_t perDecision = std::max<size_t>(pictures, 1) * (sizeof(int32_t) + sizeof(Extended));
    const size_t byMemory = (size_t{64} << 20) / perDecision;
    return std::clamp<size_t>(std::min(byCache, byMemory), 1, 1024);
}

void Evaluator::RunBatch(const std::vector<int>& levels, const RunSettings& settings, size_t first, size_t end,
                         std::vector<LevelResult>& counts) {
    const size_t trials = static_cast<size_t>(settings.trials);
    const size_t perLevel = pictures_.size() * trials;
    std::vector<TArray> queries(end - first);
    for (size_t i = first; i < end; ++i) {
        const size_t l = i / perLevel;
        const size_t picture = i % perLevel / trials;
        const int trial = static_cast<int>(i % trials);
        RandomGenerator rng(TrialSeed(settings.seed, l, picture, trial));
        TBitmap spoiled = pictures_[picture];
        MarBitmap(256, levels[l], spoiled, rng);
        DataFromIm(spoiled, N_, queries[i - first]);
    }
    // The codes were built with the store, so the search only reads it.
    // Only the index and the equal positions are read: the rest of each decision is not made.
    const std::vector<TDecision> decisions = net_.DecideBatch(queries, 0, TDecision::Parts::IndexAndMatches);
    for (size_t i = first; i < end; ++i) {
        const size_t picture = i % perLevel / trials;
        const TDecision& decision = decisions[i - first];
        LevelResult& r = counts[i / perLevel];
        ++r.trials;
        switch (Classify(decision.index, picture, pictures_.size())) {
        case Outcome::Found: ++r.found; break;
        case Outcome::Other: ++r.other; break;
        case Outcome::None: ++r.none; break;
        }
        if (decision.Nearest() == static_cast<int32_t>(picture)) ++r.nearest;
    }
}

std::vector<LevelResult> Evaluator::Run(const RunSettings& settings, const RunProgress& progress,
                                        const std::atomic<bool>* stop) {
    const std::vector<int> levels = settings.levels.Levels();
    std::vector<LevelResult> results(levels.size());
    for (size_t l = 0; l < levels.size(); ++l) results[l].level = levels[l];
    if (settings.trials <= 0) return results;
    const size_t total = levels.size() * pictures_.size() * static_cast<size_t>(settings.trials);
    if (total == 0) return results;

    const size_t batch = settings.batch > 0 ? settings.batch : DefaultBatchSize(N_, pictures_.size());
    const size_t batches = (total + batch - 1) / batch;
    int threads = settings.threads;
    if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    threads = static_cast<int>(std::min<size_t>(static_cast<size_t>(threads), batches));

    // Batches are handed out in order; each thread counts its own and adds them to the results
    // at its end. The counts are sums, so the order in which threads add them does not matter.
    // The first error of any thread (no memory for a batch, say) stops the others and is thrown
    // again here once all have ended.
    std::mutex merging;
    std::atomic<size_t> next{0};
    std::atomic<size_t> done{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    auto work = [&]() noexcept {
        try {
            std::vector<LevelResult> counts(levels.size());
            for (;;) {
                if (failed.load() || (stop && stop->load())) break;
                const size_t b = next.fetch_add(1);
                if (b >= batches) break;
                const size_t first = b * batch;
                const size_t end = std::min(total, first + batch);
                RunBatch(levels, settings, first, end, counts);
                done.fetch_add(end - first);
            }
            const std::lock_guard<std::mutex> lock(merging);
            for (size_t l = 0; l < levels.size(); ++l) {
                results[l].trials += counts[l].trials;
                results[l].found += counts[l].found;
                results[l].other += counts[l].other;
                results[l].none += counts[l].none;
                results[l].nearest += counts[l].nearest;
            }
        } catch (...) {
            const std::lock_guard<std::mutex> lock(merging);
            if (!failure) failure = std::current_exception();
            failed.store(true);
        }
    };
    // With progress to report the calling thread only reports and all the others work;
    // otherwise it works too. Threads that cannot be had leave their share to the others.
    std::vector<std::thread> pool;
    pool.reserve(static_cast<size_t>(threads));
    for (int t = progress ? 0 : 1; t < threads; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        } catch (const std::bad_alloc&) {
            break;
        }
    }
    if (progress && !pool.empty()) {
        while (done.load() < total && !failed.load() && !(stop && stop->load())) {
            progress(done.load(), total);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    } else {
        work();
    }
    for (std::thread& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
    if (progress) progress(done.load(), total);
    return results;
}

std::vector<SizeResult> RunSizes(const TStrings& entries, const std::vector<size_t>& sizes,
                                 const RunSettings& settings, const SizesProgress& progress,
                                 const std::atomic<bool>* stop) {
    std::vector<SizeResult> results;
    for (const size_t size : sizes) {
        if (stop && stop->load()) break;
        if (size > entries.size()) throw PlatformError("The list holds fewer pictures than a store asked for");
        const TStrings first(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(size));
        Evaluator evaluator;
        try {
            evaluator.Build(first, [&](size_t done, size_t total) {
                if (progress) progress(size, Phase::Reading, done, total);
                return !(stop && stop->load());
            });
        } catch (const BuildCancelledError&) {
            break;
        }
        SizeResult result;
        result.pictures = size;
        result.N = evaluator.N();
        RunProgress searching;
        if (progress) searching = [&](size_t done, size_t total) { progress(size, Phase::Searching, done, total); };
        result.levels = evaluator.Run(settings, searching, stop);
        results.push_back(std::move(result));
    }
    return results;
}

namespace {
double Percent(int64_t part, int64_t whole) { return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0; }
}  // namespace

namespace {

const char kTableHead[] = "noise %   trials    found    other     none  nearest  found %  nearest %\n";
const char kCsvHead[] = "noise_percent,trials,found,other,none,found_rate,other_rate,none_rate,nearest,nearest_rate\n";

std::string TableRow(const LevelResult& r) {
    char line[160];
    std::snprintf(line, sizeof line, "%7d %8" PRId64 " %8" PRId64 " %8" PRId64 " %8" PRId64 " %8" PRId64 " %8.1f %10.1f\n",
                  r.level, r.trials, r.found, r.other, r.none, r.nearest, Percent(r.found, r.trials),
                  Percent(r.nearest, r.trials));
    return line;
}

std::string CsvRow(const LevelResult& r) {
    char line[200];
    std::snprintf(line, sizeof line,
                  "%d,%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64 ",%.4f,%.4f,%.4f,%" PRId64 ",%.4f\n", r.level,
                  r.trials, r.found, r.other, r.none, Percent(r.found, r.trials) / 100.0,
                  Percent(r.other, r.trials) / 100.0, Percent(r.none, r.trials) / 100.0, r.nearest,
                  Percent(r.nearest, r.trials) / 100.0);
    return line;
}

}  // namespace

std::string FormatTable(const std::vector<LevelResult>& results) {
    std::string out = kTableHead;
    for (const LevelResult& r : results) {
        if (r.trials > 0) out += TableRow(r);
    }
    return out;
}

std::string FormatCsv(const std::vector<LevelResult>& results) {
    std::string out = kCsvHead;
    for (const LevelResult& r : results) {
        if (r.trials > 0) out += CsvRow(r);
    }
    return out;
}

std::string FormatSizesTable(const std::vector<SizeResult>& results) {
    std::string out = std::string("pictures ") + kTableHead;
    for (const SizeResult& size : results) {
        char pictures[32];
        std::snprintf(pictures, sizeof pictures, "%8zu ", size.pictures);
        for (const LevelResult& r : size.levels) {
            if (r.trials > 0) out += pictures + TableRow(r);
        }
    }
    return out;
}

std::string FormatSizesCsv(const std::vector<SizeResult>& results) {
    std::string out = std::string("pictures,") + kCsvHead;
    for (const SizeResult& size : results) {
        for (const LevelResult& r : size.levels) {
            if (r.trials > 0) out += std::to_string(size.pictures) + "," + CsvRow(r);
        }
    }
    return out;
}
