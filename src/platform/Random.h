// The pseudo-random source of a run. The run owns one and hands it to everything that draws
// (items' defaults, the cycle, staging, effects, music, video), seeded by RunSeed(), so a run
// started with GLINTFORGE_SEED repeats draw for draw.
//
// PCG32 (O'Neill) with Lemire's unbiased bounded draw: a few nanoseconds a draw, since some
// effects draw hundreds of thousands of random numbers per tick.
#pragma once

#include <cstdint>
#include <functional>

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
        if (Scripted)
            return Scripted(n);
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

    // Tests: when set, every draw answers what this gives instead of the generator.
    std::function<int(int)> Scripted;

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

// The seed of a run: GLINTFORGE_SEED when it holds a decimal number, else one from the
// system's entropy source.
std::uint64_t RunSeed();

} // namespace gf
