// Checkerboards: over a 20 x 20 grid the even cells come in one grid line per tick, then the
// odd cells, one line per tick again. Parameters read:
//   axis: the lines are grid rows or grid columns;
//   from: where the first pass starts (Top or Bottom for rows, Left or Right for columns);
//   back: the second pass runs back the other way instead of repeating the first;
//   variant (PassEnd): when the effect reports its end.
#pragma once

#include "effects/EffectRow.h"

namespace effects::checkerboards {

constexpr EffectFamily Family = EffectFamily::Checkerboards;

enum class PassEnd : int {
    OnLastLine,      // the tick that draws the last line of the second pass finishes
    TickAfter,       // an empty tick after the last line finishes
};

struct Fields {
    int StepPos = 0;                 // the grid line (row or column) of this tick, 0..19
    int CellWidth = 0, CellHeight = 0;
    bool FirstPass = true;
};

void startCheckerboard(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepCheckerboard(EffectState& v, const EffectParams& p);

constexpr EffectRules Every30ms{.interval = 30};
constexpr int TickAfter = static_cast<int>(PassEnd::TickAfter);

inline constexpr EffectRow Rows[] = {
    {24, Family, "checkerboard by rows, downward twice", startCheckerboard, stepCheckerboard,
     {.from = Anchor::Top, .axis = Axis::Rows}, Every30ms},
    {25, Family, "checkerboard by rows, downward then upward", startCheckerboard, stepCheckerboard,
     {.from = Anchor::Top, .axis = Axis::Rows, .back = true}, Every30ms},
    {26, Family, "checkerboard by columns, rightward twice", startCheckerboard, stepCheckerboard,
     {.from = Anchor::Left, .axis = Axis::Columns, .variant = TickAfter}, Every30ms},
    {27, Family, "checkerboard by columns, rightward then leftward", startCheckerboard, stepCheckerboard,
     {.from = Anchor::Left, .axis = Axis::Columns, .back = true}, Every30ms},
    {28, Family, "checkerboard by columns, leftward twice", startCheckerboard, stepCheckerboard,
     {.from = Anchor::Right, .axis = Axis::Columns}, Every30ms},
    {29, Family, "checkerboard by columns, leftward then rightward", startCheckerboard, stepCheckerboard,
     {.from = Anchor::Right, .axis = Axis::Columns, .back = true}, Every30ms},
    {30, Family, "checkerboard by rows, upward twice", startCheckerboard, stepCheckerboard,
     {.from = Anchor::Bottom, .axis = Axis::Rows}, Every30ms},
    {31, Family, "checkerboard by rows, upward then downward", startCheckerboard, stepCheckerboard,
     {.from = Anchor::Bottom, .axis = Axis::Rows, .back = true}, Every30ms},
};

} // namespace effects::checkerboards
