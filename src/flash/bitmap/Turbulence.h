// Perlin turbulence as BitmapData.perlinNoise computes it: the turbulence function of SVG's
// feTurbulence (lattice gradients from the Park-Miller generator, optional stitching), with
// an offset per octave. Also the generator BitmapData.noise draws from.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace gf::swf {

// Park-Miller's minimal standard generator: x' = 16807 x mod (2^31 - 1).
class ParkMiller {
public:
    explicit ParkMiller(std::uint32_t seed) : state_(seed) {}
    std::uint32_t next()
    {
        state_ = std::uint32_t(std::uint64_t(state_) * 16807u % 2147483647u);
        return state_;
    }
    // low..high inclusive, as BitmapData.noise draws a component.
    std::uint8_t between(std::uint8_t low, std::uint8_t high) { return std::uint8_t(low + next() % (unsigned(high - low) + 1)); }

private:
    std::uint32_t state_;
};

class Turbulence {
public:
    explicit Turbulence(std::int64_t seed);

    struct Octaves {
        double frequencyX = 0, frequencyY = 0;   // 1 / baseX, 1 / baseY
        int count = 1;
        bool fractal = false;                    // fractal sum, else turbulence (absolute values)
        bool stitch = false;
        double width = 0, height = 0;            // the tile, for stitching
        const std::vector<std::pair<double, double>>* offsets = nullptr;  // per octave, may be short
    };
    // The sums over the octaves at (x, y) for the first `sets` of the four gradient sets (one
    // per colour channel), into out[0..sets).
    void at(int sets, double x, double y, const Octaves& octaves, double* out) const;
    double at(int set, double x, double y, const Octaves& octaves) const;

private:
    static constexpr int Size = 0x100;
    struct Stitch {
        int width, height, wrapX, wrapY;
    };
    // Noise at one point for gradient sets first .. first + sets - 1, added to out times
    // `weight` (its absolute value unless fractal).
    void noise(int first, int sets, double x, double y, const Stitch* stitch, double weight, bool fractal, double* out) const;

    std::array<int, Size + Size + 2> lattice_{};
    std::array<std::array<std::array<double, 2>, Size + Size + 2>, 4> gradient_{};
};

} // namespace gf::swf
