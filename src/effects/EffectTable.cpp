// The effect catalogue: one row per EffectNumber. Adding a member is one row here plus its
// routines in the family's file.
#include "effects/EffectTable.h"

#include "effects/Families.h"

namespace {

using namespace effects;
using F = EffectFamily;
using X = EffectExtra;

constexpr std::array<EffectRow, EffectCount> Rows = {{
    {0, F::RaggedWipes, "ragged band wipe down", &startRaggedWipe, &stepRaggedWipe, {1, 0, 5}, 10, X::None},
    {1, F::RaggedWipes, "ragged wipe down", &startRaggedWipe, &stepRaggedWipe, {1, 0, 1}, 10, X::None},
    {2, F::RaggedWipes, "ragged box out from centre, coarse", &startRaggedCentreBox, &stepRaggedCentreBox, {0, 0, 15}, 10, X::None},
    {3, F::RaggedWipes, "ragged box out from centre, fine", &startRaggedCentreBox, &stepRaggedCentreBox, {0, 0, 5}, 10, X::None},
    {4, F::RaggedWipes, "ragged box from bottom-left, coarse", &startRaggedCornerBox, &stepRaggedCornerBox, {0, 1, 15}, 10, X::None},
    {5, F::RaggedWipes, "ragged box from bottom-left, fine", &startRaggedCornerBox, &stepRaggedCornerBox, {0, 1, 5}, 10, X::None},
    {6, F::RaggedWipes, "ragged box from top-left, coarse", &startRaggedCornerBox, &stepRaggedCornerBox, {0, 0, 15}, 10, X::None},
    {7, F::RaggedWipes, "ragged box from top-left, fine", &startRaggedCornerBox, &stepRaggedCornerBox, {0, 0, 5}, 10, X::None},
    {8, F::RaggedWipes, "ragged box from bottom-right, coarse", &startRaggedCornerBox, &stepRaggedCornerBox, {1, 1, 15}, 10, X::None},
    {9, F::RaggedWipes, "ragged box from bottom-right, fine", &startRaggedCornerBox, &stepRaggedCornerBox, {1, 1, 5}, 10, X::None},
    {10, F::RaggedWipes, "ragged box from top-right, coarse", &startRaggedCornerBox, &stepRaggedCornerBox, {1, 0, 15}, 10, X::None},
    {11, F::RaggedWipes, "ragged box from top-right, fine", &startRaggedCornerBox, &stepRaggedCornerBox, {1, 0, 5}, 10, X::None},
    {12, F::RaggedWipes, "ragged band wipe left", &startRaggedWipe, &stepRaggedWipe, {0, 1, 5}, 10, X::None},
    {13, F::RaggedWipes, "ragged wipe left", &startRaggedWipe, &stepRaggedWipe, {0, 1, 1}, 10, X::None},
    {14, F::RaggedWipes, "ragged band wipe right", &startRaggedWipe, &stepRaggedWipe, {0, 0, 5}, 10, X::None},
    {15, F::RaggedWipes, "ragged wipe right", &startRaggedWipe, &stepRaggedWipe, {0, 0, 1}, 10, X::None},
    {16, F::RaggedWipes, "ragged box in to centre, coarse", &startRaggedCentreBox, &stepRaggedCentreBox, {1, 0, 15}, 10, X::None},
    {17, F::RaggedWipes, "ragged box in to centre, fine", &startRaggedCentreBox, &stepRaggedCentreBox, {1, 0, 5}, 10, X::None},
    {18, F::RaggedWipes, "ragged band wipe up", &startRaggedWipe, &stepRaggedWipe, {1, 1, 5}, 10, X::None},
    {19, F::RaggedWipes, "ragged wipe up", &startRaggedWipe, &stepRaggedWipe, {1, 1, 1}, 10, X::None},
    {20, F::BlockLinePatterns, "block spiral out", nullptr, nullptr, {}, 10, X::None},
    {21, F::BlockLinePatterns, "block spiral in", nullptr, nullptr, {}, 10, X::None},
    {22, F::RectangleWipes, "box out from centre", &startBoxOut, &stepBoxOut, {0, 0, 0}, 10, X::None},
    {23, F::SmearBoxMerge, "box in to centre", nullptr, nullptr, {}, 10, X::None},
    {24, F::Checkerboards, "checkerboard by rows, downward twice", nullptr, nullptr, {}, 30, X::None},
    {25, F::Checkerboards, "checkerboard by rows, downward then upward", nullptr, nullptr, {}, 30, X::None},
    {26, F::Checkerboards, "checkerboard by columns, rightward twice", nullptr, nullptr, {}, 30, X::None},
    {27, F::Checkerboards, "checkerboard by columns, rightward then leftward", nullptr, nullptr, {}, 30, X::None},
    {28, F::Checkerboards, "checkerboard by columns, leftward twice", nullptr, nullptr, {}, 30, X::None},
    {29, F::Checkerboards, "checkerboard by columns, leftward then rightward", nullptr, nullptr, {}, 30, X::None},
    {30, F::Checkerboards, "checkerboard by rows, upward twice", nullptr, nullptr, {}, 30, X::None},
    {31, F::Checkerboards, "checkerboard by rows, upward then downward", nullptr, nullptr, {}, 30, X::None},
    {32, F::SweepsPinwheels, "clock sweep from bottom-left", nullptr, nullptr, {}, 10, X::PointBottomLeft},
    {33, F::SweepsPinwheels, "clock sweep from top-left", nullptr, nullptr, {}, 10, X::PointTopLeft},
    {34, F::SweepsPinwheels, "clock sweep from bottom-right", nullptr, nullptr, {}, 10, X::PointBottomRight},
    {35, F::SweepsPinwheels, "clock sweep from top-right", nullptr, nullptr, {}, 10, X::PointTopRight},
    {36, F::SweepsPinwheels, "clock sweep from centre", nullptr, nullptr, {}, 10, X::PointCentre},
    {37, F::SweepsPinwheels, "clock sweep from a random point", nullptr, nullptr, {}, 10, X::PointRandom},
    {38, F::IrisDiamondCross, "cross out", nullptr, nullptr, {}, 10, X::None},
    {39, F::IrisDiamondCross, "cross in", nullptr, nullptr, {}, 10, X::None},
    {40, F::IrisDiamondCross, "diamond out", nullptr, nullptr, {}, 10, X::None},
    {41, F::IrisDiamondCross, "diamond in", nullptr, nullptr, {}, 10, X::None},
    {42, F::IrisDiamondCross, "iris open", nullptr, nullptr, {}, 10, X::None},
    {43, F::IrisDiamondCross, "iris close", nullptr, nullptr, {}, 10, X::None},
    {44, F::IrisDiamondCross, "circle from a random point", nullptr, nullptr, {}, 10, X::PointRandom},
    {45, F::SweepsPinwheels, "pinwheel clockwise", nullptr, nullptr, {}, 10, X::None},
    {46, F::SweepsPinwheels, "pinwheel counter-clockwise", nullptr, nullptr, {}, 10, X::None},
    {47, F::BlockLinePatterns, "dot dissolve", nullptr, nullptr, {}, 1, X::None},
    {48, F::BlockLinePatterns, "interlaced rows down", nullptr, nullptr, {}, 10, X::None},
    {49, F::BlockLinePatterns, "interlaced rows down and back up", nullptr, nullptr, {}, 10, X::None},
    {50, F::BlockLinePatterns, "interlaced columns left", nullptr, nullptr, {}, 10, X::None},
    {51, F::BlockLinePatterns, "interlaced columns left and back right", nullptr, nullptr, {}, 10, X::None},
    {52, F::BlockLinePatterns, "interlaced columns right", nullptr, nullptr, {}, 10, X::None},
    {53, F::BlockLinePatterns, "interlaced columns right and back left", nullptr, nullptr, {}, 10, X::None},
    {54, F::BlockLinePatterns, "interlaced rows up", nullptr, nullptr, {}, 10, X::None},
    {55, F::BlockLinePatterns, "interlaced rows up and back down", nullptr, nullptr, {}, 10, X::None},
    {56, F::RandomLineDissolves, "random rows", nullptr, nullptr, {}, 10, X::None},
    {57, F::RandomLineDissolves, "random columns", nullptr, nullptr, {}, 10, X::None},
    {58, F::BlockLinePatterns, "random blocks", nullptr, nullptr, {}, 10, X::None},
    {59, F::Slides, "slide in from top", nullptr, nullptr, {}, 10, X::None},
    {60, F::HalfSlides, "halves in turn, top in from top, bottom out of middle", nullptr, nullptr, {}, 10, X::None},
    {61, F::HalfSlides, "halves in turn, top in from top, bottom in from bottom", nullptr, nullptr, {}, 10, X::None},
    {62, F::HalfSlides, "bottom half carried down, top out of middle", nullptr, nullptr, {}, 10, X::None},
    {63, F::HalfSlides, "bottom half carried down, top in from top", nullptr, nullptr, {}, 10, X::None},
    {64, F::StackingStrips, "strips fall and stack from bottom", nullptr, nullptr, {}, 10, X::None},
    {65, F::Slides, "slide in from bottom-left", nullptr, nullptr, {}, 10, X::None},
    {66, F::Slides, "slide in from bottom-right", nullptr, nullptr, {}, 10, X::None},
    {67, F::Slides, "slide in from top-left", nullptr, nullptr, {}, 10, X::None},
    {68, F::Slides, "slide in from top-right", nullptr, nullptr, {}, 10, X::None},
    {69, F::Slides, "slide in from right", nullptr, nullptr, {}, 10, X::None},
    {70, F::HalfSlides, "halves in turn, right in from right, left out of middle", nullptr, nullptr, {}, 10, X::None},
    {71, F::HalfSlides, "halves in turn, right in from right, left in from left", nullptr, nullptr, {}, 10, X::None},
    {72, F::HalfSlides, "left half carried left, right out of middle", nullptr, nullptr, {}, 10, X::None},
    {73, F::HalfSlides, "left half carried left, right in from right", nullptr, nullptr, {}, 10, X::None},
    {74, F::StackingStrips, "strips slide left and stack from left", nullptr, nullptr, {}, 30, X::None},
    {75, F::Slides, "halves slide in from left and right", nullptr, nullptr, {}, 10, X::None},
    {76, F::Slides, "slide in from left", nullptr, nullptr, {}, 10, X::None},
    {77, F::HalfSlides, "halves in turn, left in from left, right out of middle", nullptr, nullptr, {}, 10, X::None},
    {78, F::HalfSlides, "halves in turn, left in from left, right in from right", nullptr, nullptr, {}, 10, X::None},
    {79, F::HalfSlides, "right half carried right, left out of middle", nullptr, nullptr, {}, 10, X::None},
    {80, F::HalfSlides, "right half carried right, left in from left", nullptr, nullptr, {}, 10, X::None},
    {81, F::StackingStrips, "strips slide right and stack from right", nullptr, nullptr, {}, 30, X::None},
    {82, F::Slides, "slide in from bottom", nullptr, nullptr, {}, 10, X::None},
    {83, F::HalfSlides, "halves in turn, bottom in from bottom, top out of middle", nullptr, nullptr, {}, 10, X::None},
    {84, F::HalfSlides, "halves in turn, bottom in from bottom, top in from top", nullptr, nullptr, {}, 10, X::None},
    {85, F::HalfSlides, "top half carried up, bottom out of middle", nullptr, nullptr, {}, 10, X::None},
    {86, F::HalfSlides, "top half carried up, bottom in from bottom", nullptr, nullptr, {}, 10, X::None},
    {87, F::StackingStrips, "strips rise and stack from top", nullptr, nullptr, {}, 10, X::None},
    {88, F::Slides, "halves slide in from top and bottom", nullptr, nullptr, {}, 10, X::None},
    {89, F::TrianglesCells, "growing boxes", nullptr, nullptr, {}, 10, X::None},
    {90, F::TrianglesCells, "shrinking boxes", nullptr, nullptr, {}, 10, X::None},
    {91, F::TrianglesCells, "triangles grow from cell bottom-left corners", nullptr, nullptr, {}, 10, X::None},
    {92, F::TrianglesCells, "triangles grow from cell bottom-right corners", nullptr, nullptr, {}, 10, X::None},
    {93, F::TrianglesCells, "triangles grow from cell top-left corners", nullptr, nullptr, {}, 10, X::None},
    {94, F::TrianglesCells, "triangles grow from cell top-right corners", nullptr, nullptr, {}, 10, X::None},
    {95, F::SmearBoxMerge, "smear wipe down", nullptr, nullptr, {}, 10, X::None},
    {96, F::SmearBoxMerge, "smear wipe left", nullptr, nullptr, {}, 10, X::None},
    {97, F::SmearBoxMerge, "smear wipe right", nullptr, nullptr, {}, 10, X::None},
    {98, F::SmearBoxMerge, "smear wipe up", nullptr, nullptr, {}, 10, X::None},
    {99, F::RandomLineDissolves, "random columns and rows", nullptr, nullptr, {}, 10, X::None},
    {100, F::Rolls, "roll from top", nullptr, nullptr, {}, 10, X::None},
    {101, F::Rolls, "roll from right", nullptr, nullptr, {}, 10, X::None},
    {102, F::Rolls, "roll from left", nullptr, nullptr, {}, 10, X::None},
    {103, F::Rolls, "roll from bottom", nullptr, nullptr, {}, 10, X::None},
    {104, F::RectangleWipes, "wipe down", &startEdgeWipe, &stepEdgeWipe, {0, 0, 0}, 10, X::None},
    {105, F::RectangleWipes, "wipe left", &startEdgeWipe, &stepEdgeWipe, {1, 1, 0}, 10, X::None},
    {106, F::RectangleWipes, "wipe right", &startEdgeWipe, &stepEdgeWipe, {1, 0, 0}, 10, X::None},
    {107, F::RectangleWipes, "wipe in from top and bottom", &startTwoBandWipe, &stepInwardWipe, {0, 0, 0}, 10, X::None},
    {108, F::RectangleWipes, "wipe in from left and right", &startTwoBandWipe, &stepInwardWipe, {1, 0, 0}, 10, X::None},
    {109, F::RectangleWipes, "wipe out from the middle row", &startTwoBandWipe, &stepOutwardWipe, {0, 0, 0}, 10, X::None},
    {110, F::RectangleWipes, "wipe out from the middle column", &startTwoBandWipe, &stepOutwardWipe, {1, 0, 0}, 10, X::None},
    {111, F::RectangleWipes, "wipe up", &startEdgeWipe, &stepEdgeWipe, {0, 1, 0}, 10, X::None},
    {112, F::RectangleWipes, "corner wipe from bottom-left", &startCornerWipe, &stepCornerWipe, {0, 1, 0}, 10, X::None},
    {113, F::RectangleWipes, "corner wipe from bottom-right", &startCornerWipe, &stepCornerWipe, {1, 1, 0}, 10, X::None},
    {114, F::RectangleWipes, "corner wipe from top-left", &startCornerWipe, &stepCornerWipe, {0, 0, 0}, 10, X::None},
    {115, F::RectangleWipes, "corner wipe from top-right", &startCornerWipe, &stepCornerWipe, {1, 0, 0}, 10, X::None},
    {116, F::SmearBoxMerge, "column merge", nullptr, nullptr, {}, 1, X::None},
    {117, F::SmearBoxMerge, "row merge", nullptr, nullptr, {}, 1, X::None},
    {118, F::RectangleWipes, "interleaved row wipe", &startInterleavedWipe, &stepInterleavedWipe, {0, 0, 0}, 10, X::StripCountRows},
    {119, F::RectangleWipes, "interleaved column wipe", &startInterleavedWipe, &stepInterleavedWipe, {1, 0, 0}, 10, X::StripCountColumns},
    {120, F::StretchShrink, "stretch from bottom", nullptr, nullptr, {}, 10, X::None},
    {121, F::StretchShrink, "stretch from bottom-left", nullptr, nullptr, {}, 10, X::None},
    {122, F::StretchShrink, "stretch from bottom-right", nullptr, nullptr, {}, 10, X::None},
    {123, F::StretchShrink, "stretch from centre", nullptr, nullptr, {}, 10, X::None},
    {124, F::StretchShrink, "stretch from left", nullptr, nullptr, {}, 10, X::None},
    {125, F::StretchShrink, "stretch from right", nullptr, nullptr, {}, 10, X::None},
    {126, F::StretchShrink, "stretch from top", nullptr, nullptr, {}, 10, X::None},
    {127, F::StretchShrink, "stretch from top-left", nullptr, nullptr, {}, 10, X::None},
    {128, F::StretchShrink, "stretch from top-right", nullptr, nullptr, {}, 10, X::None},
    {129, F::StripeSweepsCombs, "stripe sweep down", nullptr, nullptr, {}, 50, X::None},
    {130, F::StripeSweepsCombs, "stripe sweep left", nullptr, nullptr, {}, 50, X::None},
    {131, F::StripeSweepsCombs, "stripe sweep right", nullptr, nullptr, {}, 50, X::None},
    {132, F::StripeSweepsCombs, "stripe sweep up", nullptr, nullptr, {}, 50, X::None},
    {133, F::OpposedHalves, "left slides in from top, right slides in from bottom", nullptr, nullptr, {}, 10, X::None},
    {134, F::OpposedHalves, "left slides in from bottom, right slides in from top", nullptr, nullptr, {}, 10, X::None},
    {135, F::OpposedHalves, "left wipes down, right wipes up", nullptr, nullptr, {}, 10, X::None},
    {136, F::OpposedHalves, "left wipes up, right wipes down", nullptr, nullptr, {}, 10, X::None},
    {137, F::OpposedHalves, "top slides in from right, bottom slides in from left", nullptr, nullptr, {}, 10, X::None},
    {138, F::OpposedHalves, "top slides in from left, bottom slides in from right", nullptr, nullptr, {}, 10, X::None},
    {139, F::OpposedHalves, "top wipes left, bottom wipes right", nullptr, nullptr, {}, 10, X::None},
    {140, F::OpposedHalves, "top wipes right, bottom wipes left", nullptr, nullptr, {}, 10, X::None},
    {141, F::SweepsPinwheels, "wedge sweep from top", nullptr, nullptr, {}, 10, X::None},
    {142, F::SweepsPinwheels, "wedge sweep from right", nullptr, nullptr, {}, 10, X::None},
    {143, F::SweepsPinwheels, "wedge sweep from left", nullptr, nullptr, {}, 10, X::None},
    {144, F::SweepsPinwheels, "wedge sweep from bottom", nullptr, nullptr, {}, 10, X::None},
    {145, F::StripeSweepsCombs, "comb down", nullptr, nullptr, {}, 30, X::None},
    {146, F::StripeSweepsCombs, "comb left", nullptr, nullptr, {}, 30, X::None},
    {147, F::StripeSweepsCombs, "comb right", nullptr, nullptr, {}, 30, X::None},
    {148, F::StripeSweepsCombs, "comb up", nullptr, nullptr, {}, 30, X::None},
    {149, F::TrianglesCells, "triangle from bottom-left", nullptr, nullptr, {}, 10, X::None},
    {150, F::TrianglesCells, "triangle from top-left", nullptr, nullptr, {}, 10, X::None},
    {151, F::TrianglesCells, "triangles from top-left and bottom-right", nullptr, nullptr, {}, 10, X::None},
    {152, F::TrianglesCells, "triangle from bottom-right", nullptr, nullptr, {}, 10, X::None},
    {153, F::TrianglesCells, "triangle from top-right", nullptr, nullptr, {}, 10, X::None},
    {154, F::TrianglesCells, "triangles from top-right and bottom-left", nullptr, nullptr, {}, 10, X::None},
    {155, F::TrianglesCells, "diagonal band opening to top-left and bottom-right", nullptr, nullptr, {}, 10, X::None},
    {156, F::TrianglesCells, "diagonal band opening to top-right and bottom-left", nullptr, nullptr, {}, 10, X::None},
    {157, F::BlockLinePatterns, "snake rows down", nullptr, nullptr, {}, 1, X::None},
    {158, F::BlockLinePatterns, "snake columns left", nullptr, nullptr, {}, 1, X::None},
    {159, F::BlockLinePatterns, "snake columns right", nullptr, nullptr, {}, 1, X::None},
    {160, F::BlockLinePatterns, "snake rows up", nullptr, nullptr, {}, 1, X::None},
}};

constexpr bool dense()
{
    for (int i = 0; i < EffectCount; ++i)
        if (Rows[static_cast<size_t>(i)].number != i || Rows[static_cast<size_t>(i)].name == nullptr)
            return false;
    return true;
}
static_assert(dense(), "the effect catalogue must hold every number 0..160 in order");

} // namespace

const char* FamilyName(EffectFamily family)
{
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

bool EffectBuilt(int number)
{
    return number >= 0 && number < EffectCount && Rows[static_cast<size_t>(number)].start != nullptr;
}
