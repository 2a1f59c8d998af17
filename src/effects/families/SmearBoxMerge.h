// Smear wipes, the closing box and line merges: members that compose part of the picture
// rectangle from scaled bands or from what lies behind the picture. Parameters read:
//   smear wipes: from (Top, Bottom, Left, Right) is the edge the wipe starts at;
//   line merges: axis (Rows: rows merge, Columns: columns merge).
#pragma once

#include "effects/EffectRow.h"

#include <QRect>

namespace effects::smearBoxMerge {

constexpr EffectFamily Family = EffectFamily::SmearBoxMerge;

struct Fields {
    int StepPos = 0;
    int LimitPos = 0;                // box: its half-size along the shorter side at the start
    QRect Box;                       // box: what the previous tick showed of the back
    bool Fresh = true;               // box and line merges: nothing drawn yet
    int MidLine = 0;                 // line merges: W div 2 + 1 or H div 2 + 1
};

void startSmearWipe(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepSmearWipe(EffectState& v, const EffectParams& p);
void startBoxIn(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepBoxIn(EffectState& v, const EffectParams& p);
void startLineMerge(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepLineMerge(EffectState& v, const EffectParams& p);

inline constexpr EffectRow Rows[] = {
    {23, Family, "box in to centre", startBoxIn, stepBoxIn},
    {95, Family, "smear wipe down", startSmearWipe, stepSmearWipe, {.from = Anchor::Top}},
    {96, Family, "smear wipe left", startSmearWipe, stepSmearWipe, {.from = Anchor::Right}},
    {97, Family, "smear wipe right", startSmearWipe, stepSmearWipe, {.from = Anchor::Left}},
    {98, Family, "smear wipe up", startSmearWipe, stepSmearWipe, {.from = Anchor::Bottom}},
    {116, Family, "column merge", startLineMerge, stepLineMerge, {.axis = Axis::Columns}, {.interval = 1}},
    {117, Family, "row merge", startLineMerge, stepLineMerge, {.axis = Axis::Rows}, {.interval = 1}},
};

} // namespace effects::smearBoxMerge
