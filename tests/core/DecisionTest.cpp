// The whole decision of a search: its counts, scores and bins against a count made the long way,
// the nearest pictures, and a batch of searches against the same searches one at a time.
#include "PrecKelvf.h"

#include "MatchCount.h"
#include "MessageRecorder.h"
#include "StepwiseScores.h"
#include "Vectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

const MatchKernels* KernelNamed(const std::string& name) {
    for (const MatchKernels* k : AvailableKernels())
        if (name == k->name) return k;
    return nullptr;
}

// The 80 bits of an extended value, for comparing bit for bit (a -0 is not a 0 here).
std::vector<uint8_t> Bits(Extended x) {
    std::vector<uint8_t> bits(10);
    std::memcpy(bits.data(), &x, bits.size());
    return bits;
}

std::vector<std::vector<uint8_t>> Bits(const std::vector<Extended>& xs) {
    std::vector<std::vector<uint8_t>> out;
    for (Extended x : xs) out.push_back(Bits(x));
    return out;
}

// Every part of two decisions, the sums bit for bit.
void ExpectSameDecision(const TDecision& got, const TDecision& want) {
    EXPECT_EQ(got.n, want.n);
    EXPECT_EQ(got.q, want.q);
    EXPECT_EQ(got.matches, want.matches);
    EXPECT_EQ(Bits(got.scores), Bits(want.scores));
    EXPECT_EQ(got.index, want.index);
    EXPECT_EQ(Values(got.digits), Values(want.digits));
    ASSERT_EQ(got.positions.size(), want.positions.size());
    for (size_t j = 0; j < got.positions.size(); ++j) {
        const TDecision::Position& a = got.positions[j];
        const TDecision::Position& b = want.positions[j];
        EXPECT_EQ(a.winner, b.winner) << "position " << j;
        EXPECT_EQ(a.voted, b.voted) << "position " << j;
        ASSERT_EQ(a.largest.size(), b.largest.size()) << "position " << j;
        for (size_t i = 0; i < a.largest.size(); ++i) {
            EXPECT_EQ(a.largest[i].digit, b.largest[i].digit) << "position " << j << " bin " << i;
            EXPECT_EQ(Bits(a.largest[i].sum), Bits(b.largest[i].sum)) << "position " << j << " bin " << i;
        }
    }
}

struct Store {
    const char* name;
    int32_t n, q, count;
    int32_t lo, hi;        // element values drawn from lo..hi
    int32_t intEvery = 0;  // every so many pictures one element is 256, which keeps it in ints
};

void PrintTo(const Store& s, std::ostream* os) { *os << s.name; }

void FillRandom(TPrecKelv& net, const Store& s, std::mt19937& rng) {
    std::uniform_int_distribution<int32_t> value(s.lo, s.hi);
    net.SetParams(s.n, s.q, -1);
    for (int32_t k = 0; k < s.count; ++k) {
        TArray p(s.n);
        for (int32_t v = 0; v < s.n; ++v) p[v] = value(rng);
        if (s.intEvery > 0 && k % s.intEvery == 0) p[(k * 7) % s.n] = 256;
        net.AddImage(p);
    }
}

// `size` queries: stored pictures with a few positions changed, and among them, in turn, one cut
// to half of N, one longer than N, one with values no byte can hold, one empty.
std::vector<TArray> QueriesFor(const TPrecKelv& net, const Store& s, size_t size, std::mt19937& rng) {
    std::uniform_int_distribution<int32_t> value(s.lo, s.hi);
    std::vector<TArray> queries;
    for (size_t i = 0; i < size; ++i) {
        TArray q(s.n);
        if (s.count > 0) net.Data().Get(static_cast<int32_t>(rng() % static_cast<uint32_t>(s.count)), q);
        for (int32_t j = 0; j < s.n / 10; ++j) q[static_cast<int32_t>(rng() % static_cast<uint32_t>(s.n))] = value(rng);
        switch (i % 5) {
            case 1: q.SetLength(s.n / 2); break;
            case 2: q.SetLength(s.n + 3); break;
            case 3:
                q[0] = -1;
                q[s.n / 2] = 256;
                q[s.n - 1] = INT_MIN;
                break;
            case 4:
                if (i % 10 == 9) q = TArray();
                break;
            default: break;
        }
        queries.push_back(q);
    }
    return queries;
}

}  // namespace

// A batch's decisions equal the single searches', for every way of counting this processor has.
class SameAsOneAtATime : public ::testing::TestWithParam<std::tuple<Store, const char*>> {};

TEST_P(SameAsOneAtATime, EveryPartOfEveryDecision) {
    const Store s = std::get<0>(GetParam());
    const MatchKernels* kernels = KernelNamed(std::get<1>(GetParam()));
    if (kernels == nullptr) GTEST_SKIP() << "this processor has no " << std::get<1>(GetParam());
    MessageRecorder messages;
    std::mt19937 rng(99);
    TPrecKelv net;
    net.UseKernels(*kernels);
    FillRandom(net, s, rng);
    // One, two, an odd number, and more than one tile of queries, not a multiple of four.
    for (size_t size : {1, 2, 7, 37}) {
        SCOPED_TRACE("batch of " + std::to_string(size));
        const std::vector<TArray> queries = QueriesFor(net, s, size, rng);
        for (int32_t keep : {0, 3}) {
            const std::vector<TDecision> batch = net.DecideBatch(queries, keep);
            ASSERT_EQ(batch.size(), queries.size());
            for (size_t i = 0; i < queries.size(); ++i) {
                SCOPED_TRACE("query " + std::to_string(i) + ", keep " + std::to_string(keep));
                ExpectSameDecision(batch[i], net.Decide(queries[i], keep));
            }
        }
        // Asked for the index and matches only: those, and nothing else.
        const std::vector<TDecision> quick = net.DecideBatch(queries, 3, TDecision::Parts::IndexAndMatches);
        ASSERT_EQ(quick.size(), queries.size());
        for (size_t i = 0; i < queries.size(); ++i) {
            SCOPED_TRACE("query " + std::to_string(i) + ", index and matches only");
            const TDecision single = net.Decide(queries[i], 0);
            EXPECT_EQ(quick[i].index, single.index);
            EXPECT_EQ(Values(quick[i].digits), Values(single.digits));
            EXPECT_EQ(quick[i].matches, single.matches);
            EXPECT_EQ(quick[i].n, s.n);
            EXPECT_EQ(quick[i].q, s.q);
            EXPECT_TRUE(quick[i].scores.empty());
            EXPECT_TRUE(quick[i].positions.empty());
        }
    }
    EXPECT_TRUE(net.DecideBatch({}, 3).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Stores, SameAsOneAtATime,
    ::testing::Combine(::testing::Values(
                           // Long rows: several pieces per row, a last piece off the vector width,
                           // few values so that many positions are equal, two threads.
                           Store{"bytes", 1000, 2000, 200, 0, 3},
                           Store{"ints", 45, 10, 150, -2, 300},
                           Store{"mixed", 1000, 2000, 120, 0, 3, 3},
                           Store{"shorterThanAVector", 20, 3, 90, 0, 1},
                           // Two values in four positions and Q = 3: bins often hold equal sums.
                           Store{"ties", 4, 3, 60, 0, 1},
                           Store{"emptyStore", 50, 10, 0, 0, 1}),
                       ::testing::Values("avx2", "sse2", "plain")),
    [](const auto& info) { return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param); });

// The decision against the search done the long way: each picture's equal positions counted one
// by one, its score built by adding 1 for each, and every code position's Q bins summed in
// picture order.
TEST(Decision, AgreesWithTheLiteralSearch) {
    MessageRecorder messages;
    const Store stores[] = {{"fewValues", 12, 10, 150, 0, 2},
                            {"negatives", 8, 3, 200, -3, 3},
                            {"bytesBase2000", 64, 2000, 300, 0, 255, 7}};
    constexpr int32_t kKeep = 4;
    for (const Store& s : stores) {
        SCOPED_TRACE(s.name);
        std::mt19937 rng(5);
        TPrecKelv net;
        FillRandom(net, s, rng);
        // Bins laid open: the winners' and those of the first, a middle and the last picture.
        TDecision::Opening open;
        open.winners = true;
        open.pictures = {0, s.count / 2, s.count - 1};
        for (const TArray& query : QueriesFor(net, s, 10, rng)) {
            const TDecision d = net.Decide(query, kKeep, open);
            EXPECT_EQ(d.index, net.RecognizeLiteral(query));
            ASSERT_EQ(d.matches.size(), static_cast<size_t>(s.count));
            ASSERT_EQ(d.positions.size(), static_cast<size_t>(net.CodeLen()));
            std::vector<Extended> scores(static_cast<size_t>(s.count));
            for (int32_t k = 0; k < s.count; ++k) {
                const StoredVector& picture = net.Data().At(k);
                int32_t equal = 0;
                Extended score = StepwiseScores::Initial(s.n, s.q);
                for (int32_t v = 0; v < std::min(s.n, query.Length()); ++v) {
                    if (picture[v] == query[v]) {
                        ++equal;
                        score = score + 1;
                    }
                }
                EXPECT_EQ(d.matches[static_cast<size_t>(k)], equal) << "picture " << k;
                scores[static_cast<size_t>(k)] = score;
            }
            EXPECT_EQ(Bits(d.scores), Bits(scores));
            for (int32_t j = 0; j < net.CodeLen(); ++j) {
                std::vector<TDecision::Bin> bins(static_cast<size_t>(s.q));
                for (int32_t l = 0; l < s.q; ++l) bins[static_cast<size_t>(l)].digit = l;
                std::vector<bool> voted(static_cast<size_t>(s.q));
                for (int32_t k = 0; k < s.count; ++k) {
                    const int32_t digit = net.Codes().At(k)[j];
                    bins[static_cast<size_t>(digit)].sum = bins[static_cast<size_t>(digit)].sum + scores[static_cast<size_t>(k)];
                    voted[static_cast<size_t>(digit)] = true;
                }
                std::stable_sort(bins.begin(), bins.end(),
                                 [](const TDecision::Bin& a, const TDecision::Bin& b) { return a.sum > b.sum; });
                const TDecision::Position& p = d.positions[static_cast<size_t>(j)];
                // Each open bin: the literal bin's sum and place, and every picture of its digit.
                std::vector<int32_t> openDigits = {p.winner};
                for (const int32_t k : open.pictures) {
                    const int32_t digit = net.Codes().At(k)[j];
                    if (std::find(openDigits.begin(), openDigits.end(), digit) == openDigits.end())
                        openDigits.push_back(digit);
                }
                ASSERT_EQ(p.open.size(), openDigits.size()) << "position " << j;
                for (size_t o = 0; o < openDigits.size(); ++o) {
                    const TDecision::OpenBin& bin = p.open[o];
                    EXPECT_EQ(bin.digit, openDigits[o]) << "position " << j;
                    const auto at = std::find_if(bins.begin(), bins.end(),
                                                 [&](const TDecision::Bin& b) { return b.digit == bin.digit; });
                    EXPECT_EQ(Bits(bin.sum), Bits(at->sum)) << "position " << j << " digit " << bin.digit;
                    EXPECT_EQ(bin.place, at - bins.begin() + 1) << "position " << j << " digit " << bin.digit;
                    std::vector<int32_t> voters;
                    for (int32_t k = 0; k < s.count; ++k)
                        if (net.Codes().At(k)[j] == bin.digit) voters.push_back(k);
                    EXPECT_EQ(bin.voters, voters) << "position " << j << " digit " << bin.digit;
                }
                EXPECT_EQ(p.voted, std::count(voted.begin(), voted.end(), true)) << "position " << j;
                EXPECT_EQ(p.winner, bins[0].digit) << "position " << j;
                EXPECT_EQ(d.digits[j], p.winner) << "position " << j;
                // As many of the largest as were asked for, or every bin when there are fewer.
                ASSERT_EQ(p.largest.size(), static_cast<size_t>(std::min(kKeep, s.q))) << "position " << j;
                for (size_t i = 0; i < p.largest.size(); ++i) {
                    EXPECT_EQ(p.largest[i].digit, bins[i].digit) << "position " << j << " bin " << i;
                    EXPECT_EQ(Bits(p.largest[i].sum), Bits(bins[i].sum)) << "position " << j << " bin " << i;
                }
            }
        }
    }
    EXPECT_TRUE(messages.texts.empty());
}

// A batch asked for the index only tells most winners from the bins' exact sums, and must sum the
// scores one by one where those cannot tell: where two bins' exact sums are equal, the rounding of
// the extended sums (or, when they are equal too, the lower digit) decides. Each store below makes
// such a tie on purpose; the index must be the literal search's. (Exact sums that differ do so by
// at least 1/Q, far more than the rounding of a few additions can bridge, so rounding decides
// only among equal exact sums.)
TEST(Decision, IndexOnlyBatchSumsTheScoresWhereTheExactSumsTie) {
    MessageRecorder messages;
    // A picture of `n` elements that equals {1, 2, ..., n} in its first m positions only.
    auto matching = [](int32_t n, int32_t m) {
        TArray p(n);
        for (int32_t v = 0; v < n; ++v) p[v] = v < m ? v + 1 : v + 2;
        return p;
    };
    struct Case {
        const char* name;
        int32_t n, q;
        std::vector<int32_t> equal;  // equal positions of each stored picture, in order
        int32_t index;               // what the literal search answers
    };
    const Case cases[] = {
        // One picture scores 9 - 0.9, nine score -0.9: the exact sum of the bin of digit 0 at
        // positions 1 and 2 is 0, as the empty bin 1's. Summed from the matching picture on it
        // ends just below 0 and bin 1 wins; summed up to it, it ends at 0 and bin 0 wins.
        {"roundingDecides", 10, 10, {9, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 110},
        {"roundingDecidesReversed", 10, 10, {0, 0, 0, 0, 0, 0, 0, 0, 0, 9}, 9},
        // Pictures 1 and 2 equal the query alike and vote for digits 1 and 2 at position 0:
        // equal sums, the lower digit wins.
        {"equalBins", 6, 3, {0, 4, 4}, 1},
        // One equal position more for picture 2: only just the larger.
        {"oneApart", 6, 3, {0, 4, 5}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPrecKelv net;
        net.SetParams(c.n, c.q, -1);
        for (const int32_t m : c.equal) net.AddImage(matching(c.n, m));
        const TArray query = matching(c.n, c.n);
        ASSERT_EQ(net.RecognizeLiteral(query), c.index);
        const std::vector<TDecision> quick = net.DecideBatch({query, query}, 0, TDecision::Parts::IndexAndMatches);
        ASSERT_EQ(quick.size(), 2u);
        EXPECT_EQ(quick[0].index, c.index);
        EXPECT_EQ(quick[1].index, c.index);
    }
    EXPECT_TRUE(messages.texts.empty());
}

TEST(Decision, KeepsNoBinsUnlessAsked) {
    TPrecKelv net;
    net.SetParams(3, 10, -1);
    for (const TArray& p : {Vec({1, 2, 3}), Vec({4, 5, 6})}) net.AddImage(p);
    const TDecision d = net.Decide(Vec({4, 5, 6}), 0);
    EXPECT_EQ(d.index, 1);
    ASSERT_EQ(d.positions.size(), 2u);
    for (const TDecision::Position& p : d.positions) {
        EXPECT_TRUE(p.largest.empty());
        EXPECT_TRUE(p.open.empty());
    }
    // Bins kept, none laid open unless asked.
    for (const TDecision::Position& p : net.Decide(Vec({4, 5, 6}), 3).positions) EXPECT_TRUE(p.open.empty());
    EXPECT_EQ(d.positions[0].winner, 1);
    EXPECT_EQ(net.Decide(Vec({4, 5, 6}), -5).index, 1);  // a negative count keeps none either
}

TEST(Decision, EmptyBinsRankAboveNegativeOnesAndAHugeQListsFewOfThem) {
    // No picture equals the query: every score is negative, and so is every bin that got a
    // vote. Of the 2,000,000,000 bins all but a few are empty; 1024 of those past the highest
    // digit are listed, and no negative bin after them.
    MessageRecorder messages;
    TPrecKelv net;
    net.SetParams(3, 2000000000, -1);
    for (const TArray& p : {Vec({1, 1, 1}), Vec({2, 2, 2}), Vec({3, 3, 3})}) net.AddImage(p);
    const TDecision all = net.Decide(Vec({9, 9, 9}), INT_MAX);
    ASSERT_EQ(all.positions.size(), 2u);
    auto digits = [](const TDecision::Position& p) {
        std::vector<int32_t> out;
        for (const TDecision::Bin& b : p.largest) {
            EXPECT_EQ(b.sum, 0) << b.digit;
            out.push_back(b.digit);
        }
        return out;
    };
    auto from = [](int32_t first, int32_t count) {
        std::vector<int32_t> out(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) out[static_cast<size_t>(i)] = first + i;
        return out;
    };
    // Position 0: pictures vote 0, 1, 2; bin 3, the first empty one, wins.
    EXPECT_EQ(digits(all.positions[0]), from(3, 1 + 1024));
    EXPECT_EQ(all.positions[0].winner, 3);
    // Position 1: every picture votes 0.
    EXPECT_EQ(digits(all.positions[1]), from(1, 1 + 1024));
    EXPECT_EQ(digits(net.Decide(Vec({9, 9, 9}), 2).positions[0]), from(3, 2));
    EXPECT_EQ(all.index, 3 + 1 * 2000000000);
}

// With more pictures than Q, each code position's vote sums the scores of whole groups of
// pictures: here the group of pictures that are all fairly alike outvotes the one picture that
// equals the query everywhere.
TEST(Decision, TheVoteCanChooseAnotherPictureThanTheNearest) {
    MessageRecorder messages;
    TPrecKelv net;
    net.SetParams(3, 2, -1);  // scores are equal positions less (3-1)/2
    for (const TArray& p : {Vec({1, 2, 9}), Vec({1, 9, 3}), Vec({9, 2, 3}), Vec({1, 2, 8}), Vec({1, 2, 3})}) {
        net.AddImage(p);
    }
    const TArray query = Vec({1, 2, 3});
    const TDecision d = net.Decide(query, 2);
    EXPECT_EQ(d.matches, (std::vector<int32_t>{2, 2, 2, 2, 3}));
    EXPECT_EQ(d.Nearest(), 4);
    EXPECT_EQ(d.MostAlike(2), (std::vector<int32_t>{4, 0}));
    // Codes of 4 binary digits: at position 2 pictures 0-3 (score 1 each) have a 0, picture 4
    // (score 2) a 1.
    ASSERT_EQ(d.positions.size(), 4u);
    const TDecision::Position& third = d.positions[2];
    ASSERT_EQ(third.largest.size(), 2u);
    EXPECT_EQ(third.largest[0].digit, 0);
    EXPECT_EQ(third.largest[0].sum, 4);
    EXPECT_EQ(third.largest[1].digit, 1);
    EXPECT_EQ(third.largest[1].sum, 2);
    EXPECT_EQ(d.index, 0);
    EXPECT_EQ(net.RecognizeLiteral(query), 0);
    EXPECT_TRUE(messages.texts.empty());
}

// What the explanation shows of a bin: the scores of its voters, added up from 0 in the order
// listed, make the very sum the vote compared, bit for bit, for an answer that is the chosen
// picture, one where a bin of several fair pictures outvotes the copy of the query, and one that
// names no stored picture. N = 6 and Q = 3: scores are equal positions less 5/3, which no binary
// fraction holds, so sums in another order may differ in their last bits.
TEST(Decision, OpenBinsAddUpAsTheVoteAddedThem) {
    MessageRecorder messages;
    const TArray query = Vec({1, 2, 3, 4, 5, 6});
    struct Case {
        const char* name;
        std::vector<int32_t> equal;  // equal positions of pictures 0..8
        int32_t chosen;
        int32_t index;
        std::vector<int32_t> winners;  // at positions 0..3
    };
    const Case cases[] = {
        // Digit 1 (pictures 1, 4, 7) wins position 0 and digit 1 (pictures 3, 4, 5) position 1.
        {"found", {3, 3, 3, 3, 6, 3, 3, 3, 3}, 4, 4, {1, 1, 0, 0}},
        // Picture 2 is the query itself, but pictures 0, 3 and 6 (4 equal each) fill the bin of
        // digit 0 at position 0: 3 x 7/3 = 7 against 13/3 - 2 x 5/3 = 1.
        {"outvoted", {4, 1, 6, 4, 1, 0, 4, 1, 0}, 2, 0, {0, 0, 0, 0}},
        // Nothing equal: every bin that got a vote is negative. At positions 0 and 1 all three
        // digits got votes and the lowest wins; at positions 2 and 3 all nine vote 0 and the
        // empty bin 1 wins. 9 + 27 = 36 is no stored picture.
        {"none", {0, 0, 0, 0, 0, 0, 0, 0, 0}, 2, 36, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPrecKelv net;
        net.SetParams(6, 3, -1);
        for (const int32_t m : c.equal) {
            TArray p(6);
            for (int32_t v = 0; v < 6; ++v) p[v] = v < m ? query[v] : query[v] + 100;
            net.AddImage(p);
        }
        TDecision::Opening open;
        open.winners = true;
        open.pictures = {c.chosen};
        const TDecision d = net.Decide(query, 8, open);
        ASSERT_EQ(d.index, c.index);
        ASSERT_EQ(d.index, net.RecognizeLiteral(query));
        ASSERT_EQ(d.positions.size(), c.winners.size());
        for (size_t j = 0; j < d.positions.size(); ++j) {
            const TDecision::Position& p = d.positions[j];
            EXPECT_EQ(p.winner, c.winners[j]) << "position " << j;
            // The chosen picture's digit: its index written in base 3.
            int32_t chosenDigit = c.chosen;
            for (size_t i = 0; i < j; ++i) chosenDigit /= 3;
            chosenDigit %= 3;
            ASSERT_NE(p.Opened(p.winner), nullptr) << "position " << j;
            ASSERT_NE(p.Opened(chosenDigit), nullptr) << "position " << j;
            EXPECT_EQ(p.open.size(), p.winner == chosenDigit ? 1u : 2u) << "position " << j;
            EXPECT_EQ(p.open.front().digit, p.winner) << "position " << j;
            EXPECT_EQ(p.open.front().place, 1) << "position " << j;
            for (const TDecision::OpenBin& bin : p.open) {
                Extended sum = 0;
                for (const int32_t k : bin.voters) sum = sum + d.scores[static_cast<size_t>(k)];
                EXPECT_EQ(Bits(sum), Bits(bin.sum)) << "position " << j << " digit " << bin.digit;
                // The same sum the chart shows among the largest bins.
                const auto kept = std::find_if(p.largest.begin(), p.largest.end(),
                                               [&](const TDecision::Bin& b) { return b.digit == bin.digit; });
                ASSERT_NE(kept, p.largest.end());
                EXPECT_EQ(Bits(kept->sum), Bits(bin.sum));
                EXPECT_EQ(bin.place, kept - p.largest.begin() + 1);
            }
        }
    }
    EXPECT_TRUE(messages.texts.empty());
}

TEST(Decision, NearestAndMostAlikeBreakTiesByIndex) {
    struct Case {
        std::vector<int32_t> matches;
        size_t count;
        int32_t nearest;
        std::vector<int32_t> mostAlike;
    };
    const Case cases[] = {
        {{3, 5, 5, 1, 5}, 3, 1, {1, 2, 4}},
        {{3, 5, 5, 1, 5}, 10, 1, {1, 2, 4, 0, 3}},
        {{0, 0, 0}, 2, 0, {0, 1}},
        {{2, 7}, 0, 1, {}},
        {{}, 5, -1, {}},
    };
    for (const Case& c : cases) {
        TDecision d;
        d.matches = c.matches;
        EXPECT_EQ(d.Nearest(), c.nearest) << ::testing::PrintToString(c.matches);
        EXPECT_EQ(d.MostAlike(c.count), c.mostAlike) << ::testing::PrintToString(c.matches);
    }
}
