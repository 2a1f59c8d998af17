// Stacking strips: the picture is cut into 15 strips across its travel; one at a time a strip
// enters at one edge, travels across and settles against the far edge or the strips already
// there, its trail painted back from ShowBack. Parameters read:
//   from: the edge the strips enter at (Top: they fall and stack from the bottom; Bottom: they
//     rise and stack from the top; Left, Right likewise sideways).
#pragma once

#include "effects/EffectRow.h"

namespace effects::stackingStrips {

constexpr EffectFamily Family = EffectFamily::StackingStrips;

constexpr int StripCount = 15;

struct Fields {
    int StepPos = 0;                 // how far the travelling strip has come from its edge
    int StripIndex = 1;              // 1-based number of the travelling strip
    int StripSize = 0;               // S: length div 15 + 1, so 15 strips cover the picture
};

void startStackingStrips(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepStackingStrips(EffectState& v, const EffectParams& p);

inline constexpr EffectRow Rows[] = {
    {64, Family, "strips fall and stack from bottom", startStackingStrips, stepStackingStrips, {.from = Anchor::Top}},
    {74, Family, "strips slide left and stack from left", startStackingStrips, stepStackingStrips,
     {.from = Anchor::Right}, {.interval = 30}},
    {81, Family, "strips slide right and stack from right", startStackingStrips, stepStackingStrips,
     {.from = Anchor::Left}, {.interval = 30}},
    {87, Family, "strips rise and stack from top", startStackingStrips, stepStackingStrips, {.from = Anchor::Bottom}},
};

} // namespace effects::stackingStrips
