#include "platform/Random.h"

#include <chrono>
#include <cstdlib>

namespace gf {

RandomSource& SharedRandom()
{
    static RandomSource source;
    return source;
}

void RandomSeed(std::uint32_t seed) { SharedRandom().Seed(seed); }

void Randomize()
{
    if (const char* fixed = std::getenv("GLINTFORGE_SEED"); fixed && *fixed) {
        char* end = nullptr;
        unsigned long value = std::strtoul(fixed, &end, 10);
        if (end && *end == '\0') {
            RandomSeed(static_cast<std::uint32_t>(value));
            return;
        }
    }
    auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    RandomSeed(static_cast<std::uint32_t>(now ^ (now >> 32)));
}

} // namespace gf
