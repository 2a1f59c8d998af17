// Iris, diamond and cross: the picture drawn through a shape that opens out of the picture's
// middle (or a random point) or closes into it. Parameters read: inward (the picture closes in
// from the edges around a shrinking shape instead of showing inside a growing one).
#pragma once

#include "effects/EffectRow.h"

#include <QPoint>
#include <vector>

namespace effects::irisDiamondCross {

constexpr EffectFamily Family = EffectFamily::IrisDiamondCross;

// One span [left, right) of picture columns per picture row; empty where left >= right.
struct RowSpans {
    std::vector<int> left, right;
};

struct Fields {
    int StepPos = 0;
    int HalfWidth = 0, HalfHeight = 0;   // crosses and diamonds: (W + 2) div 2, (H + 2) div 2
    float Aspect = 0.0f;                 // PicHeight / PicWidth, 32-bit as the shapes round with it
    int LimitPos = 0;                    // irises: where opening ends, or where closing starts
    QPoint Circle;                       // circle: its centre, from the frame
    int CircleLimit = 0;                 // circle: the picture's diagonal
    // The previous tick's shape; before the first tick nothing for opening members, the whole
    // picture for closing ones.
    RowSpans Shape;
};

void startCross(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepCross(EffectState& v, const EffectParams& p);
void startDiamond(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepDiamond(EffectState& v, const EffectParams& p);
void startIris(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepIris(EffectState& v, const EffectParams& p);
void startCircle(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepCircle(EffectState& v, const EffectParams& p);

inline constexpr EffectRow Rows[] = {
    {38, Family, "cross out", startCross, stepCross},
    {39, Family, "cross in", startCross, stepCross, {.inward = true}},
    {40, Family, "diamond out", startDiamond, stepDiamond},
    {41, Family, "diamond in", startDiamond, stepDiamond, {.inward = true}},
    {42, Family, "iris open", startIris, stepIris},
    {43, Family, "iris close", startIris, stepIris, {.inward = true}},
    {44, Family, "circle from a random point", startCircle, stepCircle, {}, {.extra = EffectExtra::PointRandom}},
};

} // namespace effects::irisDiamondCross
