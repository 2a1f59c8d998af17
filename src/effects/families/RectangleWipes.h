// Rectangle wipes: the picture is revealed in place through one or two growing rectangles per
// tick. Parameters read:
//   edge wipes: from (Top, Bottom, Left, Right) is where the front starts;
//   two-band and interleaved wipes: axis (Rows: bands of rows, Columns: bands of columns);
//   corner wipes: from is the corner the rectangle grows out of.
#pragma once

#include "effects/EffectRow.h"

namespace effects::rectangleWipes {

constexpr EffectFamily Family = EffectFamily::RectangleWipes;

struct Fields {
    int StepPos = 0;
    int MidLine = 0;                 // two-band wipes: W div 2 + 1 or H div 2 + 1
    int ExtentX = 0, ExtentY = 0;    // corner wipes: the growing rectangle's size
    int HalfWidth = 0, HalfHeight = 0, LimitPos = 0; // box out from centre
    int StripCount = 0, StripSize = 0;               // interleaved wipes
};

void startEdgeWipe(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepEdgeWipe(EffectState& v, const EffectParams& p);
void startTwoBandWipe(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepInwardWipe(EffectState& v, const EffectParams& p);
bool stepOutwardWipe(EffectState& v, const EffectParams& p);
void startCornerWipe(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepCornerWipe(EffectState& v, const EffectParams& p);
void startBoxOut(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepBoxOut(EffectState& v, const EffectParams& p);
void startInterleavedWipe(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepInterleavedWipe(EffectState& v, const EffectParams& p);

inline constexpr EffectRow Rows[] = {
    {22, Family, "box out from centre", startBoxOut, stepBoxOut, {}},
    {104, Family, "wipe down", startEdgeWipe, stepEdgeWipe, {.from = Anchor::Top}},
    {105, Family, "wipe left", startEdgeWipe, stepEdgeWipe, {.from = Anchor::Right}},
    {106, Family, "wipe right", startEdgeWipe, stepEdgeWipe, {.from = Anchor::Left}},
    {107, Family, "wipe in from top and bottom", startTwoBandWipe, stepInwardWipe, {.axis = Axis::Rows}},
    {108, Family, "wipe in from left and right", startTwoBandWipe, stepInwardWipe, {.axis = Axis::Columns}},
    {109, Family, "wipe out from the middle row", startTwoBandWipe, stepOutwardWipe, {.axis = Axis::Rows}},
    {110, Family, "wipe out from the middle column", startTwoBandWipe, stepOutwardWipe, {.axis = Axis::Columns}},
    {111, Family, "wipe up", startEdgeWipe, stepEdgeWipe, {.from = Anchor::Bottom}},
    {112, Family, "corner wipe from bottom-left", startCornerWipe, stepCornerWipe, {.from = Anchor::BottomLeft}},
    {113, Family, "corner wipe from bottom-right", startCornerWipe, stepCornerWipe, {.from = Anchor::BottomRight}},
    {114, Family, "corner wipe from top-left", startCornerWipe, stepCornerWipe, {.from = Anchor::TopLeft}},
    {115, Family, "corner wipe from top-right", startCornerWipe, stepCornerWipe, {.from = Anchor::TopRight}},
    {118, Family, "interleaved row wipe", startInterleavedWipe, stepInterleavedWipe, {.axis = Axis::Rows},
     {.extra = EffectExtra::StripCountRows}},
    {119, Family, "interleaved column wipe", startInterleavedWipe, stepInterleavedWipe, {.axis = Axis::Columns},
     {.extra = EffectExtra::StripCountColumns}},
};

} // namespace effects::rectangleWipes
