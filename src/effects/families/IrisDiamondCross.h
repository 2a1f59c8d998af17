// Iris, diamond and cross: shapes that open out of or close into a point.
// Members are not built yet: their rows carry no routines, so the frame skips them.
#pragma once

#include "effects/EffectRow.h"

namespace effects::irisDiamondCross {

constexpr EffectFamily Family = EffectFamily::IrisDiamondCross;

inline constexpr EffectRow Rows[] = {
    {38, Family, "cross out", nullptr, nullptr},
    {39, Family, "cross in", nullptr, nullptr},
    {40, Family, "diamond out", nullptr, nullptr},
    {41, Family, "diamond in", nullptr, nullptr},
    {42, Family, "iris open", nullptr, nullptr},
    {43, Family, "iris close", nullptr, nullptr},
    {44, Family, "circle from a random point", nullptr, nullptr, {}, {.extra = EffectExtra::PointRandom}},
};

} // namespace effects::irisDiamondCross
