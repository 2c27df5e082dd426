// The search of the classifier: the scores of the stored pictures vote, digit position by digit
// position, for the digits of the pictures' own codes.
#include "PrecKelvf.h"

#include "Extended.h"
#include "MatchCount.h"
#include "Parallel.h"
#include "Wrap32.h"

#include <algorithm>
#include <vector>

namespace {

// The score of a picture before any position is counted: -((N-1)/Q), the quotient of the
// integers rounded once to extended precision.
Extended InitialScore(int32_t n, int32_t q) {
    return -(static_cast<Extended>(wrap32::Sub(n, 1)) / static_cast<Extended>(q));
}

// The digit that picture k votes for at position j, or -1 when it has none in 0..Q-1 (no code
// was made for it, or its code is shorter).
int32_t VoteOf(const TArrayList& codes, int32_t k, int32_t j, int32_t q) {
    if (k >= codes.Count()) return -1;
    const TArray& code = codes.At(k);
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

// score[m]: the score of a picture equal to the query in m positions, for m up to `most`,
// made by the very additions of 1 the picture-by-picture count does, so each value is
// bit-identical to it.
std::vector<Extended> StepwiseScores(int32_t n, int32_t q, int32_t most) {
    std::vector<Extended> score(static_cast<size_t>(most) + 1);
    score[0] = InitialScore(n, q);
    for (size_t m = 1; m < score.size(); ++m) score[m] = score[m - 1] + 1;
    return score;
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
            const TArray& picture = FListData.At(k);
            Extended score = InitialScore(N_, Q_);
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
    const std::vector<int32_t> matches = CountMatches(query);
    const int32_t most = matches.empty() ? 0 : *std::max_element(matches.begin(), matches.end());
    const std::vector<Extended> score = StepwiseScores(N_, Q_, most);

    std::vector<int32_t> votes(matches.size());
    std::vector<Extended> bins;
    TArray digits(FCodeLen);
    for (int32_t j = 0; j < FCodeLen; ++j) {
        int32_t highest = -1;
        for (size_t k = 0; k < votes.size(); ++k) {
            votes[k] = VoteOf(FListCode, static_cast<int32_t>(k), j, Q_);
            highest = std::max(highest, votes[k]);
        }
        // Bins above highest + 1 hold 0 like the bin at highest + 1 and can never be strictly
        // greater than it, so they need not exist: a huge Q costs no memory.
        bins.assign(static_cast<size_t>(std::min<int64_t>(Q_, int64_t{highest} + 2)), 0);
        for (size_t k = 0; k < votes.size(); ++k) {
            if (votes[k] < 0) continue;
            Extended& bin = bins[static_cast<size_t>(votes[k])];
            bin = bin + score[static_cast<size_t>(matches[k])];
        }
        digits[j] = Winner(bins);
    }
    return Decoder(digits);
}

std::vector<int32_t> TPrecKelv::CountMatches(const TArray& query) const {
    const int32_t count = FListData.Count();
    std::vector<int32_t> matches(static_cast<size_t>(count));
    int32_t* out = matches.data();
    // Each count lands in a slot of its own and is an integer: how the pictures are split over
    // threads cannot change it.
    if (FBytes.Valid() && FBytes.Count() == count) {
        const ByteQuery q = MakeByteQuery(query, N_);
        ParallelFor(count, N_, [&](int32_t begin, int32_t end) {
            for (int32_t k = begin; k < end; ++k) {
                out[k] = CountEqualBytes(FBytes.Row(k), q.bytes.data(), q.mask.data(), q.bytes.size());
            }
        });
    } else {
        // The slower path, for elements outside 0..255. Positions past the query's end count
        // as not equal.
        const size_t readable = static_cast<size_t>(std::max(0, std::min(N_, query.Length())));
        ParallelFor(count, N_, [&](int32_t begin, int32_t end) {
            for (int32_t k = begin; k < end; ++k) {
                out[k] = CountEqualInts(FListData.At(k).Data(), query.Data(), readable);
            }
        });
    }
    return matches;
}
