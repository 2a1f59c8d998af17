// Opposed halves. The cut lies at size div 2 + 1, one line past the middle for even sizes.
// Each half's revealed band grows by StepSize per tick along the travel axis; a wipe copies
// the band in place, a slide copies the picture's far end of the half into it.
#include "effects/families/OpposedHalves.h"

#include <algorithm>

namespace effects::opposedHalves {
namespace {

bool travelsAcross(Anchor from) { return from == Anchor::Left || from == Anchor::Right; }

// A rectangle from a range along the travel axis and a range across it.
QRect place(bool across, int lo, int hi, int crossLo, int crossHi)
{
    return across ? exRect(lo, crossLo, hi, crossHi) : exRect(crossLo, lo, crossHi, hi);
}

// src of the picture to dst on the canvas; src is clipped to the picture and dst by the same
// amount.
void copyShifted(EffectState& v, const QRect& src, const QRect& dst)
{
    const QRect clipped = src.intersected(v.PictureRect());
    if (clipped.isEmpty())
        return;
    const QRect target(dst.topLeft() + (clipped.topLeft() - src.topLeft()), clipped.size());
    v.CopyRectTo(clipped, *v.ShowCanvas, v.OffsetRect(target));
}

// One half: the band it has revealed after s, from the start (left or top) of the travel
// axis or from its end.
void drawHalf(EffectState& v, bool across, bool fromEnd, Motion motion, int s, int length,
              int crossLo, int crossHi)
{
    const int startLo = 0, startHi = s;
    const int endLo = length - s, endHi = length;
    const QRect revealed = fromEnd ? place(across, endLo, endHi, crossLo, crossHi)
                                   : place(across, startLo, startHi, crossLo, crossHi);
    if (motion == Motion::Wipe) {
        copyShifted(v, revealed, revealed);
        return;
    }
    // Sliding in: the half's leading end (the far part of the picture) shows in the band.
    const QRect from = fromEnd ? place(across, startLo, startHi, crossLo, crossHi)
                               : place(across, endLo, endHi, crossLo, crossHi);
    copyShifted(v, from, revealed);
}

} // namespace

void startHalves(EffectState& v, const EffectParams& p, const EffectArgs&)
{
    Fields& f = v.Begin<Fields>();
    f.Half = travelsAcross(p.from) ? v.PicHeight / 2 + 1 : v.PicWidth / 2 + 1;
}

bool stepHalves(EffectState& v, const EffectParams& p)
{
    Fields& f = v.Fields<Fields>();
    const bool across = travelsAcross(p.from);
    const Motion motion = static_cast<Motion>(p.variant);
    const int length = across ? v.PicWidth : v.PicHeight;
    const int crossLength = across ? v.PicHeight : v.PicWidth;
    if (f.StepPos >= length + v.StepSize)
        return true;
    if (motion == Motion::Slide && f.StepPos > length)
        f.StepPos = length;
    const int s = f.StepPos;
    const bool firstFromEnd = p.from == Anchor::Right || p.from == Anchor::Bottom;
    drawHalf(v, across, firstFromEnd, motion, s, length, 0, f.Half);
    drawHalf(v, across, !firstFromEnd, motion, s, length, f.Half, crossLength);
    f.StepPos += v.StepSize;
    return false;
}

} // namespace effects::opposedHalves
