/*
 * Picks a run's seed, from the environment or from system entropy.
 */
#include "platform/Random.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <random>

namespace gf {

std::uint64_t RunSeed()
{
    if (const char* fixed = std::getenv("GLINTFORGE_SEED"); fixed && *fixed) {
        const char* end = fixed + std::strlen(fixed);
        std::uint64_t value = 0;
        const auto [stop, error] = std::from_chars(fixed, end, value);
        // Digits must fill the whole text: 12x stops early and falls through to entropy.
        if (error == std::errc() && stop == end)
            return value;
    }
    std::random_device entropy;
    return (std::uint64_t(entropy()) << 32) ^ entropy();
}

} // namespace gf
