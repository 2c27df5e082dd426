#include "Evaluation.h"

#include "BuildFailure.h"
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
#include <mutex>
#include <thread>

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
    size_t reported = 0;
    NetParams built;
    try {
        built = BuildNet(entries, net_, [&progress, &reported](size_t done, size_t total) {
            reported = done;
            return !progress || progress(done, total);
        });
    } catch (const std::exception& e) {
        if (const std::optional<size_t> failed = FailedPicture(reported, n, e)) throw FileError::About(entries[*failed], e);
        throw;
    }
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

LevelResult Evaluator::RunPicture(int level, size_t levelIndex, size_t index, int trials,
                                  uint64_t seed) {
    LevelResult result;
    result.level = level;
    for (int t = 0; t < trials; ++t) {
        RandomGenerator rng(TrialSeed(seed, levelIndex, index, t));
        TBitmap spoiled = pictures_[index];
        MarBitmap(256, level, spoiled, rng);
        TArray query;
        DataFromIm(spoiled, N_, query);
        // The codes were built with the store, so Recognize only reads it.
        const int32_t k = net_.Recognize(query);
        ++result.trials;
        switch (Classify(k, index, pictures_.size())) {
        case Outcome::Found: ++result.found; break;
        case Outcome::Other: ++result.other; break;
        case Outcome::None: ++result.none; break;
        }
    }
    return result;
}

std::vector<LevelResult> Evaluator::Run(const LevelRange& range, int trials, uint64_t seed, int threads,
                                        const RunProgress& progress, const std::atomic<bool>* stop) {
    const std::vector<int> levels = range.Levels();
    std::vector<LevelResult> results(levels.size());
    for (size_t l = 0; l < levels.size(); ++l) results[l].level = levels[l];
    const size_t perLevel = pictures_.size();
    const size_t total = levels.size() * perLevel;
    if (total == 0 || trials <= 0) return results;

    if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    threads = static_cast<int>(std::min<size_t>(static_cast<size_t>(threads), total));

    // Work items are (level, picture) pairs handed out in order; each keeps its own counts,
    // which are summed in item order at the end.
    std::vector<LevelResult> items(total);
    std::vector<char> finished(total, 0);
    std::atomic<size_t> next{0};
    std::atomic<size_t> done{0};
    auto work = [&] {
        for (;;) {
            if (stop && stop->load()) return;
            const size_t item = next.fetch_add(1);
            if (item >= total) return;
            const size_t l = item / perLevel;
            items[item] = RunPicture(levels[l], l, item % perLevel, trials, seed);
            finished[item] = 1;
            done.fetch_add(1);
        }
    };
    std::vector<std::thread> pool;
    if (progress) {
        // The calling thread only reports; all the others work.
        for (int t = 0; t < threads; ++t) pool.emplace_back(work);
        while (done.load() < total && !(stop && stop->load())) {
            progress(done.load(), total);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    } else {
        for (int t = 1; t < threads; ++t) pool.emplace_back(work);
        work();
    }
    for (std::thread& t : pool) t.join();
    if (progress) progress(done.load(), total);

    for (size_t item = 0; item < total; ++item) {
        if (!finished[item]) continue;
        LevelResult& r = results[item / perLevel];
        r.trials += items[item].trials;
        r.found += items[item].found;
        r.other += items[item].other;
        r.none += items[item].none;
    }
    return results;
}

namespace {
double Percent(int64_t part, int64_t whole) { return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0; }
}  // namespace

std::string FormatTable(const std::vector<LevelResult>& results) {
    std::string out = "noise %   trials    found    other     none  found %\n";
    char line[128];
    for (const LevelResult& r : results) {
        if (r.trials == 0) continue;
        std::snprintf(line, sizeof line, "%7d %8" PRId64 " %8" PRId64 " %8" PRId64 " %8" PRId64 " %8.1f\n", r.level,
                      r.trials, r.found, r.other, r.none, Percent(r.found, r.trials));
        out += line;
    }
    return out;
}

std::string FormatCsv(const std::vector<LevelResult>& results) {
    std::string out = "noise_percent,trials,found,other,none,found_rate,other_rate,none_rate\n";
    char line[160];
    for (const LevelResult& r : results) {
        if (r.trials == 0) continue;
        std::snprintf(line, sizeof line, "%d,%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64 ",%.4f,%.4f,%.4f\n", r.level,
                      r.trials, r.found, r.other, r.none, Percent(r.found, r.trials) / 100.0,
                      Percent(r.other, r.trials) / 100.0, Percent(r.none, r.trials) / 100.0);
        out += line;
    }
    return out;
}
