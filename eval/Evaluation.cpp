/*
 * Builds a store from a list of pictures, runs noisy searches against it, counts the outcomes per
 * noise level, and formats those counts as a table or CSV. Evaluator::Build must run first,
 * because it fills net_, the loaded pictures and N_, which Run and RunBatch then read. Run numbers
 * every search in level, picture, trial order and cuts that range into batches. Worker threads
 * take the batches through an atomic counter and merge each batch's counts under one mutex.
 * RunSizes repeats Build and Run for stores made of the first n entries of the list.
 */
#include "Evaluation.h"

#include "Errors.h"
#include "FileError.h"
#include "Noise.h"
#include "Random.h"
#include "NetBuild.h"
#include "StoreBudget.h"
#include "AraList.h"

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

// Gives first, first+step, … up to last inclusive; for example 0, 100, 5 gives 21 levels. A step
// of zero or less, or first above last, gives no levels.
std::vector<int> LevelRange::Levels() const {
    std::vector<int> levels;
    if (step <= 0) return levels;
    for (int level = first; level <= last; level += step) levels.push_back(level);
    return levels;
}

// net_ is handed to BuildNet and may change even when a later step throws; pictures_, N_ and the
// bounds are assigned only once every picture has loaded.
void Evaluator::Build(const TStrings& entries, const BuildProgress& progress) {
    if (entries.empty()) throw PlatformError("The list holds no pictures");
    const size_t n = entries.size();
    // Refused before the first picture is read, as the window does.
    CheckPictureCount(n);
    // A picture that fails comes out as an error that names it (ListedPictureError).
    const NetParams built = BuildNet(entries, net_, [&progress](BuildStage stage, size_t done, size_t total) {
        // A missing progress callback counts as an answer to go on.
        return !progress || progress(stage, done, total);
    });
    // The codes must exist before Run, whose batches only read the store.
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

// A negative index, or one at or past pictureCount, is None. For example, found 3 for index 3 is
// Found, found 1 is Other, and found 7 with 5 pictures is None.
Outcome Evaluator::Classify(int32_t found, size_t index, size_t pictureCount) {
    if (found >= 0 && static_cast<size_t>(found) == index) return Outcome::Found;
    if (found >= 0 && static_cast<size_t>(found) < pictureCount) return Outcome::Other;
    return Outcome::None;
}

// Each of the four inputs is folded in by its own MixSeed step, so a trial's seed depends only on
// its place in the run, never on its batch or thread.
uint64_t TrialSeed(uint64_t seed, size_t levelIndex, size_t picture, int trial) {
    uint64_t x = MixSeed(seed);
    x = MixSeed(x ^ levelIndex);
    x = MixSeed(x ^ picture);
    return MixSeed(x ^ static_cast<uint64_t>(trial));
}

size_t SecondLevelCacheBytes() {
    // sysconf gives 0 or -1 when the size cannot be told, which falls back to 256 KiB.
    const long bytes = sysconf(_SC_LEVEL2_CACHE_SIZE);
    return bytes > 0 ? static_cast<size_t>(bytes) : size_t{256} << 10;
}

// With a 1 MiB cache and N = 4096, byCache is 524288 / 4096 = 128. byMemory is 64 MiB divided by
// the pictures times the bytes of an int32_t and an Extended. The clamp keeps the result at 1 or
// more even when N is so large that byCache is 0; an N of zero or less counts as 1.
size_t DefaultBatchSize(int32_t N, size_t pictures) {
    const size_t elements = static_cast<size_t>(std::max(N, 1));
    const size_t byCache = SecondLevelCacheBytes() / 2 / elements;
    const size_t perDecision = std::max<size_t>(pictures, 1) * (sizeof(int32_t) + sizeof(Extended));
    const size_t byMemory = (size_t{64} << 20) / perDecision;
    return std::clamp<size_t>(std::min(byCache, byMemory), 1, 1024);
}

std::vector<size_t> SampledPictures(size_t pictures, size_t sample, uint64_t seed) {
    std::vector<size_t> all(pictures);
    for (size_t i = 0; i < pictures; ++i) all[i] = i;
    // With no sample, or one that covers the store, every index is searched in order and no
    // generator is made.
    if (sample == 0 || sample >= pictures) return all;
    // The first `sample` steps of a shuffle, from a generator of the draw's own, so that the
    // draw does not take from any trial's noise.
    RandomGenerator rng(MixSeed(seed ^ 0x5A3D1E0F7C2B4986ull));
    for (size_t i = 0; i < sample; ++i) {
        const size_t left = pictures - i;
        // j lies in [i, pictures), so after step i the first i+1 slots hold distinct, unrepeated
        // picks.
        const size_t j = i + static_cast<size_t>(rng.Next() % left);
        std::swap(all[i], all[j]);
    }
    all.resize(sample);
    // Sorted so that the searched pictures come in ascending order whatever the shuffle drew.
    std::sort(all.begin(), all.end());
    return all;
}

void Evaluator::RunBatch(const std::vector<int>& levels, const RunSettings& settings,
                         const std::vector<size_t>& searched, size_t first, size_t end,
                         std::vector<LevelResult>& counts) {
    const size_t trials = static_cast<size_t>(settings.trials);
    const size_t perLevel = searched.size() * trials;
    std::vector<TArray> queries(end - first);
    for (size_t i = first; i < end; ++i) {
        // Search i decodes as level i / perLevel, slot (i % perLevel) / trials and trial i %
        // trials. For example, with 3 pictures searched and 10 trials, perLevel is 30, and i = 47
        // is level 1, slot 1, trial 7.
        const size_t l = i / perLevel;
        const size_t picture = searched[i % perLevel / trials];
        const int trial = static_cast<int>(i % trials);
        RandomGenerator rng(TrialSeed(settings.seed, l, picture, trial));
        TBitmap spoiled = pictures_[picture];
        MarBitmap(256, levels[l], spoiled, rng);
        // queries is indexed from 0 at `first`, matching the decisions it yields.
        DataFromIm(spoiled, N_, queries[i - first]);
    }
    // The codes were built with the store, so the search only reads it.
    // Only the index and the equal positions are read: the rest of each decision is not made.
    const std::vector<TDecision> decisions = net_.DecideBatch(queries, 0, TDecision::Parts::IndexAndMatches);
    for (size_t i = first; i < end; ++i) {
        const size_t picture = searched[i % perLevel / trials];
        const TDecision& decision = decisions[i - first];
        // The caller zeroed the entries of the levels this batch touches, so these counts belong
        // to this batch alone.
        LevelResult& r = counts[i / perLevel];
        ++r.trials;
        switch (Classify(decision.index, picture, pictures_.size())) {
        case Outcome::Found: ++r.found; break;
        case Outcome::Other: ++r.other; break;
        case Outcome::None: ++r.none; break;
        }
        // nearest is counted apart from Classify, so one search can add to both found and nearest,
        // or to nearest alone.
        if (decision.Nearest() == static_cast<int32_t>(picture)) ++r.nearest;
    }
}

std::vector<LevelResult> Evaluator::Run(const RunSettings& settings, const RunProgress& progress,
                                        const std::atomic<bool>* stop, const LevelDone& levelDone) {
    const std::vector<int> levels = settings.levels.Levels();
    std::vector<LevelResult> results(levels.size());
    for (size_t l = 0; l < levels.size(); ++l) results[l].level = levels[l];
    // Zero or negative trials return the levels with zero counts, before any cast of trials to
    // size_t.
    if (settings.trials <= 0) return results;
    const std::vector<size_t> searched = SampledPictures(pictures_.size(), settings.sample, settings.seed);
    const size_t perLevel = searched.size() * static_cast<size_t>(settings.trials);
    const size_t total = levels.size() * perLevel;
    if (total == 0) return results;

    const size_t batch = settings.batch > 0 ? settings.batch : DefaultBatchSize(N_, pictures_.size());
    // Rounded up; for example, 2100 searches in batches of 128 make 17 batches, the last holding
    // 52.
    const size_t batches = (total + batch - 1) / batch;
    int threads = settings.threads;
    if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // Never more threads than batches, so no thread starts with nothing to take.
    threads = static_cast<int>(std::min<size_t>(static_cast<size_t>(threads), batches));

    // Batches are handed out in order; each adds its counts to the results as it ends. The
    // counts are sums, so the order in which batches add them does not matter; a level whose
    // searches are all counted is told of once every level before it has been. The first error
    // of any thread (no memory for a batch, say) stops the others and is thrown again here once
    // all have ended.
    std::mutex merging;
    // The next level to hand to levelDone; it is read and written only under `merging`.
    size_t nextToTell = 0;
    std::atomic<size_t> next{0};
    std::atomic<size_t> done{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    // noexcept: every exception is caught inside and kept, the first one only, for Run to throw
    // again.
    auto work = [&]() noexcept {
        try {
            // Each thread has its own counts, reused across batches, so searching takes no lock.
            std::vector<LevelResult> counts(levels.size());
            for (;;) {
                // Checked only before a batch is taken, so a batch that has begun is always
                // counted whole.
                if (failed.load() || (stop && stop->load())) break;
                const size_t b = next.fetch_add(1);
                if (b >= batches) break;
                const size_t first = b * batch;
                const size_t end = std::min(total, first + batch);
                // A batch that crosses a level boundary touches several levels; firstLevel and
                // lastLevel cover them all.
                const size_t firstLevel = first / perLevel, lastLevel = (end - 1) / perLevel;
                for (size_t l = firstLevel; l <= lastLevel; ++l) counts[l] = LevelResult{};
                RunBatch(levels, settings, searched, first, end, counts);
                {
                    const std::lock_guard<std::mutex> lock(merging);
                    for (size_t l = firstLevel; l <= lastLevel; ++l) {
                        results[l].trials += counts[l].trials;
                        results[l].found += counts[l].found;
                        results[l].other += counts[l].other;
                        results[l].none += counts[l].none;
                        results[l].nearest += counts[l].nearest;
                    }
                    // A level is told only when all perLevel of its searches are merged, and only
                    // after every level before it. A level that completes early waits, and because
                    // this runs under the lock, levelDone is never called twice at once.
                    while (nextToTell < levels.size() &&
                           results[nextToTell].trials == static_cast<int64_t>(perLevel)) {
                        if (levelDone) levelDone(results[nextToTell]);
                        ++nextToTell;
                    }
                }
                // done counts only searches whose counts are already merged.
                done.fetch_add(end - first);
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
    // With progress the pool gets all `threads` workers and the caller only reports; without it
    // the caller is one of the workers.
    for (int t = progress ? 0 : 1; t < threads; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        } catch (const std::bad_alloc&) {
            break;
        }
    }
    // When progress is asked for but no thread could be started, the caller works alone instead of
    // waiting.
    if (progress && !pool.empty()) {
        while (done.load() < total && !failed.load() && !(stop && stop->load())) {
            progress(done.load(), total);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    } else {
        work();
    }
    for (std::thread& t : pool) t.join();
    // Thrown only after every thread has joined; the partial results are then not returned.
    if (failure) std::rethrow_exception(failure);
    // A last report, so the caller sees the final count even when the loop above ended between
    // reports.
    if (progress) progress(done.load(), total);
    return results;
}

std::vector<SizeResult> RunSizes(const TStrings& entries, const std::vector<size_t>& sizes,
                                 const RunSettings& settings, const SizesProgress& progress,
                                 const std::atomic<bool>* stop, const SizeLevelDone& levelDone) {
    std::vector<SizeResult> results;
    for (const size_t size : sizes) {
        if (stop && stop->load()) break;
        // Checked before that store is built, so earlier stores are already in `results` only if
        // the throw does not come.
        if (size > entries.size()) throw PlatformError("The list holds fewer pictures than a store asked for");
        // Each store takes the list's first entries, so picture i is the same file in every store
        // and, through TrialSeed, gets the same noise.
        const TStrings first(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(size));
        Evaluator evaluator;
        try {
            evaluator.Build(first, [&](BuildStage stage, size_t done, size_t total) {
                if (progress) progress(size, PhaseOf(stage), done, total);
                // The callback returns false once stop is set; a build that ends in
                // BuildCancelledError leaves that store out.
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
        LevelDone told;
        if (levelDone) told = [&](const LevelResult& level) { levelDone(size, level); };
        // A stopped Run still returns the counts of the batches it finished, and that store is
        // kept.
        result.levels = evaluator.Run(settings, searching, stop, told);
        results.push_back(std::move(result));
    }
    return results;
}

std::vector<size_t> DefaultSizes(size_t listed) {
    std::vector<size_t> sizes;
    if (listed == 0) return sizes;
    // For 10 pictures this gives 1, 2, 4, 8; since 20 < 24, the 8 is dropped, leaving 1, 2, 4, 10.
    // For 12 pictures the 8 stays, since 24 < 24 is false.
    for (size_t n = 1; n < listed; n *= 2) sizes.push_back(n);
    // A power of two too close below the list's size would only crowd the axis.
    if (!sizes.empty() && 2 * listed < 3 * sizes.back()) sizes.pop_back();
    sizes.push_back(listed);
    constexpr size_t kMost = 8;
    // Keeps the largest eight, so the list's own size always remains.
    if (sizes.size() > kMost) sizes.erase(sizes.begin(), sizes.end() - kMost);
    return sizes;
}

bool ParseSizes(const std::string& text, std::vector<size_t>& out) {
    std::vector<size_t> sizes;
    size_t from = 0;
    for (;;) {
        const size_t comma = text.find(',', from);
        std::string part = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        const size_t begin = part.find_first_not_of(" \t");
        const size_t last = part.find_last_not_of(" \t");
        part = begin == std::string::npos ? std::string() : part.substr(begin, last - begin + 1);
        // An empty part, as in "4,,8" or a trailing comma, is refused. The nine-digit limit keeps
        // stol from overflowing a long.
        if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string::npos) return false;
        const long value = std::stol(part);
        if (value < 1 || value > TArrayList::kCapacity) return false;
        sizes.push_back(static_cast<size_t>(value));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    // out is assigned only here, so a refused text leaves it as it was.
    out = std::move(sizes);
    return true;
}

bool WriteTextFile(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose is checked too, since buffered bytes may fail to reach the file only when it closes.
    return std::fclose(f) == 0 && ok;
}

namespace {
// A whole of zero or less gives 0 rather than dividing by it.
double Percent(int64_t part, int64_t whole) { return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0; }
}  // namespace

namespace {

// The column widths match TableRow's format, so heads and figures line up.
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
        // Levels with no trials, such as those a stopped run never reached, are left out.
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
    // "pictures " is nine characters wide, as "%8zu " is, so the prefix lines up with each row's
    // size.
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
            // The size goes before each row, so the CSV has one record per store and level.
            if (r.trials > 0) out += std::to_string(size.pictures) + "," + CsvRow(r);
        }
    }
    return out;
}
