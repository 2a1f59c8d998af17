// Ragged wipes: every line or band of the picture reaches a random 0..49 pixels past the
// wipe's front, so the front looks torn. Parameters read:
//   straight and band wipes: from (Top, Bottom, Left, Right) is where the front starts;
//     band is the line width (1, or 5 for the band wipes);
//   corner boxes: from is the corner; band is the band size B;
//   centre boxes: inward (shrinking into the centre instead of growing out of it); band B.
#pragma once

#include "effects/EffectRow.h"

#include <vector>

namespace effects::raggedWipes {

constexpr EffectFamily Family = EffectFamily::RaggedWipes;

struct Fields {
    int StepPos = 0;
    int AuxValue = 0;                // band wipes: the number of bands
    int HalfWidth = 0, HalfHeight = 0;
    float Aspect = 0.0f;             // PicHeight / PicWidth, 32-bit as the boxes round with it
    // Per row (LineReach) or column (ColumnReach), how far the picture is revealed from the
    // edge the wipe starts at: [0, reach) from the left or top edge, [reach, length) from the
    // right or bottom edge.
    std::vector<int> LineReach;
    std::vector<int> ColumnReach;
    // Growing centre boxes: the span each row and column has copied so far.
    std::vector<int> RowDoneLo, RowDoneHi, ColumnDoneLo, ColumnDoneHi;
};

void startRaggedWipe(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepRaggedWipe(EffectState& v, const EffectParams& p);
void startRaggedCornerBox(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepRaggedCornerBox(EffectState& v, const EffectParams& p);
void startRaggedCentreBox(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepRaggedCentreBox(EffectState& v, const EffectParams& p);

inline constexpr EffectRow Rows[] = {
    {0, Family, "ragged band wipe down", startRaggedWipe, stepRaggedWipe, {.from = Anchor::Top, .band = 5}},
    {1, Family, "ragged wipe down", startRaggedWipe, stepRaggedWipe, {.from = Anchor::Top, .band = 1}},
    {2, Family, "ragged box out from centre, coarse", startRaggedCentreBox, stepRaggedCentreBox, {.band = 15}},
    {3, Family, "ragged box out from centre, fine", startRaggedCentreBox, stepRaggedCentreBox, {.band = 5}},
    {4, Family, "ragged box from bottom-left, coarse", startRaggedCornerBox, stepRaggedCornerBox, {.from = Anchor::BottomLeft, .band = 15}},
    {5, Family, "ragged box from bottom-left, fine", startRaggedCornerBox, stepRaggedCornerBox, {.from = Anchor::BottomLeft, .band = 5}},
    {6, Family, "ragged box from top-left, coarse", startRaggedCornerBox, stepRaggedCornerBox, {.from = Anchor::TopLeft, .band = 15}},
    {7, Family, "ragged box from top-left, fine", startRaggedCornerBox, stepRaggedCornerBox, {.from = Anchor::TopLeft, .band = 5}},
    {8, Family, "ragged box from bottom-right, coarse", startRaggedCornerBox, stepRaggedCornerBox, {.from = Anchor::BottomRight, .band = 15}},
    {9, Family, "ragged box from bottom-right, fine", startRaggedCornerBox, stepRaggedCornerBox, {.from = Anchor::BottomRight, .band = 5}},
    {10, Family, "ragged box from top-right, coarse", startRaggedCornerBox, stepRaggedCornerBox, {.from = Anchor::TopRight, .band = 15}},
    {11, Family, "ragged box from top-right, fine", startRaggedCornerBox, stepRaggedCornerBox, {.from = Anchor::TopRight, .band = 5}},
    {12, Family, "ragged band wipe left", startRaggedWipe, stepRaggedWipe, {.from = Anchor::Right, .band = 5}},
    {13, Family, "ragged wipe left", startRaggedWipe, stepRaggedWipe, {.from = Anchor::Right, .band = 1}},
    {14, Family, "ragged band wipe right", startRaggedWipe, stepRaggedWipe, {.from = Anchor::Left, .band = 5}},
    {15, Family, "ragged wipe right", startRaggedWipe, stepRaggedWipe, {.from = Anchor::Left, .band = 1}},
    {16, Family, "ragged box in to centre, coarse", startRaggedCentreBox, stepRaggedCentreBox, {.inward = true, .band = 15}},
    {17, Family, "ragged box in to centre, fine", startRaggedCentreBox, stepRaggedCentreBox, {.inward = true, .band = 5}},
    {18, Family, "ragged band wipe up", startRaggedWipe, stepRaggedWipe, {.from = Anchor::Bottom, .band = 5}},
    {19, Family, "ragged wipe up", startRaggedWipe, stepRaggedWipe, {.from = Anchor::Bottom, .band = 1}},
};

} // namespace effects::raggedWipes
