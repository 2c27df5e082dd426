#pragma once

#include <cstdint>

// A uniform pseudo-random integer generator (xoshiro256** seeded through splitmix64).
// The program has one shared generator, seeded once from the clock at start; tests and
// tools may seed it, or make generators of their own.
class RandomGenerator {
public:
    explicit RandomGenerator(uint64_t seed = 0) { Seed(seed); }
    void Seed(uint64_t seed);
    // Uniform over 0 .. n-1, without bias; 0 when n <= 0.
    int32_t Random(int32_t n);
    uint64_t Next();

private:
    uint64_t s_[4];
};

// One splitmix64 step on `x`: spreads the bits of a seed (or of seeds combined) evenly.
uint64_t MixSeed(uint64_t x);

// The program's shared generator.
RandomGenerator& GlobalRandom();
// Seeds the shared generator from the clock; returns the seed used.
uint64_t Randomize();
// Seeds the shared generator with a fixed seed.
void RandSeed(uint64_t seed);
// Uniform over 0 .. n-1 from the shared generator.
int32_t Random(int32_t n);
