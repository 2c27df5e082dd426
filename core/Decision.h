#pragma once

#include "Extended.h"
#include "TArray.h"

#include <cstdint>
#include <vector>

// Everything a search decided, for a reader who wants to see why it answered as it did.
struct TDecision {
    // What a search fills in: everything, or only `matches`, `digits` and `index` (enough for the
    // answer, Nearest and MostAlike; `scores` and `positions` stay empty).
    enum class Parts { All, IndexAndMatches };

    // One bin of a code position's vote: the digit and the sum of the scores of the pictures
    // whose code has that digit at that position.
    struct Bin {
        int32_t digit = 0;
        Extended sum = 0;
    };
    // One code position's vote.
    struct Position {
        // The largest bins, largest first (equal sums: the lower digit first), at most as many
        // as were asked for. The winner, when kept, is the first.
        std::vector<Bin> largest;
        // The digit that won: the first bin holding the largest sum.
        int32_t winner = 0;
        // Number of bins that at least one picture voted for.
        int32_t voted = 0;
    };

    int32_t n = 0;
    int32_t q = 0;
    // matches[k]: the number of positions in which stored picture k equals the query (0..n).
    std::vector<int32_t> matches;
    // scores[k]: picture k's score, -((n-1)/q) + matches[k], as the vote adds it.
    std::vector<Extended> scores;
    // positions[j]: the vote at code position j (least significant first).
    std::vector<Position> positions;
    // The winners read together, least significant first.
    TArray digits;
    // The index the digits stand for: what Recognize answers.
    int32_t index = 0;

    // The stored picture with the most equal positions, the lowest index among equals; -1 for
    // an empty store.
    int32_t Nearest() const;
    // The pictures ordered by equal positions, most first, equal counts by index; the first
    // `count` of them (all when there are fewer).
    std::vector<int32_t> MostAlike(size_t count) const;
};
