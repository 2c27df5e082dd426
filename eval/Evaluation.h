#pragma once

#include "Bitmap.h"
#include "ImageVectors.h"
#include "NetBuild.h"
#include "PrecKelvf.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Measures the classifier: builds the network from a picture list exactly as the window's
// build does, then spoils every listed picture with the window's noise at a range of levels,
// searches for it, and counts the outcomes.

// Where one search ends up.
enum class Outcome { Found, Other, None };

// The noise levels to try: first, first + step, ... up to last.
struct LevelRange {
    int first = 0;
    int last = 100;
    int step = 5;
    std::vector<int> Levels() const;
};

// The outcome counts of one noise level.
struct LevelResult {
    int level = 0;
    int64_t trials = 0;
    int64_t found = 0;   // the chosen picture
    int64_t other = 0;   // another listed picture
    int64_t none = 0;    // an index that names no listed picture
    // Searches in which the stored picture with the most equal positions (the lowest index
    // among equals) was the chosen one, whatever the vote answered.
    int64_t nearest = 0;
};

// The counts of every level for a store of the first `pictures` pictures of a list.
struct SizeResult {
    size_t pictures = 0;
    int32_t N = 0;
    std::vector<LevelResult> levels;
};

// What a run does: `trials` searches per picture and level, with noise drawn from `seed`, on
// up to `threads` threads (0: as many as the machine has), `batch` searches at a time against
// the store (0: DefaultBatchSize), for every stored picture or, when `sample` is more than 0
// and less than the store holds, for that many of them (SampledPictures), the same at every
// level.
struct RunSettings {
    LevelRange levels;
    int trials = 10;
    uint64_t seed = 0;
    int threads = 0;
    size_t batch = 0;
    size_t sample = 0;
};

// Called on the thread that runs the evaluation, about ten times a second, with the number of
// searches done.
using RunProgress = std::function<void(size_t done, size_t total)>;
// Called with a level's counts once all its searches are counted, level after level in the
// order of the range, on one of the threads that search (never two at once).
using LevelDone = std::function<void(const LevelResult& level)>;

// The pictures of a store of `pictures` searched at each level: every one when `sample` is 0
// or not less than `pictures`, else `sample` of them drawn without repeats from `seed`;
// ascending either way. A picture keeps its own noise whether it is drawn or all are searched.
std::vector<size_t> SampledPictures(size_t pictures, size_t sample, uint64_t seed);

// The searches handed to the store at once when none is asked for: as many queries as fit in
// half of the processor's second-level cache at a byte an element (how the store compares
// them), so that each stored row is compared with all of them while it is in cache; no more
// than keep the batch's decisions (a count and a score per stored picture each) within 64 MiB;
// from 1 to 1024.
size_t DefaultBatchSize(int32_t N, size_t pictures);
// The size of the processor's second-level cache in bytes (256 KiB when it cannot be told).
size_t SecondLevelCacheBytes();

class Evaluator {
public:
    // Builds the network from the listed pictures. A picture that cannot be read ends it with a
    // FileError naming that picture; an empty list is refused with a PlatformError.
    void Build(const TStrings& entries, const BuildProgress& progress = {});

    int32_t N() const { return N_; }
    int32_t WidthBound() const { return widthBound_; }
    int32_t HeightBound() const { return heightBound_; }
    size_t PictureCount() const { return pictures_.size(); }

    // What a search for a spoiled copy of picture `index` gives.
    static Outcome Classify(int32_t found, size_t index, size_t pictureCount);

    // Runs the searches `settings` asks for. They are taken in a fixed order (level, then
    // picture, then trial) and cut into batches of consecutive searches; each trial draws from a
    // generator of its own, seeded from the seed and the trial's place, so the counts depend
    // neither on the batch size nor on the number of threads. When `stop` becomes true the work
    // ends early; the counts then cover the batches finished so far. `levelDone` hears of each
    // level as soon as it is complete. An error on any thread (std::bad_alloc when a batch cannot
    // get memory) stops every thread and is thrown here.
    std::vector<LevelResult> Run(const RunSettings& settings, const RunProgress& progress = {},
                                 const std::atomic<bool>* stop = nullptr, const LevelDone& levelDone = {});

private:
    // Adds to `counts` (one entry per level) the outcomes of searches first .. end-1 of the run,
    // which searches the pictures `searched`.
    void RunBatch(const std::vector<int>& levels, const RunSettings& settings, const std::vector<size_t>& searched,
                  size_t first, size_t end, std::vector<LevelResult>& counts);

    TPrecKelv net_;
    std::vector<TBitmap> pictures_;
    int32_t N_ = 0;
    int32_t widthBound_ = 0;
    int32_t heightBound_ = 0;
};

// Which part of the work `progress` is told of: the build's two stages (counted in pictures),
// or the searches.
enum class Phase { Sizing, Storing, Searching };
// The phase of a build's stage.
inline Phase PhaseOf(BuildStage stage) { return stage == BuildStage::Sizing ? Phase::Sizing : Phase::Storing; }
// Told, for the store of `size` pictures, how far a phase is.
using SizesProgress = std::function<void(size_t size, Phase phase, size_t done, size_t total)>;
// Told of each complete level of the store of `size` pictures, as LevelDone is.
using SizeLevelDone = std::function<void(size_t size, const LevelResult& level)>;

// For each of `sizes` (ascending, none above the list's length), builds the network from the
// first that many entries, as the window builds a list of them, and runs `settings` on it.
// Picture i gets the same noise in every store, so the stores differ only in their size. A
// picture that cannot be read ends it as Build does. When `stop` becomes true the work ends
// early with the stores finished and the batches done of the current one.
std::vector<SizeResult> RunSizes(const TStrings& entries, const std::vector<size_t>& sizes,
                                 const RunSettings& settings, const SizesProgress& progress = {},
                                 const std::atomic<bool>* stop = nullptr, const SizeLevelDone& levelDone = {});

// The store sizes compared when none are given for a list of `listed` pictures: the powers of
// two below it and the list's own size, at most eight sizes, ascending; a power of two that the
// list's size is not half as large again as is left out.
std::vector<size_t> DefaultSizes(size_t listed);
// Reads a comma-separated list of store sizes from 1 to the store's capacity, in any order and
// with repeats, into `out`, ascending and each once; false (and `out` untouched) on a mistake.
bool ParseSizes(const std::string& text, std::vector<size_t>& out);
// Writes `text` to the file `path` as it is; false when it cannot.
bool WriteTextFile(const std::string& path, const std::string& text);

// The seed of one trial's generator.
uint64_t TrialSeed(uint64_t seed, size_t levelIndex, size_t picture, int trial);

// The table printed on standard output, and the CSV file's text.
std::string FormatTable(const std::vector<LevelResult>& results);
std::string FormatCsv(const std::vector<LevelResult>& results);
// The same for several stores: a row per store and level, the store's size first.
std::string FormatSizesTable(const std::vector<SizeResult>& results);
std::string FormatSizesCsv(const std::vector<SizeResult>& results);
