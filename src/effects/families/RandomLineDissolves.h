// Random line dissolves: rows or columns appear in random order.
// Members are not built yet: their rows carry no routines, so the frame skips them.
#pragma once

#include "effects/EffectRow.h"

namespace effects::randomLineDissolves {

constexpr EffectFamily Family = EffectFamily::RandomLineDissolves;

inline constexpr EffectRow Rows[] = {
    {56, Family, "random rows", nullptr, nullptr},
    {57, Family, "random columns", nullptr, nullptr},
    {99, Family, "random columns and rows", nullptr, nullptr},
};

} // namespace effects::randomLineDissolves
