#include "show/Intervals.h"

#include <algorithm>

namespace gf {

int IntervalMs(std::int64_t count, std::int64_t unitMs, std::int64_t extraMs)
{
    // Any count beyond a day's worth of units lands on the clamp; bounding it first keeps the
    // product far inside 64 bits.
    const std::int64_t unit = std::clamp<std::int64_t>(unitMs, 1, MaxIntervalMs + 1);
    const std::int64_t limit = MaxIntervalMs / unit + 1;
    const std::int64_t bounded = std::clamp<std::int64_t>(count, -limit, limit);
    const std::int64_t extra = std::clamp<std::int64_t>(extraMs, -MaxIntervalMs, MaxIntervalMs);
    return static_cast<int>(std::clamp<std::int64_t>(bounded * unit + extra, 0, MaxIntervalMs));
}

} // namespace gf
