// Half slides in turn: every phase is worked out along the member's axis as spans of lines
// [lo, hi), then drawn as at most one erase and one block copy.
#include "effects/families/HalfSlides.h"

#include <algorithm>

namespace effects::halfSlides {
namespace {

struct Span {
    int lo = 0, hi = 0;
};

// What one tick of a phase does: erase the trail, then copy src of the picture onto dst.
struct PhaseTick {
    Span erase;
    Span src, dst;
    bool ended = false;
};

PhaseTick slide(Span src, Span dst, bool ended) { return {{}, src, dst, ended}; }

// One tick of a phase at position s (d = StepSize) on a picture `length` lines long, cut at
// `half`. Spans come clamped, so the tick that ends a phase draws its half in its final place.
PhaseTick planPhase(HalfPhase phase, int s, int d, int length, int half)
{
    const int n = length;
    const int h = half;
    const int rest = n - h;          // the near part a carried far half leaves
    switch (phase) {
    case NearFromNearEdge: return slide({std::max(h - s, 0), h}, {0, std::min(s, h)}, s > h);
    case NearRestFromNearEdge: return slide({std::max(rest - s, 0), rest}, {0, std::min(s, rest)}, s > rest);
    case NearOutOfCut: return slide({0, std::min(s, h)}, {std::max(h - s, 0), h}, h - s < 0);
    case NearRestOutOfCut: return slide({0, std::min(s, rest)}, {std::max(rest - s, 0), rest}, rest - s < 0);
    case NearEntersAtFarEdge: return slide({0, std::min(s, h)}, {std::max(n - s, n - h), n}, s > h);
    case NearCarriedToNearEdge: {
        // The trail is erased before the block is drawn, so the tick that clamps the block
        // against the near edge keeps all of it.
        const int at = std::max(n - h - s, 0);
        return {{n - s, std::min(n - s + d, n)}, {0, h}, {at, at + h}, n - h - s < 0};
    }
    case FarFromFarEdge: return slide({h, std::min(h + s, n)}, {std::max(n - s, h), n}, n - s < h);
    case FarOutOfCut: return slide({std::max(n - s, h), n}, {h, std::min(h + s, n)}, h + s > n);
    case FarEntersAtNearEdge: return slide({std::max(n - s, n - h), n}, {0, std::min(s, h)}, s > h);
    case FarEntersAtNearEdgeSqueezed: return slide({std::max(n - s, h), n}, {0, std::min(s, h)}, s > h);
    case FarCarriedToFarEdge: {
        const int at = std::min(s + d, n - h);
        return {{s, s + d}, {n - h, n}, {at, at + h}, s + d > n - h};
    }
    case FarSpreadsFromCut: return slide({std::max(n - s, n - h), n}, {h, std::min(n - h + s, n)}, s > h);
    case None: break;
    }
    return {};
}

// Lines [lo, hi) across the picture; nothing when hi <= lo (QRect would flip an inverted one).
QRect band(const EffectState& v, Axis axis, Span span)
{
    if (span.hi <= span.lo)
        return {};
    return axis == Axis::Rows ? exRect(0, span.lo, v.PicWidth, span.hi) : exRect(span.lo, 0, span.hi, v.PicHeight);
}

int phaseCount(int packed)
{
    int count = 0;
    while (count < MaxPhases && phaseAt(packed, count) != None)
        ++count;
    return count;
}

} // namespace

void startHalfSlide(EffectState& v, const EffectParams& p, const EffectArgs&)
{
    Fields& f = v.Begin<Fields>();
    f.Half = (p.axis == Axis::Rows ? v.PicHeight : v.PicWidth) / 2;
}

bool stepHalfSlide(EffectState& v, const EffectParams& p)
{
    Fields& f = v.Fields<Fields>();
    const int count = phaseCount(p.variant);
    if (f.SubStep >= count)
        return true;
    const int d = v.StepSize;
    const int length = p.axis == Axis::Rows ? v.PicHeight : v.PicWidth;
    const PhaseTick tick = planPhase(phaseAt(p.variant, f.SubStep), f.StepPos, d, length, f.Half);
    if (tick.ended) {
        // The next phase starts at s = 0 on the next tick; past the last one the member is done.
        if (++f.SubStep < count)
            f.StepPos = -d;
        else
            f.SubStep = count + 1;
    }
    v.EraseRect(band(v, p.axis, tick.erase));
    // A squeezed or spread half differs from its place by one line and is scaled.
    v.CopyRectTo(band(v, p.axis, tick.src), *v.ShowCanvas, v.OffsetRect(band(v, p.axis, tick.dst)));
    f.StepPos += d;
    return false;
}

} // namespace effects::halfSlides
