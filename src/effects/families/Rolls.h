// Rolls: the picture rolls in from an edge.
// Members are not built yet: their rows carry no routines, so the frame skips them.
#pragma once

#include "effects/EffectRow.h"

namespace effects::rolls {

constexpr EffectFamily Family = EffectFamily::Rolls;

inline constexpr EffectRow Rows[] = {
    {100, Family, "roll from top", nullptr, nullptr},
    {101, Family, "roll from right", nullptr, nullptr},
    {102, Family, "roll from left", nullptr, nullptr},
    {103, Family, "roll from bottom", nullptr, nullptr},
};

} // namespace effects::rolls
