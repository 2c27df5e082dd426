#pragma once

#include "Extended.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The score of a picture that equals the query in m positions, made as a picture-by-picture
// count makes it: -((N-1)/Q) to start, then 1 added once for every equal position, each sum
// rounded to extended precision. Those additions are exact but where a sum changes sign or
// enters a higher power of two; the table keeps only the runs between such steps (a few dozen),
// so any m costs a lookup and one exact addition, and no room is taken per position.
class StepwiseScores {
public:
    // Scores for m from 0 to `most`.
    StepwiseScores(int32_t n, int32_t q, int32_t most);

    // The score after m additions (0 <= m <= most), bit-identical to adding 1 m times.
    Extended operator()(int32_t m) const;

    // The score of a picture before any position is counted: -((N-1)/Q), the quotient of the
    // integers rounded once to extended precision.
    static Extended Initial(int32_t n, int32_t q);

    // Number of runs held, for tests.
    size_t Runs() const { return runs_.size(); }

private:
    // The scores of m = from, from+1, ... up to the next run's `from` are start + (m - from),
    // every one of them exactly.
    struct Run {
        int32_t from;
        Extended start;
    };
    std::vector<Run> runs_;
};
