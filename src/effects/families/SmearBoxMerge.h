// Smear wipes, the closing box and line merges.
// Members are not built yet: their rows carry no routines, so the frame skips them.
#pragma once

#include "effects/EffectRow.h"

namespace effects::smearBoxMerge {

constexpr EffectFamily Family = EffectFamily::SmearBoxMerge;

inline constexpr EffectRow Rows[] = {
    {23, Family, "box in to centre", nullptr, nullptr},
    {95, Family, "smear wipe down", nullptr, nullptr},
    {96, Family, "smear wipe left", nullptr, nullptr},
    {97, Family, "smear wipe right", nullptr, nullptr},
    {98, Family, "smear wipe up", nullptr, nullptr},
    {116, Family, "column merge", nullptr, nullptr, {}, {.interval = 1}},
    {117, Family, "row merge", nullptr, nullptr, {}, {.interval = 1}},
};

} // namespace effects::smearBoxMerge
