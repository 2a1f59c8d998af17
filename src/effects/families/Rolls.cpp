// Rolls. Each tick's frame is the background (ShowBack) under the picture with the flat part
// and the mirrored band over it. The part ahead of the band is already the background on
// screen (the effect starts on it) and the flat part behind the previous band is already
// drawn, so a tick composes and draws only the lines from the previous trailing side to the
// far side of the band: the screen ends each tick exactly as if the whole frame were drawn.
#include "effects/families/Rolls.h"

#include <algorithm>

namespace effects::rolls {
namespace {

constexpr int Depth = 30;
constexpr int Advance = 3;

bool acrossRows(Anchor from) { return from == Anchor::Top || from == Anchor::Bottom; }
bool fromFar(Anchor from) { return from == Anchor::Bottom || from == Anchor::Right; }

QRect lines(const EffectState& v, bool rows, int lo, int hi)
{
    return rows ? exRect(0, lo, v.PicWidth, hi) : exRect(lo, 0, hi, v.PicHeight);
}

} // namespace

void startRoll(EffectState& v, const EffectParams& p, const EffectArgs&)
{
    Fields& f = v.Begin<Fields>();
    if (fromFar(p.from))
        f.StepPos = acrossRows(p.from) ? v.PicHeight : v.PicWidth;
}

bool stepRoll(EffectState& v, const EffectParams& p)
{
    Fields& f = v.Fields<Fields>();
    const bool rows = acrossRows(p.from);
    const bool far = fromFar(p.from);
    const int length = rows ? v.PicHeight : v.PicWidth;
    const int s = f.StepPos;
    if (far ? s < 1 : s >= length) {
        v.DrawPicture();
        return true;
    }
    // The band [lo, hi) and the lines this tick must draw: the previous tick's band plus the
    // new band (on the first tick, the new band and the flat part, which is empty).
    const int lo = far ? std::max(s - Depth, 0) : s;
    const int hi = far ? s : std::min(s + Depth, length);
    const int dirtyLo = far ? lo : (f.FirstTick ? 0 : std::max(s - Advance, 0));
    const int dirtyHi = far ? (f.FirstTick ? length : std::min(s + Advance, length)) : hi;
    f.FirstTick = false;

    // Flat part: the picture in place.
    if (far)
        v.CopyRect(lines(v, rows, hi, dirtyHi));
    else
        v.CopyRect(lines(v, rows, dirtyLo, lo));
    // The band: line d shows the picture's line lo + hi - 1 - d.
    for (int d = lo; d < hi; ++d) {
        const int mirrored = lo + hi - 1 - d;
        v.CopyRectTo(lines(v, rows, mirrored, mirrored + 1), *v.ShowCanvas,
                     v.OffsetRect(lines(v, rows, d, d + 1)));
    }
    f.StepPos += far ? -Advance : Advance;
    return false;
}

} // namespace effects::rolls
