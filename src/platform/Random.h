// The one pseudo-random source of the program. Seeded from the clock at start, or from
// GLINTFORGE_SEED when that variable holds a number, so runs can be reproduced.
#pragma once

#include <cstdint>

namespace gf {

// Seeds the generator from GLINTFORGE_SEED if set, else from the clock.
void Randomize();
// Seeds the generator with a fixed value (tests).
void RandomSeed(std::uint32_t seed);
// A uniform value 0 .. n-1; 0 when n <= 0.
int Random(int n);

} // namespace gf
