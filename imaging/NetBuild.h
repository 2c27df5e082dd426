#pragma once

#include "ImageVectors.h"
#include "PrecKelvf.h"

#include <cstddef>
#include <cstdint>
#include <functional>

// The network's parameters as a build found them.
struct NetParams {
    int32_t N = 0;
    int32_t Q = 0;
    int32_t heightBound = 0;
    int32_t widthBound = 0;
};

// The two stages of a build; each reads every listed picture once.
enum class BuildStage {
    Sizing,   // the pictures' sizes, for the network's bounds (CalcNetParams)
    Storing,  // their pixels, into the store (GetDateFromImages)
};

// Told after each picture of a stage: `done` of the `total` listed pictures; false cancels.
using BuildProgress = std::function<bool(BuildStage stage, size_t done, size_t total)>;

// Builds `Net` from the listed pictures: CalcNetParams, a check that the store fits, Clear,
// SetParams(N, Q, -100) and GetDateFromImages, in this order. Every picture is opened twice,
// once in each stage, and `progress` counts the pictures of each stage from 1 to their number.
// An error before Clear (an unreadable picture, a store that would not fit, a cancel) leaves
// `Net` as it was.
NetParams BuildNet(const TStrings& entries, TPrecKelv& Net, const BuildProgress& progress = {});
