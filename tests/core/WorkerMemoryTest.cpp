// Searches whose threads cannot get memory: the error comes back on the thread that asked, after
// every thread has ended, and the store answers afterwards exactly as before.
#include "Parallel.h"
#include "PrecKelvf.h"

#include "FailingAllocations.h"
#include "Vectors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <new>
#include <random>
#include <thread>
#include <vector>

namespace {

bool OneCore() { return std::thread::hardware_concurrency() < 2; }

TEST(ParallelFor, AnErrorOnAnyThreadIsThrownOnTheCallingThreadOnceAllHaveEnded) {
    if (OneCore()) GTEST_SKIP() << "one core: ParallelFor works on the calling thread alone";
    const std::thread::id caller = std::this_thread::get_id();
    struct Case {
        const char* name;
        std::function<bool(std::thread::id)> fails;  // whether a slice on this thread throws
    };
    const Case cases[] = {
        {"a worker's slices", [caller](std::thread::id id) { return id != caller; }},
        {"the calling thread's slices", [caller](std::thread::id id) { return id == caller; }},
        {"every slice", [](std::thread::id) { return true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> inside{0};
        std::atomic<int> slices{0};
        EXPECT_THROW(ParallelFor(1000, int64_t{1} << 22,
                                 [&](int32_t, int32_t) {
                                     ++inside;
                                     ++slices;
                                     const std::thread::id self = std::this_thread::get_id();
                                     // Slow enough that the workers get slices before the
                                     // calling thread could have done them all.
                                     std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                     --inside;
                                     if (c.fails(self)) throw std::bad_alloc();
                                 }),
                     std::bad_alloc);
        EXPECT_EQ(inside.load(), 0) << "a thread still ran after the call";
        // After the first failure the threads take no more slices than they had begun.
        EXPECT_LT(slices.load(), 1000);
    }
}

// A store large enough that a search spreads its vote (and a batch its counting and its
// decisions) over threads: 30000 pictures of 16 elements, codes of 17 binary digits.
void Fill(TPrecKelv& net) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> value(0, 3);
    net.SetParams(16, 2, -1);
    for (int32_t k = 0; k < 30000; ++k) {
        TArray p(16);
        for (int32_t v = 0; v < 16; ++v) p[v] = value(rng);
        net.AddImage(p);
    }
}

std::vector<TArray> Queries(const TPrecKelv& net) {
    std::vector<TArray> queries;
    for (int32_t i = 0; i < 16; ++i) {
        TArray q(16);
        net.Data().Get(i * 1871, q);
        q[i] = 9;
        queries.push_back(q);
    }
    return queries;
}

// The 80 bits of each extended value (the rest of its 16 bytes is padding).
std::vector<std::vector<uint8_t>> Bits(const std::vector<Extended>& xs) {
    std::vector<std::vector<uint8_t>> bits;
    for (const Extended& x : xs) {
        bits.emplace_back(10);
        std::memcpy(bits.back().data(), &x, 10);
    }
    return bits;
}

// The parts of a decision that tell whether the store answers as it did.
void ExpectSame(const TDecision& got, const TDecision& want) {
    EXPECT_EQ(got.index, want.index);
    EXPECT_EQ(Values(got.digits), Values(want.digits));
    EXPECT_EQ(got.matches, want.matches);
    EXPECT_EQ(Bits(got.scores), Bits(want.scores));
    ASSERT_EQ(got.positions.size(), want.positions.size());
    for (size_t j = 0; j < got.positions.size(); ++j) EXPECT_EQ(got.positions[j].winner, want.positions[j].winner);
}

TEST(SearchWithoutMemory, EndsOnTheCallingThreadWithTheStoreAsItWas) {
    if (OneCore()) GTEST_SKIP() << "one core: a search starts no thread";
    TPrecKelv net;
    Fill(net);
    const std::vector<TArray> queries = Queries(net);
    const TDecision single = net.Decide(queries[0], 8);
    const std::vector<TDecision> quick = net.DecideBatch(queries, 0, TDecision::Parts::IndexAndMatches);

    struct Case {
        const char* name;
        std::function<void()> search;
    };
    const Case cases[] = {
        {"one search", [&] { net.Decide(queries[0], 8); }},
        {"a batch", [&] { net.DecideBatch(queries, 8); }},
        {"a batch for the index", [&] { net.DecideBatch(queries, 0, TDecision::Parts::IndexAndMatches); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Which slices the threads take is up to the system: the calling thread may have done
        // them all before a worker started, which then asked for nothing. Whenever a worker
        // was refused memory, the search must have ended in the error.
        size_t refused = 0;
        for (int attempt = 0; attempt < 20 && refused == 0; ++attempt) {
            bool threw = false;
            {
                const FailingAllocations failing(FailingAllocations::Where::OtherThreads);
                try {
                    c.search();
                } catch (const std::bad_alloc&) {
                    threw = true;
                }
                refused = failing.Refused();
            }
            EXPECT_EQ(threw, refused > 0);
        }
        EXPECT_GT(refused, 0u) << "no worker thread asked for memory";
        EXPECT_EQ(net.Data().Count(), 30000);
        EXPECT_FALSE(net.Modified());
        ExpectSame(net.Decide(queries[0], 8), single);
        const std::vector<TDecision> again = net.DecideBatch(queries, 0, TDecision::Parts::IndexAndMatches);
        ASSERT_EQ(again.size(), quick.size());
        for (size_t i = 0; i < again.size(); ++i) {
            EXPECT_EQ(again[i].index, quick[i].index);
            EXPECT_EQ(again[i].matches, quick[i].matches);
        }
    }
}

TEST(SearchWithoutMemory, CodesLeftUnmadeAreMadeByTheNextSearch) {
    TPrecKelv net, twin;
    for (TPrecKelv* store : {&net, &twin}) {
        store->SetParams(4, 3, -1);
        for (int32_t k = 0; k < 30; ++k) store->AddImage(Vec({k % 3, k / 3 % 3, k / 9, 1}));
    }
    bool threw = false;
    {
        const FailingAllocations failing(FailingAllocations::Where::Everywhere);
        try {
            net.BuildCodes();
        } catch (const std::bad_alloc&) {
            threw = true;
        }
    }
    ASSERT_TRUE(threw);
    EXPECT_TRUE(net.Modified());
    for (int32_t k = 0; k < 30; k += 7) {
        const TArray query = Vec({k % 3, k / 3 % 3, k / 9, 1});
        ExpectSame(net.Decide(query, 4), twin.Decide(query, 4));
    }
}

}  // namespace
