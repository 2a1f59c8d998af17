// Every waiting time of the show (the hold after an in effect, the select interval of show
// mode 1, the run-time limit) is made from numbers a show or settings file carries, which a
// damaged file can make negative or huge. They are computed here in 64 bits and kept between
// 0 and one day, so no timer ever gets an overflowed or negative interval.
#pragma once

#include <cstdint>

namespace gf {

constexpr std::int64_t MaxIntervalMs = 24LL * 60 * 60 * 1000;

// count × unitMs + extraMs milliseconds, clamped to 0 .. MaxIntervalMs.
int IntervalMs(std::int64_t count, std::int64_t unitMs, std::int64_t extraMs = 0);

// The hold of a picture: HoldTime seconds plus one second.
inline int HoldIntervalMs(std::int64_t holdTimeSeconds) { return IntervalMs(holdTimeSeconds, 1000, 1000); }

// The run-time limit of "Max Run Time" minutes.
inline int RunTimeLimitMs(std::int64_t minutes) { return IntervalMs(minutes, 60 * 1000); }

} // namespace gf
