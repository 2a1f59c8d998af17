// Opposed halves: the two halves of the picture move or wipe in opposite directions.
// Members are not built yet: their rows carry no routines, so the frame skips them.
#pragma once

#include "effects/EffectRow.h"

namespace effects::opposedHalves {

constexpr EffectFamily Family = EffectFamily::OpposedHalves;

inline constexpr EffectRow Rows[] = {
    {133, Family, "left slides in from top, right slides in from bottom", nullptr, nullptr},
    {134, Family, "left slides in from bottom, right slides in from top", nullptr, nullptr},
    {135, Family, "left wipes down, right wipes up", nullptr, nullptr},
    {136, Family, "left wipes up, right wipes down", nullptr, nullptr},
    {137, Family, "top slides in from right, bottom slides in from left", nullptr, nullptr},
    {138, Family, "top slides in from left, bottom slides in from right", nullptr, nullptr},
    {139, Family, "top wipes left, bottom wipes right", nullptr, nullptr},
    {140, Family, "top wipes right, bottom wipes left", nullptr, nullptr},
};

} // namespace effects::opposedHalves
