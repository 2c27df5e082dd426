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
    // A bin laid open: what it summed and where that put it, read from the vote itself.
    struct OpenBin {
        int32_t digit = 0;
        // The bin's sum, the very value the vote compared with the other bins.
        Extended sum = 0;
        // Its place among all Q bins of the position in the order of `largest`: 1 for the
        // winner.
        int64_t place = 0;
        // The stored pictures whose code has `digit` at the position, in the order the vote
        // added their scores (picture order): starting from 0 and adding scores[k] for each k
        // in turn, in extended precision, gives `sum` bit for bit.
        std::vector<int32_t> voters;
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
        // The bins laid open when asked for (see Opening): the winner's first, then the bin of
        // each picture asked about, each digit once.
        std::vector<OpenBin> open;

        // The open bin of `digit`, or null when it was not laid open.
        const OpenBin* Opened(int32_t digit) const;
    };
    // Which bins of every code position a search lays open. Nothing by default: gathering the
    // voters costs a pass over the votes of each position and room for their numbers.
    struct Opening {
        // The winner's bin.
        bool winners = false;
        // The bin each of these stored pictures votes for (numbers outside the store are passed
        // over).
        std::vector<int32_t> pictures;

        bool Any() const { return winners || !pictures.empty(); }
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
