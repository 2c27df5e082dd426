#include "PrecKelvf.h"

#include "MatchCount.h"
#include "MessageRecorder.h"
#include "Vectors.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <random>
#include <tuple>
#include <string>
#include <vector>

using Texts = std::vector<std::string>;

namespace {

// The way of counting with this name, or nothing when this processor cannot run it.
const MatchKernels* KernelNamed(const std::string& name) {
    for (const MatchKernels* k : AvailableKernels())
        if (name == k->name) return k;
    return nullptr;
}

// Every way of counting there is; each runs where the processor has it.
const char* const kKernelNames[] = {"avx2", "sse2", "plain"};

struct Literal {
    static constexpr const char* kKernel = nullptr;
    static int32_t Run(TPrecKelv& net, const TArray& query) { return net.RecognizeLiteral(query); }
};
template <const char* const* Name>
struct Fast {
    static constexpr const char* kKernel = *Name;
    static int32_t Run(TPrecKelv& net, const TArray& query) {
        net.UseKernels(*KernelNamed(kKernel));
        return net.Recognize(query);
    }
};

// A classifier of N-element pictures with code base Q, holding `pictures` in order.
void Fill(TPrecKelv& net, int32_t n, int32_t q, const std::vector<TArray>& pictures,
          int32_t planned = -1) {
    net.SetParams(n, q, planned);
    for (const TArray& p : pictures) net.AddImage(p);
}

// A picture of N elements that equals `query` in its first `m` positions and in no other.
TArray MatchingIn(const TArray& query, int32_t m) {
    TArray p(query.Length());
    for (int32_t v = 0; v < query.Length(); ++v) p[v] = v < m ? query[v] : query[v] + 1;
    return p;
}

}  // namespace

template <class Way>
class Recognition : public ::testing::Test {
protected:
    void SetUp() override {
        if (Way::kKernel != nullptr && KernelNamed(Way::kKernel) == nullptr)
            GTEST_SKIP() << "this processor has no " << Way::kKernel;
    }
    int32_t Run(const TArray& query) { return Way::Run(net, query); }
    TPrecKelv net;
    MessageRecorder messages;
};

using Ways = ::testing::Types<Literal, Fast<&kKernelNames[0]>, Fast<&kKernelNames[1]>, Fast<&kKernelNames[2]>>;
TYPED_TEST_SUITE(Recognition, Ways);

TYPED_TEST(Recognition, TwoPicturesOfThreeElements) {
    // (N-1)/Q = 0.2: a picture scores its equal positions less 0.2.
    Fill(this->net, 3, 10, {Vec({1, 2, 3}), Vec({4, 5, 6})});
    struct Case {
        TArray query;
        int32_t index;
    };
    const Case cases[] = {
        {Vec({1, 2, 9}), 0},
        {Vec({4, 5, 6}), 1},
        {Vec({7, 7, 7}), 12},  // all scores negative: digit 2 (first empty bin), then 1
        {Vec({1, 2}), 0},      // positions past the query's end are not equal
        {TArray(), 12},
        {Vec({4, 5, 6, 1, 2, 3}), 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(this->Run(c.query), c.index) << ::testing::PrintToString(Values(c.query));
    }
    EXPECT_EQ(this->net.CodeLen(), 2);
    EXPECT_TRUE(this->messages.texts.empty());
}

TYPED_TEST(Recognition, EqualScoresGoToTheLowerDigit) {
    Fill(this->net, 3, 10, {Vec({1, 2, 3}), Vec({1, 2, 3})});
    EXPECT_EQ(this->Run(Vec({1, 2, 3})), 0);
}

TYPED_TEST(Recognition, OneElementSubtractsNothing) {
    // With N = 1 a picture that differs scores -0, which is no negative sum: digit 0 wins.
    Fill(this->net, 1, 10, {Vec({5}), Vec({7}), Vec({5})});
    EXPECT_EQ(this->Run(Vec({7})), 1);
    EXPECT_EQ(this->Run(Vec({5})), 0);
    EXPECT_EQ(this->Run(Vec({9})), 0);
}

TYPED_TEST(Recognition, EmptyStoreGivesZero) {
    const Texts calcOC{"Ошибка! TPrecKelv.CalcOC параметр FListData.Count<0"};
    for (int32_t planned : {-1, -100}) {
        this->messages.texts.clear();
        this->net.SetParams(3, 10, planned);
        EXPECT_EQ(this->Run(Vec({1, 2, 3})), 0);
        EXPECT_EQ(this->messages.texts, calcOC);
        EXPECT_EQ(this->Run(Vec({1, 2, 3})), 0);
        EXPECT_EQ(this->messages.texts, calcOC);  // the second call shows nothing
    }
    this->messages.texts.clear();
    this->net.SetParams(3, 10, 100);  // sized for the planned count: every bin stays 0
    EXPECT_EQ(this->Run(Vec({1, 2, 3})), 0);
    EXPECT_EQ(this->net.CodeLen(), 4);
    EXPECT_TRUE(this->messages.texts.empty());
}

TYPED_TEST(Recognition, AddingAPictureRebuildsTheCodes) {
    Fill(this->net, 3, 10, {Vec({1, 2, 3}), Vec({4, 5, 6})});
    EXPECT_EQ(this->Run(Vec({7, 8, 9})), 12);
    EXPECT_FALSE(this->net.Modified());
    this->net.AddImage(Vec({7, 8, 9}));
    EXPECT_TRUE(this->net.Modified());
    EXPECT_EQ(this->Run(Vec({7, 8, 9})), 2);
    EXPECT_EQ(this->net.Codes().Count(), 3);
}

TYPED_TEST(Recognition, ScoresAreBuiltOneAdditionAtATime) {
    // N = 6, Q = 7: adding 1 five times to -(5/7) rounds five times and lands below the
    // once-rounded 5 - 5/7.
    const long double stepwise = -(5.0L / 7.0L) + 1 + 1 + 1 + 1 + 1;
    const long double oneStep = 5.0L - 5.0L / 7.0L;
    ASSERT_LT(stepwise, oneStep);
    // Picture 0 equals the query in 5 positions, six others in none: the exact sum of the
    // scores is 0. Stepwise it is below 0 (with one-step scores it would be above), so at
    // positions 1 and 2 of the code bin 0 loses to the empty bin 1.
    long double sum = 0;
    sum = sum + stepwise;
    for (int i = 0; i < 6; ++i) sum = sum - 5.0L / 7.0L;
    ASSERT_LT(sum, 0);
    long double oneStepSum = 0;
    oneStepSum = oneStepSum + oneStep;
    for (int i = 0; i < 6; ++i) oneStepSum = oneStepSum - 5.0L / 7.0L;
    ASSERT_GT(oneStepSum, 0);

    const TArray query = Vec({1, 2, 3, 4, 5, 6});
    std::vector<TArray> pictures{MatchingIn(query, 5)};
    for (int i = 0; i < 6; ++i) pictures.push_back(MatchingIn(query, 0));
    Fill(this->net, 6, 7, pictures);
    EXPECT_EQ(this->Run(query), 0 + 1 * 7 + 1 * 49);
}

TYPED_TEST(Recognition, TheOrderOfTheSumDecidesTheTopDigit) {
    // N = 10, Q = 10: one picture equal in 9 positions scores 9 - 0.9, nine that differ
    // everywhere score -0.9 each; the exact sum is 0. Added from the matching picture on it
    // ends just below 0 (digits 1 win above position 0), added up to it it ends at 0.
    const TArray query = Vec({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    std::vector<TArray> pictures{MatchingIn(query, 9)};
    for (int i = 0; i < 9; ++i) pictures.push_back(MatchingIn(query, 0));
    Fill(this->net, 10, 10, pictures);
    EXPECT_EQ(this->Run(query), 110);

    std::vector<TArray> reversed(pictures.rbegin(), pictures.rend());
    Fill(this->net, 10, 10, reversed);
    EXPECT_EQ(this->Run(query), 9);
}

TYPED_TEST(Recognition, FourDigitsOfBase2000) {
    // 89443 pictures need 4 digits, and 2000^3 wraps to a negative value.
    this->net.SetParams(1, 2000, -100);
    for (int32_t k = 0; k < 89443; ++k) this->net.AddImage(Vec({k}));
    EXPECT_EQ(this->Run(Vec({89000})), 89000);
    EXPECT_EQ(this->net.CodeLen(), 4);

    // Two elements: every picture that differs scores -(1/2000), and when none is equal the
    // negative sum makes the top two digits 1. Position 0: bins 1443.. hold one picture fewer
    // than bins 0..1442; position 1: bin 45 is the first empty one.
    this->net.SetParams(2, 2000, -100);
    const TArray same = Vec({1, 1});
    for (int32_t k = 0; k < 89443; ++k) this->net.AddImage(same);
    const int32_t expected = 1443 + 45 * 2000 + 1 * 4000000 + TPrecKelv::Power(2000, 3);
    EXPECT_EQ(expected, -585843149);
    EXPECT_EQ(this->Run(Vec({0, 0})), expected);
    EXPECT_TRUE(this->messages.texts.empty());
}

TYPED_TEST(Recognition, NoCodesNoVotes) {
    // Q = 65536 with 300 pictures wants 3 digits, and 65536^2 wraps to 0: no picture gets a
    // code, every bin stays 0.
    this->net.SetParams(1, 65536, -1);
    for (int32_t k = 0; k < 300; ++k) this->net.AddImage(Vec({k}));
    EXPECT_EQ(this->Run(Vec({7})), 0);
    EXPECT_EQ(this->messages.texts, Texts{"Ошибка в TPrecKelv.Coder. Power(Q,FCodeLen-1)=0"});
    // A Q below 2: no code length, no digits.
    this->messages.texts.clear();
    this->net.SetParams(1, 1, -1);
    this->net.AddImage(Vec({7}));
    EXPECT_EQ(this->Run(Vec({7})), 0);
    EXPECT_EQ(this->messages.texts, Texts{"Ошибка! TPrecKelv.CalcOC параметр Q<2"});
}

// The fast search and the literal one over random and awkward stores must give the same index.
struct Store {
    const char* name;
    int32_t n, q, planned, count;
    int32_t lo, hi;  // element values drawn from lo..hi
    int32_t noise;   // positions of a stored picture changed to make a query
    int32_t queries = 12;  // such queries, besides a few fixed ones
    // Every so many pictures one element is set to 256, which keeps that picture in ints while
    // the others are bytes (0: none).
    int32_t intEvery = 0;
};

void PrintTo(const Store& s, std::ostream* os) { *os << s.name; }

class SameIndex : public ::testing::TestWithParam<std::tuple<Store, const char*>> {};

TEST_P(SameIndex, FastEqualsLiteral) {
    const Store s = std::get<0>(GetParam());
    const MatchKernels* kernels = KernelNamed(std::get<1>(GetParam()));
    if (kernels == nullptr) GTEST_SKIP() << "this processor has no " << std::get<1>(GetParam());
    MessageRecorder messages;
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int32_t> value(s.lo, s.hi);
    TPrecKelv net;
    net.UseKernels(*kernels);
    net.SetParams(s.n, s.q, s.planned);
    for (int32_t k = 0; k < s.count; ++k) {
        TArray p(s.n);
        for (int32_t v = 0; v < s.n; ++v) p[v] = value(rng);
        if (s.intEvery > 0 && k % s.intEvery == 0 && s.n > 0) p[k % s.n] = 256;
        net.AddImage(p);
    }
    std::vector<TArray> queries{TArray(), Vec({s.lo}), Vec({INT_MIN, INT_MAX, -1, 256})};
    for (int i = 0; i < s.queries && s.count > 0; ++i) {
        TArray q;
        net.Data().Get(static_cast<int32_t>(rng() % static_cast<uint32_t>(s.count)), q);
        q.SetLength(s.n + (i % 3) - 1);  // a private copy one shorter, as long, one longer
        for (int32_t j = 0; j < s.noise && q.Length() > 0; ++j) {
            q[static_cast<int32_t>(rng() % static_cast<uint32_t>(q.Length()))] = value(rng);
        }
        // Every fourth query also holds values no byte can equal.
        for (int32_t j = 0; i % 4 == 3 && j < 3 && q.Length() > 0; ++j) {
            q[static_cast<int32_t>(rng() % static_cast<uint32_t>(q.Length()))] = j == 0 ? -1 : 256 * j;
        }
        queries.push_back(q);
    }
    for (size_t i = 0; i < queries.size(); ++i) {
        const int32_t fast = net.Recognize(queries[i]);
        EXPECT_EQ(fast, net.RecognizeLiteral(queries[i])) << "query " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stores, SameIndex,
    ::testing::Combine(::testing::Values(
        Store{"bytes", 64, 2000, -100, 300, 0, 255, 20},
        Store{"fewValues", 12, 10, -1, 150, 0, 2, 3},  // many ties and shared bins
        Store{"negatives", 8, 3, -1, 200, -3, 3, 2},
        Store{"wide", 6, 7, -1, 120, INT_MIN, INT_MAX, 1},
        Store{"mixed", 40, 2000, -100, 50, -1, 256, 5},  // bytes but for a few elements
        Store{"someInts", 40, 2000, -100, 90, 0, 3, 5, 12, 3},  // byte pictures and int ones
        Store{"oneElementBase2", 1, 2, -1, 100, 0, 3, 0},
        Store{"twoDigitsPlanned", 5, 10, 5000, 30, 0, 1, 1},
        Store{"largeQ", 4, 100000, -1, 300, 0, 5, 1},
        Store{"emptyStore", 3, 10, -1, 0, 0, 1, 0},
        // Large enough to be counted on more than one thread, on either path.
        Store{"threadsBytes", 10201, 2000, -100, 420, 0, 255, 3000, 2},
        Store{"threadsInts", 10201, 2000, -100, 420, -1, 255, 3000, 2},
        Store{"threadsSomeInts", 10201, 2000, -100, 420, 0, 255, 3000, 4, 5}),
        ::testing::ValuesIn(kKernelNames)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
    });

// Stores whose scores sum to exactly 0 on paper, with the well-matching picture at every place.
TEST(SameIndexNearZero, EveryPlaceOfTheMatchingPicture) {
    const TArray query = Vec({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    for (int32_t place = 0; place < 10; ++place) {
        for (int32_t q : {10, 11, 7}) {
            TPrecKelv net;
            net.SetParams(10, q, -1);
            for (int32_t k = 0; k < 10; ++k) net.AddImage(MatchingIn(query, k == place ? 9 : 0));
            EXPECT_EQ(net.Recognize(query), net.RecognizeLiteral(query)) << place << " Q=" << q;
        }
    }
}
