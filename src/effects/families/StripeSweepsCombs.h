// Stripe sweeps and combs: the picture comes in through a pattern repeated every 20 pixels,
// advancing by fixed amounts per tick whatever the item's speed. Parameters read: from
// (Top, Bottom, Left, Right), the edge the sweep or comb starts at.
#pragma once

#include "effects/EffectRow.h"

namespace effects::stripeSweepsCombs {

constexpr EffectFamily Family = EffectFamily::StripeSweepsCombs;

struct Fields {
    int StepPos = 0;
};

void startStripeSweep(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepStripeSweep(EffectState& v, const EffectParams& p);
void startComb(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepComb(EffectState& v, const EffectParams& p);

inline constexpr EffectRow Rows[] = {
    {129, Family, "stripe sweep down", startStripeSweep, stepStripeSweep, {.from = Anchor::Top}, {.interval = 50}},
    {130, Family, "stripe sweep left", startStripeSweep, stepStripeSweep, {.from = Anchor::Right}, {.interval = 50}},
    {131, Family, "stripe sweep right", startStripeSweep, stepStripeSweep, {.from = Anchor::Left}, {.interval = 50}},
    {132, Family, "stripe sweep up", startStripeSweep, stepStripeSweep, {.from = Anchor::Bottom}, {.interval = 50}},
    {145, Family, "comb down", startComb, stepComb, {.from = Anchor::Top}, {.interval = 30}},
    {146, Family, "comb left", startComb, stepComb, {.from = Anchor::Right}, {.interval = 30}},
    {147, Family, "comb right", startComb, stepComb, {.from = Anchor::Left}, {.interval = 30}},
    {148, Family, "comb up", startComb, stepComb, {.from = Anchor::Bottom}, {.interval = 30}},
};

} // namespace effects::stripeSweepsCombs
