// The search of the classifier: the scores of the stored pictures vote, digit position by digit
// position, for the digits of the pictures' own codes.
#include "PrecKelvf.h"

#include "Extended.h"
#include "MatchCount.h"
#include "Parallel.h"
#include "StepwiseScores.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

// The digit that picture k votes for at position j, or -1 when it has none in 0..Q-1 (no code
// was made for it, or its code is shorter).
inline int32_t VoteOf(const TArrayList& codes, int32_t k, int32_t j, int32_t q) {
    if (k >= codes.Count()) return -1;
    const StoredVector& code = codes.At(k);
    if (j >= code.Length()) return -1;
    const int32_t d = code[j];
    return d >= 0 && d < q ? d : -1;
}

// ParallelFor when `spread`, otherwise the whole range on this thread.
void Spread(bool spread, int32_t count, int64_t costPerItem, const std::function<void(int32_t, int32_t)>& body) {
    if (spread) {
        ParallelFor(count, costPerItem, body);
    } else if (count > 0) {
        body(0, count);
    }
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

// Adds each picture's score to the bin it votes for (none for a vote of -1), in picture order.
// Consecutive pictures that vote for one bin are added up in a register, each sum rounded to
// extended precision as it would be in the bin itself.
void AddVotes(const std::vector<int32_t>& votes, const std::vector<Extended>& scores, std::vector<Extended>& bins) {
    for (size_t k = 0; k < votes.size();) {
        const int32_t d = votes[k];
        if (d < 0) {
            ++k;
            continue;
        }
        Extended sum = bins[static_cast<size_t>(d)];
        do {
            sum = sum + scores[k];
            ++k;
        } while (k < votes.size() && votes[k] == d);
        bins[static_cast<size_t>(d)] = sum;
    }
}

// The same for two code positions at once: every bin of either still takes its pictures' scores
// one by one in picture order, while the two running sums, one per position, are independent
// and are made side by side.
void AddVotes(const std::vector<int32_t>& votesA, const std::vector<int32_t>& votesB,
              const std::vector<Extended>& scores, std::vector<Extended>& binsA, std::vector<Extended>& binsB) {
    int32_t a = -1;
    int32_t b = -1;
    Extended sumA = 0;
    Extended sumB = 0;
    for (size_t k = 0; k < votesA.size(); ++k) {
        if (votesA[k] != a) {
            if (a >= 0) binsA[static_cast<size_t>(a)] = sumA;
            a = votesA[k];
            if (a >= 0) sumA = binsA[static_cast<size_t>(a)];
        }
        if (votesB[k] != b) {
            if (b >= 0) binsB[static_cast<size_t>(b)] = sumB;
            b = votesB[k];
            if (b >= 0) sumB = binsB[static_cast<size_t>(b)];
        }
        const Extended score = scores[k];
        if (a >= 0) sumA = sumA + score;
        if (b >= 0) sumB = sumB + score;
    }
    if (a >= 0) binsA[static_cast<size_t>(a)] = sumA;
    if (b >= 0) binsB[static_cast<size_t>(b)] = sumB;
}

// Empty bins past a position's highest digit that a decision lists at least, when asked for.
constexpr int64_t kListedEmpty = 1024;

// Keeps the `kept` largest of the position's `q` bins in `position` (largest first, the lower
// digit first among equals, so the winner leads) and counts the bins that got a vote. `bins`
// holds the first of them; every bin past its end holds 0 and got no vote.
void Describe(const std::vector<Extended>& bins, int32_t q, const std::vector<int32_t>& votes, size_t kept,
              std::vector<char>& voted, TDecision::Position& position) {
    voted.assign(bins.size(), 0);
    for (const int32_t d : votes) {
        if (d >= 0) voted[static_cast<size_t>(d)] = 1;
    }
    position.voted = static_cast<int32_t>(std::count(voted.begin(), voted.end(), 1));
    std::vector<int32_t> order(bins.size());
    for (size_t l = 0; l < order.size(); ++l) order[l] = static_cast<int32_t>(l);
    const size_t sorted = std::min(kept, order.size());
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(sorted), order.end(),
                      [&bins](int32_t a, int32_t b) {
                          const Extended sa = bins[static_cast<size_t>(a)];
                          const Extended sb = bins[static_cast<size_t>(b)];
                          return sa != sb ? sa > sb : a < b;
                      });
    // The bins past the end rank after every bin of 0 or more (their digits are higher) and
    // before every negative one. No more of them are listed than there are bins, or
    // kListedEmpty when that is more, so that a huge Q asked for all its bins costs no more room
    // than the bins; the list then ends with them, and is still the start of the true order.
    const int64_t size = static_cast<int64_t>(bins.size());
    const int64_t beyond = std::max<int64_t>(0, int64_t{q} - size);
    const int64_t listedBeyond = std::min(beyond, std::max(size, kListedEmpty));
    kept = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kept), size + listedBeyond));
    position.largest.clear();
    position.largest.reserve(kept);
    size_t i = 0;
    while (i < sorted && position.largest.size() < kept && !(bins[static_cast<size_t>(order[i])] < 0)) {
        position.largest.push_back({order[i], bins[static_cast<size_t>(order[i])]});
        ++i;
    }
    for (int64_t l = 0; l < listedBeyond && position.largest.size() < kept; ++l) {
        position.largest.push_back({static_cast<int32_t>(size + l), 0});
    }
    if (listedBeyond < beyond) return;
    for (; i < sorted && position.largest.size() < kept; ++i) {
        position.largest.push_back({order[i], bins[static_cast<size_t>(order[i])]});
    }
}

// The place of bin `digit` among all `q` bins of a position, in the order of a decision's
// `largest`: 1 + the number of bins with a larger sum or an equal sum and a lower digit. `bins`
// as in Describe: the bins past its end hold 0 and have higher digits than any in it.
int64_t PlaceOf(const std::vector<Extended>& bins, int32_t q, int32_t digit) {
    const Extended sum = bins[static_cast<size_t>(digit)];
    int64_t before = 0;
    for (size_t l = 0; l < bins.size(); ++l) {
        if (bins[l] > sum || (bins[l] == sum && static_cast<int32_t>(l) < digit)) ++before;
    }
    if (sum < 0) before += std::max<int64_t>(0, int64_t{q} - static_cast<int64_t>(bins.size()));
    return before + 1;
}

// Lays open at one position the bins `open` asks for: the winner's, then the bin of each picture
// asked about (each digit once), with their sums as the vote left them, their places and their
// voters in picture order, the order in which AddVotes added their scores.
void Open(const std::vector<Extended>& bins, int32_t q, const std::vector<int32_t>& votes, int32_t winner,
          const TDecision::Opening& open, TDecision::Position& position) {
    position.open.clear();
    auto add = [&](int32_t digit) {
        for (const TDecision::OpenBin& bin : position.open)
            if (bin.digit == digit) return;
        TDecision::OpenBin bin;
        bin.digit = digit;
        bin.sum = bins[static_cast<size_t>(digit)];
        bin.place = PlaceOf(bins, q, digit);
        position.open.push_back(std::move(bin));
    };
    if (open.winners) add(winner);
    for (const int32_t k : open.pictures) {
        if (k < 0 || static_cast<size_t>(k) >= votes.size() || votes[static_cast<size_t>(k)] < 0) continue;
        add(votes[static_cast<size_t>(k)]);
    }
    for (size_t k = 0; k < votes.size(); ++k) {
        if (votes[k] < 0) continue;
        for (TDecision::OpenBin& bin : position.open)
            if (bin.digit == votes[k]) bin.voters.push_back(static_cast<int32_t>(k));
    }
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

int32_t TPrecKelv::Recognize(const TArray& query) { return Decide(query, 0).index; }

TDecision TPrecKelv::Decide(const TArray& query, int32_t keep, const TDecision::Opening& open) {
    if (FModified) BuildCodes();
    // No code length (and then Q may be below 2) has no digits to vote for: nothing is counted.
    if (FCodeLen <= 0) return Decided({}, keep, true);
    return Decided(CountMatches(FListData, query, N_, *FKernels), keep, true, nullptr, open);
}

std::vector<TDecision> TPrecKelv::DecideBatch(const std::vector<TArray>& queries, int32_t keep,
                                              TDecision::Parts parts) {
    if (FModified) BuildCodes();
    std::vector<TDecision> decisions(queries.size());
    if (queries.empty()) return decisions;
    // Counted in one pass over the store, unless there is nothing to count (as Decide).
    std::vector<std::vector<int32_t>> matches =
        FCodeLen > 0 ? CountMatchesBatch(FListData, queries, N_, *FKernels)
                     : std::vector<std::vector<int32_t>>(queries.size());
    // The digits each picture votes for do not depend on the query: read once for the batch.
    std::vector<std::vector<int32_t>> votes(static_cast<size_t>(std::max(FCodeLen, 0)));
    for (int32_t j = 0; j < FCodeLen; ++j) ReadVotes(j, votes[static_cast<size_t>(j)]);
    const bool quick = parts == TDecision::Parts::IndexAndMatches;
    if (quick && FCodeLen > 0 && N_ >= 1 && Q_ >= 2) {
        // How many pictures vote for each digit, the same for every query.
        std::vector<std::vector<int64_t>> voters(votes.size());
        for (size_t j = 0; j < votes.size(); ++j) {
            const int32_t highest = votes[j].empty() ? -1 : *std::max_element(votes[j].begin(), votes[j].end());
            voters[j].assign(static_cast<size_t>(std::min<int64_t>(Q_, int64_t{highest} + 2)), 0);
            for (const int32_t d : votes[j]) {
                if (d >= 0) ++voters[j][static_cast<size_t>(d)];
            }
        }
        const int64_t costPerQuery = int64_t{4} * (int64_t{FCodeLen} + 1) * static_cast<int64_t>(FListData.Count()) + 1;
        ParallelFor(static_cast<int32_t>(queries.size()), costPerQuery, [&](int32_t begin, int32_t end) {
            for (int32_t i = begin; i < end; ++i) {
                const auto at = static_cast<size_t>(i);
                decisions[at] = QuickDecided(std::move(matches[at]), votes, voters);
            }
        });
        return decisions;
    }
    // Each decision is made from its own counts by the one code a single search runs, on one
    // thread; the decisions share the cores among them.
    const int64_t costPerQuery =
        int64_t{64} * (int64_t{FCodeLen} + 1) * static_cast<int64_t>(FListData.Count()) + 1;
    ParallelFor(static_cast<int32_t>(queries.size()), costPerQuery, [&](int32_t begin, int32_t end) {
        for (int32_t i = begin; i < end; ++i) {
            const auto at = static_cast<size_t>(i);
            decisions[at] = Decided(std::move(matches[at]), quick ? 0 : keep, false, &votes);
            if (quick) {
                decisions[at].scores = {};
                decisions[at].positions = {};
            }
        }
    });
    return decisions;
}

// The winner of a position can mostly be told without the extended sums. Picture k's score is
// -((N-1)/Q) + m_k up to rounding, so the exact sum of a bin d is M_d - c_d (N-1)/Q, where M_d
// adds up the equal positions of its c_d pictures: Q times it is the integer
// M_d Q - c_d (N-1), the bin's key. The extended sum lies within a small bound of the exact one
// (see QuickBound); when the largest key exceeds every other by more than twice that bound
// (times Q), the extended sums rank the same bin first. Otherwise (equal keys, where only the
// rounding decides, or keys too close) the position's scores are summed one by one as in a
// single search.
TDecision TPrecKelv::QuickDecided(std::vector<int32_t> matches, const std::vector<std::vector<int32_t>>& votes,
                                  const std::vector<std::vector<int64_t>>& voters) const {
    TDecision decision;
    decision.n = N_;
    decision.q = Q_;
    // A bound on how far any bin's extended sum may lie from its exact sum. Let u = 2^-p be the
    // relative rounding error of one addition (p the precision in bits) and I = (N-1)/Q. A score
    // made from -I by adding 1 m times is off the exact -I + m by at most
    // u I + m u (I + m) (1+u)^m <= 2u (m+1)(I+m); a bin of c pictures summed one by one is off
    // the exact sum of its scores by at most u c A (1+u)^c <= 2u c A, A the sum of the scores'
    // sizes, at most the sum of (I + m) (1 + 2u(m+1)). Over all V pictures both are at most
    // 2u (T1 + V T2) (1 + tiny), with T1 the sum of (m+1)(I+m) and T2 that of I + m; taken twice
    // over, which covers that and the rounding of the bound's own arithmetic.
    const Extended i0 = static_cast<Extended>(N_ - 1) / static_cast<Extended>(Q_);
    // Integers (the sum of squares in 128 bits: up to 2^31 pictures of up to 2^62 each).
    int64_t wholeM = 0;
    unsigned __int128 wholeM2 = 0;
    for (const int32_t m : matches) {
        wholeM += m;
        wholeM2 += static_cast<uint64_t>(int64_t{m} * m);
    }
    const Extended sumM = static_cast<Extended>(wholeM);
    const Extended sumM2 = static_cast<Extended>(wholeM2);
    const Extended pictures = static_cast<Extended>(matches.size());
    const Extended t1 = sumM2 + (i0 + 1) * sumM + pictures * i0;
    const Extended t2 = pictures * i0 + sumM;
    const Extended unit = std::ldexp(Extended{1}, -std::numeric_limits<Extended>::digits);
    const Extended bound = 4 * unit * (t1 + pictures * t2);
    // Keys of two bins must differ by more than this for the larger to win for certain.
    const Extended apart = 2 * bound * static_cast<Extended>(Q_);

    std::vector<Extended> scores;  // made only when a position needs its extended sums
    std::vector<int64_t> equal;
    std::vector<Extended> bins;
    TArray digits(FCodeLen);
    for (int32_t j = 0; j < FCodeLen; ++j) {
        const std::vector<int32_t>& vote = votes[static_cast<size_t>(j)];
        const std::vector<int64_t>& count = voters[static_cast<size_t>(j)];
        equal.assign(count.size(), 0);
        for (size_t k = 0; k < vote.size(); ++k) {
            if (vote[k] >= 0) equal[static_cast<size_t>(vote[k])] += matches[k];
        }
        // The first largest key, and the largest of the others.
        using Key = __int128;
        auto keyOf = [&](size_t d) { return Key{equal[d]} * Q_ - Key{count[d]} * (N_ - 1); };
        size_t best = 0;
        Key top = keyOf(0);
        Key second = 0;
        bool hasSecond = false;
        for (size_t d = 1; d < count.size(); ++d) {
            const Key key = keyOf(d);
            if (key > top) {
                second = top;
                top = key;
                best = d;
                hasSecond = true;
            } else if (!hasSecond || key > second) {
                second = key;
                hasSecond = true;
            }
        }
        if (!hasSecond || static_cast<Extended>(top - second) > apart) {
            digits[j] = static_cast<int32_t>(best);
            continue;
        }
        if (scores.empty()) scores = ScoresOf(matches, false);
        bins.assign(count.size(), 0);
        AddVotes(vote, scores, bins);
        digits[j] = Winner(bins);
    }
    decision.index = Decoder(digits);
    decision.digits = std::move(digits);
    decision.matches = std::move(matches);
    return decision;
}

void TPrecKelv::ReadVotes(int32_t j, std::vector<int32_t>& votes) const {
    votes.resize(static_cast<size_t>(FListData.Count()));
    for (size_t k = 0; k < votes.size(); ++k) votes[k] = VoteOf(FListCode, static_cast<int32_t>(k), j, Q_);
}

TDecision TPrecKelv::Decided(std::vector<int32_t> matches, int32_t keep, bool spread,
                             const std::vector<std::vector<int32_t>>* given, const TDecision::Opening& open) const {
    TDecision decision;
    decision.n = N_;
    decision.q = Q_;
    if (FCodeLen <= 0) {
        decision.index = 0;  // the index of no digits
        return decision;
    }
    // A picture's score does not depend on the digit position: counted once, voted FCodeLen times.
    decision.scores = ScoresOf(matches, spread);
    decision.matches = std::move(matches);
    const std::vector<Extended>& scores = decision.scores;
    decision.positions.resize(static_cast<size_t>(FCodeLen));
    const size_t kept = static_cast<size_t>(std::max(keep, 0));

    // Each position's bins take the scores in picture order, whichever thread sums them, so
    // the positions can be voted on side by side.
    TArray digits(FCodeLen);
    const int64_t costPerPosition = int64_t{16} * static_cast<int64_t>(scores.size());
    Spread(spread, FCodeLen, costPerPosition, [&](int32_t first, int32_t end) {
        std::vector<int32_t> read[2];
        std::vector<Extended> bins[2];
        std::vector<char> voted;
        // Two positions at a time: their sums are independent of each other and are made side by side.
        for (int32_t j = first; j < end; j += 2) {
            const int32_t together = std::min(2, end - j);
            const std::vector<int32_t>* votes[2] = {nullptr, nullptr};
            for (int32_t p = 0; p < together; ++p) {
                if (!given) ReadVotes(j + p, read[p]);
                votes[p] = given ? &(*given)[static_cast<size_t>(j + p)] : &read[p];
                const int32_t highest = votes[p]->empty() ? -1 : *std::max_element(votes[p]->begin(), votes[p]->end());
                // Bins above highest + 1 hold 0 like the bin at highest + 1 and can never be
                // strictly greater than it, so they need not exist: a huge Q costs no memory.
                bins[p].assign(static_cast<size_t>(std::min<int64_t>(Q_, int64_t{highest} + 2)), 0);
            }
            if (together == 2) {
                AddVotes(*votes[0], *votes[1], scores, bins[0], bins[1]);
            } else {
                AddVotes(*votes[0], scores, bins[0]);
            }
            for (int32_t p = 0; p < together; ++p) {
                TDecision::Position& position = decision.positions[static_cast<size_t>(j + p)];
                position.winner = Winner(bins[p]);
                digits[j + p] = position.winner;
                if (kept > 0) Describe(bins[p], Q_, *votes[p], kept, voted, position);
                if (open.Any()) Open(bins[p], Q_, *votes[p], position.winner, open, position);
            }
        }
    });
    decision.index = Decoder(digits);
    decision.digits = std::move(digits);
    return decision;
}

std::vector<Extended> TPrecKelv::ScoresOf(const std::vector<int32_t>& matches, bool spread) const {
    const int32_t most = matches.empty() ? 0 : *std::max_element(matches.begin(), matches.end());
    const StepwiseScores score(N_, Q_, most);
    // Where there are fewer counts to tell apart than pictures, each score is looked up in a
    // table made of the same values; it takes no more room than the scores.
    std::vector<Extended> table;
    if (static_cast<size_t>(most) < matches.size()) {
        table.resize(static_cast<size_t>(most) + 1);
        for (int32_t m = 0; m <= most; ++m) table[static_cast<size_t>(m)] = score(m);
    }
    // Copied as bytes: the value's bits, sign of a zero included, move unchanged.
    auto scoreOf = [&](int32_t m, Extended& into) {
        if (table.empty()) {
            into = score(m);
        } else {
            std::memcpy(&into, &table[static_cast<size_t>(m)], sizeof(Extended));
        }
    };
    std::vector<Extended> scores(matches.size());
    Spread(spread, static_cast<int32_t>(matches.size()), 64, [&](int32_t begin, int32_t end) {
        for (int32_t k = begin; k < end; ++k) scoreOf(matches[static_cast<size_t>(k)], scores[static_cast<size_t>(k)]);
    });
    return scores;
}
