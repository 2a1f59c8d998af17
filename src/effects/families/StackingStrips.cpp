// Stacking strips: each tick erases the travelling strip's trail and draws the strip once, at
// its new place or at its resting place when it gets there.
#include "effects/families/StackingStrips.h"

#include <algorithm>

namespace effects::stackingStrips {
namespace {

Axis travelAxis(Anchor from) { return from == Anchor::Top || from == Anchor::Bottom ? Axis::Rows : Axis::Columns; }

// Lines [lo, hi) across the picture; nothing when hi <= lo (QRect would flip an inverted one).
QRect band(const EffectState& v, Axis axis, int lo, int hi)
{
    if (hi <= lo)
        return {};
    return axis == Axis::Rows ? exRect(0, lo, v.PicWidth, hi) : exRect(lo, 0, hi, v.PicHeight);
}

// Where the travelling strip is drawn this tick: source lines [src, src + S) to [dst, dst + S).
struct StripTick {
    int eraseLo = 0, eraseHi = 0;
    int src = 0, dst = 0;
    bool settled = false;
};

// Strips entering at the near edge (top, left) settle against the far edge.
StripTick towardFarEdge(int s, int d, int length, int size, int k)
{
    StripTick t{std::max(s - d, 0), std::min(s, length)};
    t.src = length - k * size;       // the resting place, also its source lines
    t.dst = std::min(s, length);
    t.settled = t.src < t.dst;
    if (t.settled) {
        // A resting place before the near edge (the last strips) is taken flush with it.
        t.dst = std::max(t.src, 0);
        t.src = t.dst;
    }
    return t;
}

// Strips entering at the far edge (bottom, right) settle against the near edge.
StripTick towardNearEdge(int s, int d, int length, int size, int k)
{
    const int front = std::max(length - s, 0);
    StripTick t{front, std::min(length - s + d, length)};
    const int rest = k * size;       // the resting place's far end
    const int srcEnd = std::min(rest, length);
    int dstEnd = front;
    t.settled = rest > dstEnd;
    if (t.settled)
        dstEnd = srcEnd;
    t.src = srcEnd - size;
    t.dst = dstEnd - size;
    return t;
}

} // namespace

void startStackingStrips(EffectState& v, const EffectParams& p, const EffectArgs&)
{
    Fields& f = v.Begin<Fields>();
    const int length = travelAxis(p.from) == Axis::Rows ? v.PicHeight : v.PicWidth;
    f.StripSize = length / StripCount + 1;
    // A strip never moves further than its own size in a tick, so the trail erase never
    // reaches a settled strip. The lower speed holds for this run only.
    v.StepSize = std::min(v.StepSize, f.StripSize);
}

bool stepStackingStrips(EffectState& v, const EffectParams& p)
{
    Fields& f = v.Fields<Fields>();
    if (f.StripIndex > StripCount)
        return true;
    const Axis axis = travelAxis(p.from);
    const int length = axis == Axis::Rows ? v.PicHeight : v.PicWidth;
    const int d = v.StepSize;
    const int size = f.StripSize;
    const bool fromNear = p.from == Anchor::Top || p.from == Anchor::Left;
    const StripTick t = (fromNear ? towardFarEdge : towardNearEdge)(f.StepPos, d, length, size, f.StripIndex);
    v.EraseRect(band(v, axis, t.eraseLo, t.eraseHi));
    v.CopyRectTo(band(v, axis, t.src, t.src + size), *v.ShowCanvas, v.OffsetRect(band(v, axis, t.dst, t.dst + size)));
    if (t.settled) {
        ++f.StripIndex;
        f.StepPos = -d;              // the next strip starts at its edge on the next tick
    }
    f.StepPos += d;
    return false;
}

} // namespace effects::stackingStrips
