// Half slides in turn: the picture is cut into two halves that arrive one after the other, each
// by a slide from an outer edge or out of the cut, or by entering at the wrong end and being
// carried across as a block whose trail is painted back from ShowBack. Parameters read:
//   axis: Rows cuts across (near half = top, far half = bottom), Columns lengthwise (near half
//     = left, far half = right);
//   variant: the member's phases in order, packed by phases().
#pragma once

#include "effects/EffectRow.h"

#include <cstdint>

namespace effects::halfSlides {

constexpr EffectFamily Family = EffectFamily::HalfSlides;

// One phase: how one half (or the part the carried half leaves) comes into place. The cut
// lies at half = H div 2 (W div 2); a carried half takes the last `half` lines of the picture
// and ends at length − half, leaving the near part length − half lines long.
enum class HalfPhase : std::uint8_t {
    None,
    NearFromNearEdge,          // near half slides in from the near edge
    NearRestFromNearEdge,      // the near part left by a carried far half, from the near edge
    NearOutOfCut,              // near half slides out of the cut toward the near edge
    NearRestOutOfCut,          // the near part left by a carried far half, out of its cut
    NearEntersAtFarEdge,       // near half enters at the far edge ...
    NearCarriedToNearEdge,     // ... and is carried to the near edge
    FarFromFarEdge,            // far half slides in from the far edge
    FarOutOfCut,               // far half slides out of the cut toward the far edge
    FarEntersAtNearEdge,       // far half enters at the near edge ...
    FarEntersAtNearEdgeSqueezed, // ... the same with its length − half lines put into half lines
    FarCarriedToFarEdge,       // ... and is carried to the far edge
    FarSpreadsFromCut,         // far half spreads from the cut: half lines into length − half
};

constexpr int PhaseBits = 4;
constexpr int MaxPhases = 3;

constexpr int phases(HalfPhase first, HalfPhase second, HalfPhase third = HalfPhase::None)
{
    return static_cast<int>(first) | static_cast<int>(second) << PhaseBits |
           static_cast<int>(third) << 2 * PhaseBits;
}

constexpr HalfPhase phaseAt(int packed, int index)
{
    return static_cast<HalfPhase>(packed >> index * PhaseBits & ((1 << PhaseBits) - 1));
}

struct Fields {
    int StepPos = 0;                 // position within the current phase
    int SubStep = 0;                 // the phase; past the last phase when finished
    int Half = 0;                    // HalfHeight (cut across) or HalfWidth (cut lengthwise)
};

void startHalfSlide(EffectState& v, const EffectParams& p, const EffectArgs& args);
bool stepHalfSlide(EffectState& v, const EffectParams& p);

using enum HalfPhase;

inline constexpr EffectRow Rows[] = {
    {60, Family, "halves in turn, top in from top, bottom out of middle", startHalfSlide, stepHalfSlide,
     {.axis = Axis::Rows, .variant = phases(NearFromNearEdge, FarOutOfCut)}},
    {61, Family, "halves in turn, top in from top, bottom in from bottom", startHalfSlide, stepHalfSlide,
     {.axis = Axis::Rows, .variant = phases(NearFromNearEdge, FarFromFarEdge)}},
    {62, Family, "bottom half carried down, top out of middle", startHalfSlide, stepHalfSlide,
     {.axis = Axis::Rows, .variant = phases(FarEntersAtNearEdgeSqueezed, FarCarriedToFarEdge, NearRestOutOfCut)}},
    {63, Family, "bottom half carried down, top in from top", startHalfSlide, stepHalfSlide,
     {.axis = Axis::Rows, .variant = phases(FarEntersAtNearEdge, FarCarriedToFarEdge, NearRestFromNearEdge)}},
    {70, Family, "halves in turn, right in from right, left out of middle", startHalfSlide, stepHalfSlide,
     {.axis = Axis::Columns, .variant = phases(FarFromFarEdge, NearOutOfCut)}},
    {71, Family, "halves in turn, right in from right, left in from left", startHalfSlide, stepHalfSlide,
     {.axis = Axis::Columns, .variant = phases(FarFromFarEdge, NearFromNearEdge)}},
    {72, Family, "left half carried left, right out of middle", startHalfSlide, stepHalfSlide,
     {.axis = Axis::Columns, .variant = phases(NearEntersAtFarEdge, NearCarriedToNearEdge, FarOutOfCut)}},
    {73, Family, "left half carried left, right in from right", startHalfSlide, stepHalfSlide,
     {.axis = Axis::Columns, .variant = phases(NearEntersAtFarEdge, NearCarriedToNearEdge, FarFromFarEdge)}},
    {77, Family, "halves in turn, left in from left, right out of middle", startHalfSlide, stepHalfSlide,
     {.axis = Axis::Columns, .variant = phases(NearFromNearEdge, FarOutOfCut)}},
    {78, Family, "halves in turn, left in from left, right in from right", startHalfSlide, stepHalfSlide,
     {.axis = Axis::Columns, .variant = phases(NearFromNearEdge, FarFromFarEdge)}},
    {79, Family, "right half carried right, left out of middle", startHalfSlide, stepHalfSlide,
     {.axis = Axis::Columns, .variant = phases(FarEntersAtNearEdge, FarCarriedToFarEdge, NearRestOutOfCut)}},
    {80, Family, "right half carried right, left in from left", startHalfSlide, stepHalfSlide,
     {.axis = Axis::Columns, .variant = phases(FarEntersAtNearEdge, FarCarriedToFarEdge, NearRestFromNearEdge)}},
    {83, Family, "halves in turn, bottom in from bottom, top out of middle", startHalfSlide, stepHalfSlide,
     {.axis = Axis::Rows, .variant = phases(FarFromFarEdge, NearOutOfCut)}},
    {84, Family, "halves in turn, bottom in from bottom, top in from top", startHalfSlide, stepHalfSlide,
     {.axis = Axis::Rows, .variant = phases(FarFromFarEdge, NearFromNearEdge)}},
    {85, Family, "top half carried up, bottom out of middle", startHalfSlide, stepHalfSlide,
     {.axis = Axis::Rows, .variant = phases(NearEntersAtFarEdge, NearCarriedToNearEdge, FarSpreadsFromCut)}},
    {86, Family, "top half carried up, bottom in from bottom", startHalfSlide, stepHalfSlide,
     {.axis = Axis::Rows, .variant = phases(NearEntersAtFarEdge, NearCarriedToNearEdge, FarFromFarEdge)}},
};

} // namespace effects::halfSlides
