// Stretch in and shrink out: the whole picture scaled into a rectangle anchored at an edge,
// a corner or the centre, growing in (in) or shrinking over the staged background (out).
// Members are not built yet: their rows carry no routines, so the frame skips them.
#pragma once

#include "effects/EffectRow.h"

namespace effects::stretchShrink {

constexpr EffectFamily Family = EffectFamily::StretchShrink;

inline constexpr EffectRow Rows[] = {
    {120, Family, "stretch from bottom", nullptr, nullptr, {}, {.modeOneNumber = 130}},
    {121, Family, "stretch from bottom-left", nullptr, nullptr, {}, {.modeOneNumber = 131}},
    {122, Family, "stretch from bottom-right", nullptr, nullptr, {}, {.modeOneNumber = 132}},
    {123, Family, "stretch from centre", nullptr, nullptr, {}, {.modeOneNumber = 133}},
    {124, Family, "stretch from left", nullptr, nullptr, {}, {.modeOneNumber = 134}},
    {125, Family, "stretch from right", nullptr, nullptr, {}, {.modeOneNumber = 135}},
    {126, Family, "stretch from top", nullptr, nullptr, {}, {.modeOneNumber = 136}},
    {127, Family, "stretch from top-left", nullptr, nullptr, {}, {.modeOneNumber = 137}},
    {128, Family, "stretch from top-right", nullptr, nullptr, {}, {.modeOneNumber = 138}},
};

} // namespace effects::stretchShrink
