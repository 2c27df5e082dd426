#pragma once

#include "ImageVectors.h"
#include "PrecKelvf.h"

#include <cstdint>

// The network's parameters as a build found them.
struct NetParams {
    int32_t N = 0;
    int32_t Q = 0;
    int32_t heightBound = 0;
    int32_t widthBound = 0;
};

// Builds `Net` from the listed pictures: CalcNetParams, a check that the store fits, Clear,
// SetParams(N, Q, -100) and GetDateFromImages, in this order. Every picture is opened twice;
// `progress` hears of both passes as one count of 2 x entries. An error before Clear (an
// unreadable picture, a store that would not fit, a cancel) leaves `Net` as it was.
NetParams BuildNet(const TStrings& entries, TPrecKelv& Net, const ReadProgress& progress = {});
