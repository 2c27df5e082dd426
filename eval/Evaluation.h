#pragma once

#include "Bitmap.h"
#include "ImageVectors.h"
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
};

// Called on the thread that runs the evaluation, about ten times a second.
using RunProgress = std::function<void(size_t done, size_t total)>;

class Evaluator {
public:
    // Builds the network from the listed pictures. A picture that cannot be read ends it with a
    // FileError naming that picture; an empty list is refused with a PlatformError.
    void Build(const TStrings& entries, const ReadProgress& progress = {});

    int32_t N() const { return N_; }
    int32_t WidthBound() const { return widthBound_; }
    int32_t HeightBound() const { return heightBound_; }
    size_t PictureCount() const { return pictures_.size(); }

    // What a search for a spoiled copy of picture `index` gives.
    static Outcome Classify(int32_t found, size_t index, size_t pictureCount);

    // Runs `trials` searches per picture and level, on up to `threads` threads (0: as many as
    // the machine has). Each trial draws from a generator of its own, seeded from `seed` and the
    // trial's place, so the counts do not depend on the number of threads. When `stop` becomes
    // true the work ends early; the counts then cover the pictures finished so far.
    std::vector<LevelResult> Run(const LevelRange& range, int trials, uint64_t seed, int threads = 0,
                                 const RunProgress& progress = {},
                                 const std::atomic<bool>* stop = nullptr);

private:
    // The counts of `trials` searches for picture `index` at noise `level`.
    LevelResult RunPicture(int level, size_t levelIndex, size_t index, int trials, uint64_t seed);

    TPrecKelv net_;
    std::vector<TBitmap> pictures_;
    int32_t N_ = 0;
    int32_t widthBound_ = 0;
    int32_t heightBound_ = 0;
};

// The seed of one trial's generator.
uint64_t TrialSeed(uint64_t seed, size_t levelIndex, size_t picture, int trial);

// The table printed on standard output, and the CSV file's text.
std::string FormatTable(const std::vector<LevelResult>& results);
std::string FormatCsv(const std::vector<LevelResult>& results);
