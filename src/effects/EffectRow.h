// One row of the effect catalogue: an EffectNumber with its family, its start and step
// routines, the member's named parameters and the rules the frame applies to it (timer
// interval, extra start values, the show-mode-1 remap, in and out variants).
//
// Each family declares its rows in its own header under effects/families/; EffectTable.cpp
// gathers them into the one catalogue. A row reads as what the member does, e.g.
//   {104, Family, "wipe down", startEdgeWipe, stepEdgeWipe, {.from = Anchor::Top}}
#pragma once

#include "effects/ShowPictureVar.h"

#include <QPoint>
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

// A place on the picture rectangle: an edge, a corner or the centre. For a wipe it is where
// the front starts; for a stretch, slide or roll where the picture comes from.
enum class Anchor : std::uint8_t {
    TopLeft, Top, TopRight,
    Left, Centre, Right,
    BottomLeft, Bottom, BottomRight,
};

constexpr bool atRight(Anchor a) { return a == Anchor::TopRight || a == Anchor::Right || a == Anchor::BottomRight; }
constexpr bool atBottom(Anchor a) { return a == Anchor::BottomLeft || a == Anchor::Bottom || a == Anchor::BottomRight; }
constexpr bool atLeft(Anchor a) { return a == Anchor::TopLeft || a == Anchor::Left || a == Anchor::BottomLeft; }
constexpr bool atTop(Anchor a) { return a == Anchor::TopLeft || a == Anchor::Top || a == Anchor::TopRight; }

// Lines of a member: rows (bands across the picture's width; a front moves vertically) or
// columns (bands down its height; a front moves horizontally).
enum class Axis : std::uint8_t { Rows, Columns };

// The member's parameters; each family's header says which it reads.
struct EffectParams {
    Anchor from = Anchor::TopLeft;
    Axis axis = Axis::Rows;
    bool inward = false;     // closes toward the centre (or shrinks) instead of opening out
    bool back = false;       // a second pass runs back the other way
    bool clockwise = false;
    int band = 0;            // a line or band width in pixels, or a constant of the member
    int variant = 0;         // a family's own member selector, named by an enum in its header
};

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

struct EffectArgs {
    QPoint StartPoint;   // PointXxx extras
    int StripCount = 0;  // StripCountXxx extras
};

using EffectStart = void (*)(EffectState& v, const EffectParams& p, const EffectArgs& args);
using EffectStep = bool (*)(EffectState& v, const EffectParams& p);

// How the frame runs a member beyond calling its routines.
struct EffectRules {
    int interval = 10;               // ShowTimer interval in ms as the show format gives it
    EffectExtra extra = EffectExtra::None;
    int modeOneNumber = -1;          // in show mode 1 this number runs instead (-1: itself)
    // The out effect shrinks the staged picture over the staged background instead of
    // revealing the background the picture covered; it has its own routines.
    EffectStart startOut = nullptr;
    EffectStep stepOut = nullptr;
};

struct EffectRow {
    int number = -1;
    EffectFamily family = EffectFamily::RectangleWipes;
    const char* name = nullptr;
    EffectStart start = nullptr;
    EffectStep step = nullptr;
    EffectParams params{};
    EffectRules rules{};

    constexpr bool built() const { return start != nullptr && step != nullptr; }
    constexpr bool hasOutVariant() const { return rules.startOut != nullptr; }
};
