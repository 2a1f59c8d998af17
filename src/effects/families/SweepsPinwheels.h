// Sweeps and pinwheels: the picture drawn through polygons fanned out from one point, so the
// revealed area turns like the hand of a clock. Parameters read:
//   clock sweeps: none (the centre comes from the frame as the start point);
//   wedge sweeps: from (Top, Right, Left, Bottom) is the edge the wedge opens from;
//   pinwheels: clockwise.
#pragma once

#include "effects/EffectRow.h"

#include <QPoint>
#include <QRegion>
#include <array>

namespace effects::sweepsPinwheels {

constexpr EffectFamily Family = EffectFamily::SweepsPinwheels;

struct Fields {
    int StepPos = 0;
    int SweepStage = 0;                   // clock sweeps: the edge the ray's end travels, 0 to 3
    int AuxValue = 0;                     // wedge sweeps and pinwheels: the phase
    int HalfWidth = 0, HalfHeight = 0;    // (W + 2) div 2, (H + 2) div 2
    float Aspect = 0.0f;                  // pinwheels: PicHeight / PicWidth, 32-bit
    std::array<QPoint, 6> ShapePoints{};  // clock sweeps: the centre, then the fan's corners
    QRegion Drawn;                        // what the previous tick drew the picture through
};

void startClockSweep(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepClockSweep(EffectState& v, const EffectParams& p);
void startWedgeSweep(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepWedgeSweep(EffectState& v, const EffectParams& p);
void startPinwheel(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepPinwheel(EffectState& v, const EffectParams& p);

inline constexpr EffectRow Rows[] = {
    {32, Family, "clock sweep from bottom-left", startClockSweep, stepClockSweep, {},
     {.extra = EffectExtra::PointBottomLeft}},
    {33, Family, "clock sweep from top-left", startClockSweep, stepClockSweep, {},
     {.extra = EffectExtra::PointTopLeft}},
    {34, Family, "clock sweep from bottom-right", startClockSweep, stepClockSweep, {},
     {.extra = EffectExtra::PointBottomRight}},
    {35, Family, "clock sweep from top-right", startClockSweep, stepClockSweep, {},
     {.extra = EffectExtra::PointTopRight}},
    {36, Family, "clock sweep from centre", startClockSweep, stepClockSweep, {},
     {.extra = EffectExtra::PointCentre}},
    {37, Family, "clock sweep from a random point", startClockSweep, stepClockSweep, {},
     {.extra = EffectExtra::PointRandom}},
    {45, Family, "pinwheel clockwise", startPinwheel, stepPinwheel, {.clockwise = true}},
    {46, Family, "pinwheel counter-clockwise", startPinwheel, stepPinwheel, {.clockwise = false}},
    {141, Family, "wedge sweep from top", startWedgeSweep, stepWedgeSweep, {.from = Anchor::Top}},
    {142, Family, "wedge sweep from right", startWedgeSweep, stepWedgeSweep, {.from = Anchor::Right}},
    {143, Family, "wedge sweep from left", startWedgeSweep, stepWedgeSweep, {.from = Anchor::Left}},
    {144, Family, "wedge sweep from bottom", startWedgeSweep, stepWedgeSweep, {.from = Anchor::Bottom}},
};

} // namespace effects::sweepsPinwheels
