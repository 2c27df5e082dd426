#include "StepwiseScores.h"

#include "Wrap32.h"

#include <algorithm>
#include <cmath>

namespace {

// How many further additions of 1 to x are certainly exact: while a negative sum stays
// negative its size shrinks, and while a positive one stays below the next power of two its
// last bit stays where it is (scores stay far below 2^63, so 1 is a whole number of those
// bits). The step out of such a run is rounded and is made as it is, one addition.
int64_t ExactSteps(Extended x) {
    if (x < 0) return static_cast<int64_t>(std::ceil(-x)) - 1;
    if (x == 0) return 0;
    const Extended nextPower = std::ldexp(Extended{1}, std::ilogb(x) + 1);
    // nextPower - x is exact: x lies within a factor of two of it.
    return static_cast<int64_t>(std::ceil(nextPower - x)) - 1;
}

}  // namespace

Extended StepwiseScores::Initial(int32_t n, int32_t q) {
    return -(static_cast<Extended>(wrap32::Sub(n, 1)) / static_cast<Extended>(q));
}

StepwiseScores::StepwiseScores(int32_t n, int32_t q, int32_t most) {
    Extended x = Initial(n, q);
    int64_t m = 0;
    runs_.push_back({0, x});
    // An infinite or undefined start (Q of 0) stays what it is whatever is added.
    if (!std::isfinite(x)) return;
    for (;;) {
        const int64_t exact = std::min<int64_t>(ExactSteps(x), most - m);
        if (exact > 0) {
            x = x + static_cast<Extended>(exact);
            m += exact;
        }
        if (m >= most) break;
        x = x + 1;
        ++m;
        runs_.push_back({static_cast<int32_t>(m), x});
    }
}

Extended StepwiseScores::operator()(int32_t m) const {
    const auto after = std::upper_bound(runs_.begin(), runs_.end(), m,
                                        [](int32_t value, const Run& r) { return value < r.from; });
    const Run& run = *(after - 1);
    // Nothing added to the start: keep its sign, which adding 0 to -0 would lose.
    if (m == run.from) return run.start;
    return run.start + static_cast<Extended>(m - run.from);
}
