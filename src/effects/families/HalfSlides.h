// Half slides in turn: one half of the picture comes in, then the other.
// Members are not built yet: their rows carry no routines, so the frame skips them.
#pragma once

#include "effects/EffectRow.h"

namespace effects::halfSlides {

constexpr EffectFamily Family = EffectFamily::HalfSlides;

inline constexpr EffectRow Rows[] = {
    {60, Family, "halves in turn, top in from top, bottom out of middle", nullptr, nullptr},
    {61, Family, "halves in turn, top in from top, bottom in from bottom", nullptr, nullptr},
    {62, Family, "bottom half carried down, top out of middle", nullptr, nullptr},
    {63, Family, "bottom half carried down, top in from top", nullptr, nullptr},
    {70, Family, "halves in turn, right in from right, left out of middle", nullptr, nullptr},
    {71, Family, "halves in turn, right in from right, left in from left", nullptr, nullptr},
    {72, Family, "left half carried left, right out of middle", nullptr, nullptr},
    {73, Family, "left half carried left, right in from right", nullptr, nullptr},
    {77, Family, "halves in turn, left in from left, right out of middle", nullptr, nullptr},
    {78, Family, "halves in turn, left in from left, right in from right", nullptr, nullptr},
    {79, Family, "right half carried right, left out of middle", nullptr, nullptr},
    {80, Family, "right half carried right, left in from left", nullptr, nullptr},
    {83, Family, "halves in turn, bottom in from bottom, top out of middle", nullptr, nullptr},
    {84, Family, "halves in turn, bottom in from bottom, top in from top", nullptr, nullptr},
    {85, Family, "top half carried up, bottom out of middle", nullptr, nullptr},
    {86, Family, "top half carried up, bottom in from bottom", nullptr, nullptr},
};

} // namespace effects::halfSlides
