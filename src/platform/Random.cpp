#include "platform/Random.h"

#include <chrono>
#include <cstdlib>
#include <random>

namespace gf {
namespace {
std::mt19937& generator()
{
    static std::mt19937 engine{12345u};
    return engine;
}
} // namespace

void RandomSeed(std::uint32_t seed) { generator().seed(seed); }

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

int Random(int n)
{
    if (n <= 0)
        return 0;
    return std::uniform_int_distribution<int>(0, n - 1)(generator());
}

} // namespace gf
