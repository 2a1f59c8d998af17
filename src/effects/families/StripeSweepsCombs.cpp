// Stripe sweeps: 20 stripes, 20 pixels apart and 1 to 20 pixels wide, sweep 20 pixels per tick,
// so each 20-pixel cell is touched by ever wider stripes until the widest fills it.
// Combs: every 20th line per tick, the lines moving one pixel per tick.
#include "effects/families/StripeSweepsCombs.h"

namespace effects::stripeSweepsCombs {
namespace {

constexpr int Pitch = 20;
constexpr int Stripes = 20;
constexpr int RunIn = Stripes * Pitch;   // 400 pixels of stripes

bool movesAcrossRows(Anchor from) { return from == Anchor::Top || from == Anchor::Bottom; }
bool fromFarEdge(Anchor from) { return from == Anchor::Bottom || from == Anchor::Right; }

// Lines [lo, hi) of rows or columns across the whole picture.
QRect lines(const EffectState& v, bool rows, int lo, int hi)
{
    return rows ? exRect(0, lo, v.PicWidth, hi) : exRect(lo, 0, hi, v.PicHeight);
}

int travel(const EffectState& v, Anchor from) { return movesAcrossRows(from) ? v.PicHeight : v.PicWidth; }

} // namespace

void startStripeSweep(EffectState& v, const EffectParams& p, const EffectArgs&)
{
    v.Begin<Fields>().StepPos = fromFarEdge(p.from) ? travel(v, p.from) + RunIn : -RunIn;
}

bool stepStripeSweep(EffectState& v, const EffectParams& p)
{
    Fields& f = v.Fields<Fields>();
    const bool rows = movesAcrossRows(p.from);
    const int s = f.StepPos;
    if (fromFarEdge(p.from)) {
        // The thinnest stripe (i = 1) leads at s + 20, the widest (i = 20) trails at s + 400.
        if (s < -RunIn - Pitch + 1)
            return true;
        for (int i = 1; i <= Stripes; ++i)
            v.CopyRect(lines(v, rows, s + Pitch * i, s + (Pitch + 1) * i));
        f.StepPos -= Pitch;
        return false;
    }
    // The widest stripe (i = 0) trails at s, the thinnest (i = 19) leads at s + 380.
    if (s >= travel(v, p.from))
        return true;
    for (int i = 0; i < Stripes; ++i)
        v.CopyRect(lines(v, rows, s + Pitch * i, s + Pitch * i + Pitch - i));
    f.StepPos += Pitch;
    return false;
}

void startComb(EffectState& v, const EffectParams& p, const EffectArgs&)
{
    v.Begin<Fields>().StepPos = fromFarEdge(p.from) ? Pitch - 1 : 0;
}

bool stepComb(EffectState& v, const EffectParams& p)
{
    Fields& f = v.Fields<Fields>();
    const int s = f.StepPos;
    if (s < 0 || s >= Pitch)
        return true;
    const bool rows = movesAcrossRows(p.from);
    const int length = travel(v, p.from);
    for (int line = s; line < length; line += Pitch)
        v.CopyRect(lines(v, rows, line, line + 1));
    f.StepPos += fromFarEdge(p.from) ? -1 : 1;
    return false;
}

} // namespace effects::stripeSweepsCombs
