/*
 * Implements the xoshiro256** generator, whose four state words come from successive splitmix64
 * steps on the seed, and keeps one shared instance behind the free functions. Random maps the top
 * 32 bits of each output into 0 .. n-1 by multiplying, and draws again only for the few products
 * that would bias the result.
 */
#include "Random.h"

#include <chrono>

namespace {
uint64_t SplitMix64(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

uint64_t MixSeed(uint64_t x) { return SplitMix64(x); }

void RandomGenerator::Seed(uint64_t seed) {
    // Each word takes the next splitmix64 output as `seed` advances, so neighbouring seeds give
    // unrelated states.
    for (uint64_t& word : s_) word = SplitMix64(seed);
}

uint64_t RandomGenerator::Next() {
    const uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    const uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
}

int32_t RandomGenerator::Random(int32_t n) {
    if (n <= 0) return 0;
    // Lemire's multiply-and-reject on the top 32 bits: exact uniformity over 0 .. n-1.
    const auto range = static_cast<uint32_t>(n);
    uint64_t m = (Next() >> 32) * range;
    auto low = static_cast<uint32_t>(m);
    if (low < range) {
        // (2^32 - n) mod n through unsigned wrap-around: low products below it would make some
        // results likelier. For n = 3 it is 4294967293 % 3 = 1. The modulo is only reached when
        // low < range, because only then can low fall below it.
        const uint32_t threshold = (0u - range) % range;
        while (low < threshold) {
            m = (Next() >> 32) * range;
            low = static_cast<uint32_t>(m);
        }
    }
    // The high half of the product is floor(x * n / 2^32), always below n.
    return static_cast<int32_t>(m >> 32);
}

RandomGenerator& GlobalRandom() {
    static RandomGenerator generator;
    return generator;
}

uint64_t Randomize() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // Nanoseconds since the epoch, so two starts a moment apart get different seeds.
    const auto seed = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    GlobalRandom().Seed(seed);
    return seed;
}

void RandSeed(uint64_t seed) { GlobalRandom().Seed(seed); }

int32_t Random(int32_t n) { return GlobalRandom().Random(n); }
