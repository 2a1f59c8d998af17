// Opposed halves: the picture is cut in two and both halves come in at once from opposite
// sides, wiped in place or sliding in from outside. Parameters read: from, the side the first
// half (top or left) comes from — Left or Right: top and bottom halves travel across; Top or
// Bottom: left and right halves travel down or up. The second half comes from the opposite
// side. variant: Motion.
#pragma once

#include "effects/EffectRow.h"

namespace effects::opposedHalves {

constexpr EffectFamily Family = EffectFamily::OpposedHalves;

enum class Motion { Wipe, Slide };

struct Fields {
    int StepPos = 0;
    int Half = 0;   // HalfHeight (top and bottom halves) or HalfWidth: the size div 2 + 1
};

void startHalves(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepHalves(EffectState& v, const EffectParams& p);

constexpr EffectParams halves(Anchor from, Motion motion)
{
    return {.from = from, .variant = static_cast<int>(motion)};
}

inline constexpr EffectRow Rows[] = {
    {133, Family, "left slides in from top, right slides in from bottom", startHalves, stepHalves, halves(Anchor::Top, Motion::Slide)},
    {134, Family, "left slides in from bottom, right slides in from top", startHalves, stepHalves, halves(Anchor::Bottom, Motion::Slide)},
    {135, Family, "left wipes down, right wipes up", startHalves, stepHalves, halves(Anchor::Top, Motion::Wipe)},
    {136, Family, "left wipes up, right wipes down", startHalves, stepHalves, halves(Anchor::Bottom, Motion::Wipe)},
    {137, Family, "top slides in from right, bottom slides in from left", startHalves, stepHalves, halves(Anchor::Right, Motion::Slide)},
    {138, Family, "top slides in from left, bottom slides in from right", startHalves, stepHalves, halves(Anchor::Left, Motion::Slide)},
    {139, Family, "top wipes left, bottom wipes right", startHalves, stepHalves, halves(Anchor::Right, Motion::Wipe)},
    {140, Family, "top wipes right, bottom wipes left", startHalves, stepHalves, halves(Anchor::Left, Motion::Wipe)},
};

} // namespace effects::opposedHalves
