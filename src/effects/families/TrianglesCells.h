// Triangles and cell grids: growing and shrinking boxes in a 10 x 10 grid of cells, triangles
// growing from a corner of every cell, and big triangles and diagonal bands. Parameters read:
//   boxes: inward (background boxes shrink into the cell centres instead of picture boxes
//     growing out of them);
//   cell triangles: from is the corner of each cell the triangles grow from;
//   corner triangles: from is the picture corner; variant (Corners) adds the opposite corner;
//     inward makes the triangles shrink, the picture showing outside them.
#pragma once

#include "effects/EffectRow.h"

#include <QRegion>

namespace effects::trianglesCells {

constexpr EffectFamily Family = EffectFamily::TrianglesCells;

enum class Corners : int { One, TwoOpposite };

struct Fields {
    int StepPos = 0;
    int CellWidth = 0, CellHeight = 0; // grids: half a cell (boxes) or a whole cell (triangles)
    float Aspect = 0.0f;             // PicHeight / PicWidth; 32-bit, as the shapes round with it
    // What the previous tick left showing ShowSource: boxes and corner triangles the shown
    // region of the picture, cell triangles the shape of one cell. Each tick draws only what
    // its shapes change; FrameDrawn is false until the first frame of the boxes has been
    // laid down whole.
    QRegion Shown;
    bool FrameDrawn = false;
};

// The right triangle with its right angle at corner, one leg `across` pixels along the row and
// the other `down` pixels along the column, both pointing into the rectangle whose corner
// `from` names: the pixels a winding-rule polygon region of its three corners holds.
QRegion RightTriangle(QPoint corner, Anchor from, int across, int down);

void startBoxes(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepBoxes(EffectState& v, const EffectParams& p);
void startCellTriangles(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepCellTriangles(EffectState& v, const EffectParams& p);
void startCornerTriangles(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepCornerTriangles(EffectState& v, const EffectParams& p);

constexpr int TwoOpposite = static_cast<int>(Corners::TwoOpposite);

inline constexpr EffectRow Rows[] = {
    {89, Family, "growing boxes", startBoxes, stepBoxes, {}},
    {90, Family, "shrinking boxes", startBoxes, stepBoxes, {.inward = true}},
    {91, Family, "triangles grow from cell bottom-left corners", startCellTriangles, stepCellTriangles,
     {.from = Anchor::BottomLeft}},
    {92, Family, "triangles grow from cell bottom-right corners", startCellTriangles, stepCellTriangles,
     {.from = Anchor::BottomRight}},
    {93, Family, "triangles grow from cell top-left corners", startCellTriangles, stepCellTriangles,
     {.from = Anchor::TopLeft}},
    {94, Family, "triangles grow from cell top-right corners", startCellTriangles, stepCellTriangles,
     {.from = Anchor::TopRight}},
    {149, Family, "triangle from bottom-left", startCornerTriangles, stepCornerTriangles,
     {.from = Anchor::BottomLeft}},
    {150, Family, "triangle from top-left", startCornerTriangles, stepCornerTriangles,
     {.from = Anchor::TopLeft}},
    {151, Family, "triangles from top-left and bottom-right", startCornerTriangles, stepCornerTriangles,
     {.from = Anchor::TopLeft, .variant = TwoOpposite}},
    {152, Family, "triangle from bottom-right", startCornerTriangles, stepCornerTriangles,
     {.from = Anchor::BottomRight}},
    {153, Family, "triangle from top-right", startCornerTriangles, stepCornerTriangles,
     {.from = Anchor::TopRight}},
    {154, Family, "triangles from top-right and bottom-left", startCornerTriangles, stepCornerTriangles,
     {.from = Anchor::TopRight, .variant = TwoOpposite}},
    {155, Family, "diagonal band opening to top-left and bottom-right", startCornerTriangles,
     stepCornerTriangles, {.from = Anchor::TopLeft, .inward = true, .variant = TwoOpposite}},
    {156, Family, "diagonal band opening to top-right and bottom-left", startCornerTriangles,
     stepCornerTriangles, {.from = Anchor::TopRight, .inward = true, .variant = TwoOpposite}},
};

} // namespace effects::trianglesCells
