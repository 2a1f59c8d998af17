// Triangles and cell grids: growing and shrinking boxes, triangles from cell corners, big
// triangles and diagonal bands.
// Members are not built yet: their rows carry no routines, so the frame skips them.
#pragma once

#include "effects/EffectRow.h"

namespace effects::trianglesCells {

constexpr EffectFamily Family = EffectFamily::TrianglesCells;

inline constexpr EffectRow Rows[] = {
    {89, Family, "growing boxes", nullptr, nullptr},
    {90, Family, "shrinking boxes", nullptr, nullptr},
    {91, Family, "triangles grow from cell bottom-left corners", nullptr, nullptr},
    {92, Family, "triangles grow from cell bottom-right corners", nullptr, nullptr},
    {93, Family, "triangles grow from cell top-left corners", nullptr, nullptr},
    {94, Family, "triangles grow from cell top-right corners", nullptr, nullptr},
    {149, Family, "triangle from bottom-left", nullptr, nullptr},
    {150, Family, "triangle from top-left", nullptr, nullptr},
    {151, Family, "triangles from top-left and bottom-right", nullptr, nullptr},
    {152, Family, "triangle from bottom-right", nullptr, nullptr},
    {153, Family, "triangle from top-right", nullptr, nullptr},
    {154, Family, "triangles from top-right and bottom-left", nullptr, nullptr},
    {155, Family, "diagonal band opening to top-left and bottom-right", nullptr, nullptr},
    {156, Family, "diagonal band opening to top-right and bottom-left", nullptr, nullptr},
};

} // namespace effects::trianglesCells
