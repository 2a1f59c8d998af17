// The one pseudo-random source of the program. Seeded from the clock at start, or from
// GLINTFORGE_SEED when that variable holds a number, so runs can be reproduced.
//
// PCG32 (O'Neill) with Lemire's unbiased bounded draw: a few nanoseconds a draw, since some
// effects draw hundreds of thousands of random numbers per tick.
#pragma once

#include <cstdint>

namespace gf {

class RandomSource {
public:
    explicit RandomSource(std::uint64_t seed = 12345u) { Seed(seed); }

    void Seed(std::uint64_t seed)
    {
        state_ = 0;
        next32();
        state_ += seed;
        next32();
    }

    // A uniform value 0 .. n-1; 0 when n <= 0.
    int operator()(int n)
    {
        if (n <= 0)
            return 0;
        const std::uint32_t bound = static_cast<std::uint32_t>(n);
        std::uint64_t product = std::uint64_t(next32()) * bound;
        std::uint32_t low = static_cast<std::uint32_t>(product);
        if (low < bound) {
            const std::uint32_t threshold = (0u - bound) % bound;
            while (low < threshold) {
                product = std::uint64_t(next32()) * bound;
                low = static_cast<std::uint32_t>(product);
            }
        }
        return static_cast<int>(product >> 32);
    }

private:
    std::uint32_t next32()
    {
        const std::uint64_t old = state_;
        state_ = old * 6364136223846793005ull + Increment;
        const std::uint32_t xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
        const std::uint32_t rot = static_cast<std::uint32_t>(old >> 59u);
        return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
    }

    static constexpr std::uint64_t Increment = 1442695040888963407ull;
    std::uint64_t state_ = 0;
};

// The program's shared source.
RandomSource& SharedRandom();
// Seeds the shared source from GLINTFORGE_SEED if set, else from the clock.
void Randomize();
// Seeds the shared source with a fixed value (tests).
void RandomSeed(std::uint32_t seed);
// A uniform value 0 .. n-1 from the shared source; 0 when n <= 0.
inline int Random(int n) { return SharedRandom()(n); }

} // namespace gf
