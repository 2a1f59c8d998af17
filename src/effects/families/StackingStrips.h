// Stacking strips: strips travel across the picture and stack up from one edge.
// Members are not built yet: their rows carry no routines, so the frame skips them.
#pragma once

#include "effects/EffectRow.h"

namespace effects::stackingStrips {

constexpr EffectFamily Family = EffectFamily::StackingStrips;

inline constexpr EffectRow Rows[] = {
    {64, Family, "strips fall and stack from bottom", nullptr, nullptr},
    {74, Family, "strips slide left and stack from left", nullptr, nullptr, {}, {.interval = 30}},
    {81, Family, "strips slide right and stack from right", nullptr, nullptr, {}, {.interval = 30}},
    {87, Family, "strips rise and stack from top", nullptr, nullptr},
};

} // namespace effects::stackingStrips
