// Checkerboards: the picture comes in through a checkerboard of cells, in two passes.
// Members are not built yet: their rows carry no routines, so the frame skips them.
#pragma once

#include "effects/EffectRow.h"

namespace effects::checkerboards {

constexpr EffectFamily Family = EffectFamily::Checkerboards;

inline constexpr EffectRow Rows[] = {
    {24, Family, "checkerboard by rows, downward twice", nullptr, nullptr, {}, {.interval = 30}},
    {25, Family, "checkerboard by rows, downward then upward", nullptr, nullptr, {}, {.interval = 30}},
    {26, Family, "checkerboard by columns, rightward twice", nullptr, nullptr, {}, {.interval = 30}},
    {27, Family, "checkerboard by columns, rightward then leftward", nullptr, nullptr, {}, {.interval = 30}},
    {28, Family, "checkerboard by columns, leftward twice", nullptr, nullptr, {}, {.interval = 30}},
    {29, Family, "checkerboard by columns, leftward then rightward", nullptr, nullptr, {}, {.interval = 30}},
    {30, Family, "checkerboard by rows, upward twice", nullptr, nullptr, {}, {.interval = 30}},
    {31, Family, "checkerboard by rows, upward then downward", nullptr, nullptr, {}, {.interval = 30}},
};

} // namespace effects::checkerboards
