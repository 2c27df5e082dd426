// The search of the classifier: the scores of the stored pictures vote, digit position by digit
// position, for the digits of the pictures' own codes.
#include "PrecKelvf.h"

#include "Extended.h"
#include "MatchCount.h"
#include "Parallel.h"
#include "StepwiseScores.h"

#include <algorithm>
#include <vector>

namespace {

// The digit that picture k votes for at position j, or -1 when it has none in 0..Q-1 (no code
// was made for it, or its code is shorter).
int32_t VoteOf(const TArrayList& codes, int32_t k, int32_t j, int32_t q) {
    if (k >= codes.Count()) return -1;
    const StoredVector& code = codes.At(k);
    if (j >= code.Length()) return -1;
    const int32_t d = code[j];
    return d >= 0 && d < q ? d : -1;
}

// The first bin holding the largest value: a later bin wins only when strictly greater.
int32_t Winner(const std::vector<Extended>& bins) {
    int32_t winner = 0;
    Extended best = bins[0];
    for (size_t l = 1; l < bins.size(); ++l) {
        if (bins[l] > best) {
            best = bins[l];
            winner = static_cast<int32_t>(l);
        }
    }
    return winner;
}

}  // namespace

int32_t TPrecKelv::RecognizeLiteral(const TArray& query) {
    if (FModified) BuildCodes();
    // No code length (and then Q may be below 2): no digits to vote for, Decoder of none is 0.
    if (FCodeLen <= 0) return 0;
    std::vector<Extended> bins(static_cast<size_t>(Q_), 0);
    TArray digits(FCodeLen);
    const int32_t readable = std::min(N_, query.Length());
    for (int32_t j = 0; j < FCodeLen; ++j) {
        for (int32_t k = 0; k < FListData.Count(); ++k) {
            const StoredVector& picture = FListData.At(k);
            Extended score = StepwiseScores::Initial(N_, Q_);
            // Positions past the query's end count as not equal.
            for (int32_t v = 0; v < readable; ++v) {
                if (picture[v] == query[v]) score = score + 1;
            }
            const int32_t d = VoteOf(FListCode, k, j, Q_);
            if (d >= 0) bins[static_cast<size_t>(d)] = bins[static_cast<size_t>(d)] + score;
        }
        digits[j] = Winner(bins);
        std::fill(bins.begin(), bins.end(), 0);
    }
    return Decoder(digits);
}

int32_t TPrecKelv::Recognize(const TArray& query) {
    if (FModified) BuildCodes();
    // No code length (and then Q may be below 2): no digits to vote for, Decoder of none is 0.
    if (FCodeLen <= 0) return 0;
    // A picture's score does not depend on the digit position: count once, vote FCodeLen times.
    const std::vector<int32_t> matches = CountMatches(FListData, query, N_, *FKernels);
    const std::vector<Extended> scores = ScoresOf(matches);

    // Each position's bins take the scores in picture order, whichever thread sums them, so
    // the positions can be voted on side by side.
    TArray digits(FCodeLen);
    const int64_t costPerPosition = int64_t{16} * static_cast<int64_t>(matches.size());
    ParallelFor(FCodeLen, costPerPosition, [&](int32_t first, int32_t end) {
        std::vector<int32_t> votes(matches.size());
        std::vector<Extended> bins;
        for (int32_t j = first; j < end; ++j) {
            int32_t highest = -1;
            for (size_t k = 0; k < votes.size(); ++k) {
                votes[k] = VoteOf(FListCode, static_cast<int32_t>(k), j, Q_);
                highest = std::max(highest, votes[k]);
            }
            // Bins above highest + 1 hold 0 like the bin at highest + 1 and can never be
            // strictly greater than it, so they need not exist: a huge Q costs no memory.
            bins.assign(static_cast<size_t>(std::min<int64_t>(Q_, int64_t{highest} + 2)), 0);
            for (size_t k = 0; k < votes.size(); ++k) {
                if (votes[k] < 0) continue;
                Extended& bin = bins[static_cast<size_t>(votes[k])];
                bin = bin + scores[k];
            }
            digits[j] = Winner(bins);
        }
    });
    return Decoder(digits);
}

std::vector<Extended> TPrecKelv::ScoresOf(const std::vector<int32_t>& matches) const {
    const int32_t most = matches.empty() ? 0 : *std::max_element(matches.begin(), matches.end());
    const StepwiseScores score(N_, Q_, most);
    std::vector<Extended> scores(matches.size());
    ParallelFor(static_cast<int32_t>(matches.size()), 64, [&](int32_t begin, int32_t end) {
        for (int32_t k = begin; k < end; ++k) scores[static_cast<size_t>(k)] = score(matches[static_cast<size_t>(k)]);
    });
    return scores;
}
