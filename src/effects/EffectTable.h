// The catalogue of the 161 effects: one row per EffectNumber with its family, its start and
// step routines, the member parameters the routines read (direction, axis, corner, band
// size), the show-timer interval it runs with and the extra value the frame passes its start
// routine. The table is checked at compile time to hold every number 0..160 in order.
// Rows of families not built yet have no routines; the frame skips those numbers.
#pragma once

#include "effects/ShowPictureVar.h"

#include <array>
#include <cstdint>

enum class EffectFamily : std::uint8_t {
    RectangleWipes,
    StretchShrink,
    SmearBoxMerge,
    BlockLinePatterns,
    IrisDiamondCross,
    SweepsPinwheels,
    RaggedWipes,
    Slides,
    HalfSlides,
    StackingStrips,
    StripeSweepsCombs,
    OpposedHalves,
    RandomLineDissolves,
    TrianglesCells,
    Rolls,
    Checkerboards,
};

const char* FamilyName(EffectFamily family);

// What the frame hands a start routine beyond the effect state.
enum class EffectExtra : std::uint8_t {
    None,
    PointBottomLeft,   // (0, H)
    PointTopLeft,      // (0, 0)
    PointBottomRight,  // (W, H)
    PointTopRight,     // (W, 0)
    PointCentre,       // (W div 2, H div 2)
    PointRandom,       // (Random(W), Random(H)), Random(H) drawn first
    StripCountRows,    // H div 10
    StripCountColumns, // W div 10
};

// Member parameters carried by the row; each family documents how it reads them.
struct EffectParams {
    int a = 0;
    int b = 0;
    int c = 0;
};

struct EffectArgs {
    QPoint StartPoint;   // PointXxx extras
    int StripCount = 0;  // StripCountXxx extras
};

using EffectStart = void (*)(TShowPictureVar& v, const EffectParams& p, const EffectArgs& args);
using EffectStep = bool (*)(TShowPictureVar& v, const EffectParams& p);

struct EffectRow {
    int number;
    EffectFamily family;
    const char* name;
    EffectStart start;    // null while the family is not built
    EffectStep step;
    EffectParams params;
    int interval;         // ShowTimer interval in ms
    EffectExtra extra;
};

constexpr int EffectCount = 161;

const EffectRow& EffectRowOf(int number);      // number in 0..160
bool EffectBuilt(int number);                  // false outside 0..160 or for unbuilt rows
