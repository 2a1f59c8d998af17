// Random line dissolves: rows or columns appear one per tick in random order, none twice.
// Parameters read:
//   axis: the lines are rows or columns;
//   variant (LineAccent): RandomRow also draws a random row after each column, repeats allowed.
#pragma once

#include "effects/EffectRow.h"

#include <vector>

namespace effects::randomLineDissolves {

constexpr EffectFamily Family = EffectFamily::RandomLineDissolves;

enum class LineAccent : int { None, RandomRow };

struct Fields {
    std::vector<int> LineList;       // lines not yet drawn, in their original order
};

void startLineDissolve(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepLineDissolve(EffectState& v, const EffectParams& p);

inline constexpr EffectRow Rows[] = {
    {56, Family, "random rows", startLineDissolve, stepLineDissolve, {.axis = Axis::Rows}},
    {57, Family, "random columns", startLineDissolve, stepLineDissolve, {.axis = Axis::Columns}},
    {99, Family, "random columns and rows", startLineDissolve, stepLineDissolve,
     {.axis = Axis::Columns, .variant = static_cast<int>(LineAccent::RandomRow)}},
};

} // namespace effects::randomLineDissolves
