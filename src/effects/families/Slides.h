// Slides: the picture, or its halves, slides in from an edge or a corner.
// Members are not built yet: their rows carry no routines, so the frame skips them.
#pragma once

#include "effects/EffectRow.h"

namespace effects::slides {

constexpr EffectFamily Family = EffectFamily::Slides;

inline constexpr EffectRow Rows[] = {
    {59, Family, "slide in from top", nullptr, nullptr},
    {65, Family, "slide in from bottom-left", nullptr, nullptr},
    {66, Family, "slide in from bottom-right", nullptr, nullptr},
    {67, Family, "slide in from top-left", nullptr, nullptr},
    {68, Family, "slide in from top-right", nullptr, nullptr},
    {69, Family, "slide in from right", nullptr, nullptr},
    {75, Family, "halves slide in from left and right", nullptr, nullptr},
    {76, Family, "slide in from left", nullptr, nullptr},
    {82, Family, "slide in from bottom", nullptr, nullptr},
    {88, Family, "halves slide in from top and bottom", nullptr, nullptr},
};

} // namespace effects::slides
