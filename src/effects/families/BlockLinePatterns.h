// Block and line patterns: block spirals, dot dissolve, interlaced rows and columns, random
// blocks and snakes.
// Members are not built yet: their rows carry no routines, so the frame skips them.
#pragma once

#include "effects/EffectRow.h"

namespace effects::blockLinePatterns {

constexpr EffectFamily Family = EffectFamily::BlockLinePatterns;

inline constexpr EffectRow Rows[] = {
    {20, Family, "block spiral out", nullptr, nullptr},
    {21, Family, "block spiral in", nullptr, nullptr},
    {47, Family, "dot dissolve", nullptr, nullptr, {}, {.interval = 1}},
    {48, Family, "interlaced rows down", nullptr, nullptr},
    {49, Family, "interlaced rows down and back up", nullptr, nullptr},
    {50, Family, "interlaced columns left", nullptr, nullptr},
    {51, Family, "interlaced columns left and back right", nullptr, nullptr},
    {52, Family, "interlaced columns right", nullptr, nullptr},
    {53, Family, "interlaced columns right and back left", nullptr, nullptr},
    {54, Family, "interlaced rows up", nullptr, nullptr},
    {55, Family, "interlaced rows up and back down", nullptr, nullptr},
    {58, Family, "random blocks", nullptr, nullptr},
    {157, Family, "snake rows down", nullptr, nullptr, {}, {.interval = 1}},
    {158, Family, "snake columns left", nullptr, nullptr, {}, {.interval = 1}},
    {159, Family, "snake columns right", nullptr, nullptr, {}, {.interval = 1}},
    {160, Family, "snake rows up", nullptr, nullptr, {}, {.interval = 1}},
};

} // namespace effects::blockLinePatterns
