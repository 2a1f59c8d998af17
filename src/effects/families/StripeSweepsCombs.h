// Stripe sweeps and combs.
// Members are not built yet: their rows carry no routines, so the frame skips them.
#pragma once

#include "effects/EffectRow.h"

namespace effects::stripeSweepsCombs {

constexpr EffectFamily Family = EffectFamily::StripeSweepsCombs;

inline constexpr EffectRow Rows[] = {
    {129, Family, "stripe sweep down", nullptr, nullptr, {}, {.interval = 50}},
    {130, Family, "stripe sweep left", nullptr, nullptr, {}, {.interval = 50}},
    {131, Family, "stripe sweep right", nullptr, nullptr, {}, {.interval = 50}},
    {132, Family, "stripe sweep up", nullptr, nullptr, {}, {.interval = 50}},
    {145, Family, "comb down", nullptr, nullptr, {}, {.interval = 30}},
    {146, Family, "comb left", nullptr, nullptr, {}, {.interval = 30}},
    {147, Family, "comb right", nullptr, nullptr, {}, {.interval = 30}},
    {148, Family, "comb up", nullptr, nullptr, {}, {.interval = 30}},
};

} // namespace effects::stripeSweepsCombs
