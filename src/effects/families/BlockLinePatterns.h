// Block and line patterns: a fixed piece of the picture per tick, in an order given by a
// pattern rather than by the speed. Parameters read:
//   block spirals: inward (the spiral runs from the outer corner into the centre);
//   interlaced lines: from (Top, Bottom: rows; Left, Right: columns) is where the first pass
//     starts; back (the second pass runs back the other way);
//   snakes: from (Top, Bottom: the snake runs along rows; Left, Right: along columns) is the
//     edge whose line it starts on.
#pragma once

#include "effects/EffectRow.h"

#include <QPoint>
#include <array>
#include <cstdint>
#include <vector>

namespace effects::blockLinePatterns {

constexpr EffectFamily Family = EffectFamily::BlockLinePatterns;

constexpr int SpiralCells = 64;

struct Fields {
    int StepPos = 0;
    int SubStep = 0;                              // dot dissolve: the row a tick's dots start on
    int CellWidth = 0, CellHeight = 0;            // spirals and snakes
    std::array<std::uint8_t, SpiralCells> SpiralCol{}, SpiralRow{};
    int BlockWidth = 0, BlockHeight = 0;          // random blocks
    std::vector<QPoint> BlockList;                // random blocks not yet drawn (top-left corners)
    int ExtentX = 0, ExtentY = 0;                 // snakes: the cell's column and row
    bool FirstPass = true;                        // interlaced lines
    std::vector<std::uint64_t> DotMask;           // dot dissolve: one tick's dots, a bit per pixel
};

void startBlockSpiral(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepBlockSpiral(EffectState& v, const EffectParams& p);
void startDotDissolve(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepDotDissolve(EffectState& v, const EffectParams& p);
void startInterlacedLines(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepInterlacedLines(EffectState& v, const EffectParams& p);
void startRandomBlocks(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepRandomBlocks(EffectState& v, const EffectParams& p);
void startSnake(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepSnake(EffectState& v, const EffectParams& p);

inline constexpr EffectRow Rows[] = {
    {20, Family, "block spiral out", startBlockSpiral, stepBlockSpiral, {.inward = false}},
    {21, Family, "block spiral in", startBlockSpiral, stepBlockSpiral, {.inward = true}},
    {47, Family, "dot dissolve", startDotDissolve, stepDotDissolve, {}, {.interval = 1}},
    {48, Family, "interlaced rows down", startInterlacedLines, stepInterlacedLines,
     {.from = Anchor::Top, .back = false}},
    {49, Family, "interlaced rows down and back up", startInterlacedLines, stepInterlacedLines,
     {.from = Anchor::Top, .back = true}},
    {50, Family, "interlaced columns left", startInterlacedLines, stepInterlacedLines,
     {.from = Anchor::Right, .back = false}},
    {51, Family, "interlaced columns left and back right", startInterlacedLines, stepInterlacedLines,
     {.from = Anchor::Right, .back = true}},
    {52, Family, "interlaced columns right", startInterlacedLines, stepInterlacedLines,
     {.from = Anchor::Left, .back = false}},
    {53, Family, "interlaced columns right and back left", startInterlacedLines, stepInterlacedLines,
     {.from = Anchor::Left, .back = true}},
    {54, Family, "interlaced rows up", startInterlacedLines, stepInterlacedLines,
     {.from = Anchor::Bottom, .back = false}},
    {55, Family, "interlaced rows up and back down", startInterlacedLines, stepInterlacedLines,
     {.from = Anchor::Bottom, .back = true}},
    {58, Family, "random blocks", startRandomBlocks, stepRandomBlocks},
    {157, Family, "snake rows down", startSnake, stepSnake, {.from = Anchor::Top}, {.interval = 1}},
    {158, Family, "snake columns left", startSnake, stepSnake, {.from = Anchor::Right}, {.interval = 1}},
    {159, Family, "snake columns right", startSnake, stepSnake, {.from = Anchor::Left}, {.interval = 1}},
    {160, Family, "snake rows up", startSnake, stepSnake, {.from = Anchor::Bottom}, {.interval = 1}},
};

} // namespace effects::blockLinePatterns
