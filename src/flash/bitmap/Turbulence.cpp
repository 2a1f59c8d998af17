/*
 * Builds gradient noise from a seed and sums it over octaves. The constructor draws the gradients
 * and a shuffled index table from one random sequence, so a seed fixes the whole pattern. After
 * that both at() overloads only read those tables. They scale the point for each octave and have
 * noise() add its share to the caller's array.
 */
#include "flash/bitmap/Turbulence.h"

#include <cmath>
#include <tuple>

namespace gf::swf {
namespace {

constexpr std::int64_t Modulus = 2147483647;  // 2^31 - 1
constexpr int PerlinN = 0x1000;

// Brings a seed into 1..Modulus - 1, the range nextSeed needs, since 0 would yield Modulus and not
// a usable state. For example 0 becomes 1 and -5 becomes 6.
std::int64_t firstSeed(std::int64_t seed)
{
    if (seed <= 0)
        seed = -(seed % (Modulus - 1)) + 1;
    return std::min(seed, Modulus - 1);
}

// Park-Miller by Schrage's method, as the turbulence reference computes it.
std::int64_t nextSeed(std::int64_t seed)
{
    // 127773 and 2836 are the quotient and remainder of Modulus / 16807, which keeps the products
    // small. The difference can fall below zero, and adding Modulus brings it back into range.
    std::int64_t result = 16807 * (seed % 127773) - 2836 * (seed / 127773);
    return result <= 0 ? result + Modulus : result;
}

// Its slope is 0 at both 0 and 1, so neighbouring cells join without a visible crease.
double sCurve(double t) { return t * t * (3 - 2 * t); }
double lerp(double t, double a, double b) { return a + t * (b - a); }

} // namespace

Turbulence::Turbulence(std::int64_t seed)
{
    seed = firstSeed(seed);
    for (auto& set : gradient_) {
        for (int i = 0; i < Size; ++i) {
            lattice_[std::size_t(i)] = i;
            auto& g = set[std::size_t(i)];
            for (double& component : g) {
                seed = nextSeed(seed);
                // Gives -1 up to just under 1: a remainder of 384 becomes 0.5.
                component = double(seed % (Size + Size) - Size) / Size;
            }
            const double length = std::sqrt(g[0] * g[0] + g[1] * g[1]);
            if (length > 0) {
                g[0] /= length;
                g[1] /= length;
            }
        }
    }
    // The shuffle carries on with the seed the gradients left, so changing the order or number of
    // draws changes every pattern.
    for (int i = Size - 1; i > 0; --i) {
        seed = nextSeed(seed);
        std::swap(lattice_[std::size_t(i)], lattice_[std::size_t(seed % Size)]);
    }
    // The repeated entries let noise() index with i + by0, at most 510, without wrapping.
    for (int i = 0; i < Size + 2; ++i) {
        lattice_[std::size_t(Size + i)] = lattice_[std::size_t(i)];
        for (auto& set : gradient_)
            set[std::size_t(Size + i)] = set[std::size_t(i)];
    }
}

void Turbulence::noise(int first, int sets, double x, double y, const Stitch* stitch, double weight, bool fractal,
                       double* out) const
{
    // The shift keeps coordinates above -4096 positive, so int() rounds down. As a multiple of 256
    // it vanishes in the masks below.
    const double tx = x + PerlinN, ty = y + PerlinN;
    int bx0 = int(tx), by0 = int(ty);
    int bx1 = bx0 + 1, by1 = by0 + 1;
    const double rx0 = tx - int(tx), ry0 = ty - int(ty);
    const double rx1 = rx0 - 1, ry1 = ry0 - 1;
    // Wrapping must precede the masks, as wrapX includes PerlinN. With width 10, cell 4106 becomes
    // 4096, the tile's first.
    if (stitch) {
        if (bx0 >= stitch->wrapX)
            bx0 -= stitch->width;
        if (bx1 >= stitch->wrapX)
            bx1 -= stitch->width;
        if (by0 >= stitch->wrapY)
            by0 -= stitch->height;
        if (by1 >= stitch->wrapY)
            by1 -= stitch->height;
    }
    bx0 &= 0xFF;
    bx1 &= 0xFF;
    by0 &= 0xFF;
    by1 &= 0xFF;
    const int i = lattice_[std::size_t(bx0)], j = lattice_[std::size_t(bx1)];
    const auto b00 = std::size_t(lattice_[std::size_t(i + by0)]), b10 = std::size_t(lattice_[std::size_t(j + by0)]);
    const auto b01 = std::size_t(lattice_[std::size_t(i + by1)]), b11 = std::size_t(lattice_[std::size_t(j + by1)]);
    const double sx = sCurve(rx0), sy = sCurve(ry0);
    for (int set = first; set < first + sets; ++set) {
        const auto& g = gradient_[std::size_t(set & 3)];
        const auto dot = [&](std::size_t corner, double rx, double ry) { return rx * g[corner][0] + ry * g[corner][1]; };
        const double a = lerp(sx, dot(b00, rx0, ry0), dot(b10, rx1, ry0));
        const double b = lerp(sx, dot(b01, rx0, ry1), dot(b11, rx1, ry1));
        const double n = lerp(sy, a, b);
        out[set - first] += (fractal ? n : std::abs(n)) * weight;
    }
}

void Turbulence::at(int sets, double x, double y, const Octaves& octaves, double* out) const
{
    double fx = octaves.frequencyX, fy = octaves.frequencyY;
    Stitch stitch{};
    if (octaves.stitch) {
        // Frequencies that fit a whole number of lattice cells into the tile, so its borders
        // meet.
        const auto fit = [](double frequency, double size) {
            if (frequency == 0 || size <= 0)
                return frequency;
            // Size 100 at 0.034 spans 3.4 cells. The candidates are 0.03 and 0.04, and 0.03 wins
            // by the smaller ratio. Below one cell low is 0, so high is taken.
            const double low = std::floor(size * frequency) / size, high = std::ceil(size * frequency) / size;
            return low > 0 && frequency / low < high / frequency ? low : high;
        };
        fx = fit(fx, octaves.width);
        fy = fit(fy, octaves.height);
        stitch.width = int(octaves.width * fx + 0.5);
        stitch.height = int(octaves.height * fy + 0.5);
        stitch.wrapX = PerlinN + stitch.width;
        stitch.wrapY = PerlinN + stitch.height;
    }
    // noise() adds to out, so it has to start at zero.
    std::fill(out, out + sets, 0.0);
    double ratio = 1;
    for (int octave = 0; octave < octaves.count; ++octave) {
        double ox = 0, oy = 0;
        if (octaves.offsets && std::size_t(octave) < octaves.offsets->size())
            std::tie(ox, oy) = (*octaves.offsets)[std::size_t(octave)];
        noise(0, sets, (x + ox) * fx * ratio, (y + oy) * fy * ratio, octaves.stitch ? &stitch : nullptr, 1 / ratio,
              octaves.fractal, out);
        ratio *= 2;
        if (octaves.stitch) {
            stitch.width *= 2;
            // Doubles the width while keeping the single PerlinN shift: 4106 becomes 4116 as width
            // goes from 10 to 20.
            stitch.wrapX = 2 * stitch.wrapX - PerlinN;
            stitch.height *= 2;
            stitch.wrapY = 2 * stitch.wrapY - PerlinN;
        }
    }
}

// Sets below the requested one are computed too and dropped. set must be 0..3 to fit the array.
double Turbulence::at(int set, double x, double y, const Octaves& octaves) const
{
    double out[4] = {0, 0, 0, 0};
    at(set + 1, x, y, octaves, out);
    return out[set];
}

} // namespace gf::swf
