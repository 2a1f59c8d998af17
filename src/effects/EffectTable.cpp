// The effect catalogue: the rows of every family, placed at their numbers at compile time.
#include "effects/EffectTable.h"

#include "effects/families/BlockLinePatterns.h"
#include "effects/families/Checkerboards.h"
#include "effects/families/HalfSlides.h"
#include "effects/families/IrisDiamondCross.h"
#include "effects/families/OpposedHalves.h"
#include "effects/families/RaggedWipes.h"
#include "effects/families/RandomLineDissolves.h"
#include "effects/families/RectangleWipes.h"
#include "effects/families/Rolls.h"
#include "effects/families/Slides.h"
#include "effects/families/SmearBoxMerge.h"
#include "effects/families/StackingStrips.h"
#include "effects/families/StretchShrink.h"
#include "effects/families/StripeSweepsCombs.h"
#include "effects/families/SweepsPinwheels.h"
#include "effects/families/TrianglesCells.h"

#include <array>
#include <span>

namespace {

using namespace effects;

constexpr std::span<const EffectRow> FamilyRows[] = {
    rectangleWipes::Rows,      stretchShrink::Rows,     smearBoxMerge::Rows,
    blockLinePatterns::Rows,   irisDiamondCross::Rows,  sweepsPinwheels::Rows,
    raggedWipes::Rows,         slides::Rows,            halfSlides::Rows,
    stackingStrips::Rows,      stripeSweepsCombs::Rows, opposedHalves::Rows,
    randomLineDissolves::Rows, trianglesCells::Rows,    rolls::Rows,
    checkerboards::Rows,
};

// Every row at its number; a number claimed twice or left out leaves a row whose number
// does not match its place, which the check below refuses.
constexpr std::array<EffectRow, EffectCount> gather()
{
    std::array<EffectRow, EffectCount> rows{};
    for (std::span<const EffectRow> family : FamilyRows)
        for (const EffectRow& row : family) {
            if (row.number < 0 || row.number >= EffectCount)
                return {};
            if (rows[static_cast<size_t>(row.number)].number != -1)
                return {};
            rows[static_cast<size_t>(row.number)] = row;
        }
    return rows;
}

constexpr std::array<EffectRow, EffectCount> Rows = gather();

constexpr bool dense()
{
    for (int i = 0; i < EffectCount; ++i) {
        const EffectRow& row = Rows[static_cast<size_t>(i)];
        if (row.number != i || row.name == nullptr)
            return false;
        // The show-mode-1 stand-in and an out variant must be runnable whenever the row is.
        if (row.rules.modeOneNumber >= EffectCount)
            return false;
    }
    return true;
}
static_assert(dense(), "the effect catalogue must hold every number 0..160 exactly once");

} // namespace

const char* FamilyName(EffectFamily family)
{
    using F = EffectFamily;
    switch (family) {
    case F::RectangleWipes: return "rectangle wipes";
    case F::StretchShrink: return "stretch in and shrink out";
    case F::SmearBoxMerge: return "smear wipes, closing box and line merges";
    case F::BlockLinePatterns: return "block and line patterns";
    case F::IrisDiamondCross: return "iris, diamond and cross";
    case F::SweepsPinwheels: return "sweeps and pinwheels";
    case F::RaggedWipes: return "ragged wipes";
    case F::Slides: return "slides";
    case F::HalfSlides: return "half slides in turn";
    case F::StackingStrips: return "stacking strips";
    case F::StripeSweepsCombs: return "stripe sweeps and combs";
    case F::OpposedHalves: return "opposed halves";
    case F::RandomLineDissolves: return "random line dissolves";
    case F::TrianglesCells: return "triangles and cell grids";
    case F::Rolls: return "rolls";
    case F::Checkerboards: return "checkerboards";
    }
    return "";
}

const EffectRow& EffectRowOf(int number) { return Rows[static_cast<size_t>(number)]; }

// Whether a row has its routines is known only at link time; the frame test checks that
// every number has.
bool EffectBuilt(int number)
{
    if (number < 0 || number >= EffectCount)
        return false;
    const EffectRow& row = Rows[static_cast<size_t>(number)];
    return row.built() && (row.rules.startOut == nullptr) == (row.rules.stepOut == nullptr);
}
