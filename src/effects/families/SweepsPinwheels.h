// Sweeps and pinwheels: clock sweeps from a point, pinwheels and wedge sweeps.
// Members are not built yet: their rows carry no routines, so the frame skips them.
#pragma once

#include "effects/EffectRow.h"

namespace effects::sweepsPinwheels {

constexpr EffectFamily Family = EffectFamily::SweepsPinwheels;

inline constexpr EffectRow Rows[] = {
    {32, Family, "clock sweep from bottom-left", nullptr, nullptr, {}, {.extra = EffectExtra::PointBottomLeft}},
    {33, Family, "clock sweep from top-left", nullptr, nullptr, {}, {.extra = EffectExtra::PointTopLeft}},
    {34, Family, "clock sweep from bottom-right", nullptr, nullptr, {}, {.extra = EffectExtra::PointBottomRight}},
    {35, Family, "clock sweep from top-right", nullptr, nullptr, {}, {.extra = EffectExtra::PointTopRight}},
    {36, Family, "clock sweep from centre", nullptr, nullptr, {}, {.extra = EffectExtra::PointCentre}},
    {37, Family, "clock sweep from a random point", nullptr, nullptr, {}, {.extra = EffectExtra::PointRandom}},
    {45, Family, "pinwheel clockwise", nullptr, nullptr},
    {46, Family, "pinwheel counter-clockwise", nullptr, nullptr},
    {141, Family, "wedge sweep from top", nullptr, nullptr},
    {142, Family, "wedge sweep from right", nullptr, nullptr},
    {143, Family, "wedge sweep from left", nullptr, nullptr},
    {144, Family, "wedge sweep from bottom", nullptr, nullptr},
};

} // namespace effects::sweepsPinwheels
