// Slides: the picture, or its two halves, slides into place from outside the picture rectangle;
// the part that has entered is drawn against the edge it enters from, leading edge first.
// Parameters read:
//   edge and corner slides: from is the edge or corner the picture comes from;
//   halves: axis (Rows: top and bottom halves meet at the middle row; Columns: left and right
//     halves meet at the middle column).
#pragma once

#include "effects/EffectRow.h"

namespace effects::slides {

constexpr EffectFamily Family = EffectFamily::Slides;

struct Fields {
    int StepPos = 0;                 // how far the picture has entered, in pixels
    float Aspect = 0.0f;             // corner slides: PicHeight / PicWidth, rounded with it
    int HalfWidth = 0, HalfHeight = 0; // halves: W div 2, H div 2
};

void startSlide(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepSlide(EffectState& v, const EffectParams& p);
void startHalvesSlide(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepHalvesSlide(EffectState& v, const EffectParams& p);

inline constexpr EffectRow Rows[] = {
    {59, Family, "slide in from top", startSlide, stepSlide, {.from = Anchor::Top}},
    {65, Family, "slide in from bottom-left", startSlide, stepSlide, {.from = Anchor::BottomLeft}},
    {66, Family, "slide in from bottom-right", startSlide, stepSlide, {.from = Anchor::BottomRight}},
    {67, Family, "slide in from top-left", startSlide, stepSlide, {.from = Anchor::TopLeft}},
    {68, Family, "slide in from top-right", startSlide, stepSlide, {.from = Anchor::TopRight}},
    {69, Family, "slide in from right", startSlide, stepSlide, {.from = Anchor::Right}},
    {75, Family, "halves slide in from left and right", startHalvesSlide, stepHalvesSlide, {.axis = Axis::Columns}},
    {76, Family, "slide in from left", startSlide, stepSlide, {.from = Anchor::Left}},
    {82, Family, "slide in from bottom", startSlide, stepSlide, {.from = Anchor::Bottom}},
    {88, Family, "halves slide in from top and bottom", startHalvesSlide, stepHalvesSlide, {.axis = Axis::Rows}},
};

} // namespace effects::slides
