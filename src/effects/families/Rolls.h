// Rolls: the picture unrolls from one edge; behind the roll it lies flat, the roll is a band
// 30 pixels deep showing the picture's lines under it in mirrored order, and ahead of it the
// old screen stays. Parameters read: from (Top, Bottom, Left, Right), the edge it rolls from.
#pragma once

#include "effects/EffectRow.h"

namespace effects::rolls {

constexpr EffectFamily Family = EffectFamily::Rolls;

struct Fields {
    int StepPos = 0;       // the roll's trailing side, between flat picture and roll
    bool FirstTick = true;
};

void startRoll(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepRoll(EffectState& v, const EffectParams& p);

inline constexpr EffectRow Rows[] = {
    {100, Family, "roll from top", startRoll, stepRoll, {.from = Anchor::Top}},
    {101, Family, "roll from right", startRoll, stepRoll, {.from = Anchor::Right}},
    {102, Family, "roll from left", startRoll, stepRoll, {.from = Anchor::Left}},
    {103, Family, "roll from bottom", startRoll, stepRoll, {.from = Anchor::Bottom}},
};

} // namespace effects::rolls
