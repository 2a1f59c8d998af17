// Stretch in and shrink out: the whole picture scaled into a rectangle anchored at an edge,
// a corner or the centre, growing in (in) or shrinking over the staged background (out).
// Parameters read: from is the edge, corner or centre the picture unfolds out of and folds
// back into. The out routines are the rows' startOut/stepOut; the frame gives them the staged
// picture as ShowSource and the staged background as ShowBack.
#pragma once

#include "effects/EffectRow.h"

namespace effects::stretchShrink {

constexpr EffectFamily Family = EffectFamily::StretchShrink;

struct Fields {
    int StepPos = 0;
    int ExtentX = 0, ExtentY = 0;    // corner members: the rectangle's size
    int LimitPos = 0;                // centre member: the half-size of the complete box
};

// The box of the centre members at s, with the picture's proportions: it reaches s from the
// middle (w div 2, h div 2) along the picture's shorter side. Complete at centreBoxLimit.
QRect centreBox(int w, int h, int s);
int centreBoxLimit(int w, int h);

void startEdgeStretch(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepEdgeStretch(EffectState& v, const EffectParams& p);
void startEdgeShrink(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepEdgeShrink(EffectState& v, const EffectParams& p);
void startCentreStretch(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepCentreStretch(EffectState& v, const EffectParams& p);
void startCentreShrink(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepCentreShrink(EffectState& v, const EffectParams& p);
void startCornerStretch(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepCornerStretch(EffectState& v, const EffectParams& p);
void startCornerShrink(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepCornerShrink(EffectState& v, const EffectParams& p);

constexpr EffectRules edgeRules(int modeOneNumber)
{
    return {.modeOneNumber = modeOneNumber, .startOut = startEdgeShrink, .stepOut = stepEdgeShrink};
}
constexpr EffectRules cornerRules(int modeOneNumber)
{
    return {.modeOneNumber = modeOneNumber, .startOut = startCornerShrink, .stepOut = stepCornerShrink};
}

inline constexpr EffectRow Rows[] = {
    {120, Family, "stretch from bottom", startEdgeStretch, stepEdgeStretch, {.from = Anchor::Bottom}, edgeRules(130)},
    {121, Family, "stretch from bottom-left", startCornerStretch, stepCornerStretch, {.from = Anchor::BottomLeft},
     cornerRules(131)},
    {122, Family, "stretch from bottom-right", startCornerStretch, stepCornerStretch, {.from = Anchor::BottomRight},
     cornerRules(132)},
    {123, Family, "stretch from centre", startCentreStretch, stepCentreStretch, {.from = Anchor::Centre},
     {.modeOneNumber = 133, .startOut = startCentreShrink, .stepOut = stepCentreShrink}},
    {124, Family, "stretch from left", startEdgeStretch, stepEdgeStretch, {.from = Anchor::Left}, edgeRules(134)},
    {125, Family, "stretch from right", startEdgeStretch, stepEdgeStretch, {.from = Anchor::Right}, edgeRules(135)},
    {126, Family, "stretch from top", startEdgeStretch, stepEdgeStretch, {.from = Anchor::Top}, edgeRules(136)},
    {127, Family, "stretch from top-left", startCornerStretch, stepCornerStretch, {.from = Anchor::TopLeft},
     cornerRules(137)},
    {128, Family, "stretch from top-right", startCornerStretch, stepCornerStretch, {.from = Anchor::TopRight},
     cornerRules(138)},
};

} // namespace effects::stretchShrink
