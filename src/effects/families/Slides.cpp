// Slides: each tick draws the part of the picture that has entered, one block copy per moving
// part; the screen behind the picture is never repainted, the entered part only grows.
#include "effects/families/Slides.h"

#include <algorithm>
#include <cmath>

namespace effects::slides {
namespace {

// Copies ShowSource's src onto the picture's dst on ShowCanvas (both picture coordinates,
// the same size).
void moveBlock(EffectState& v, const QRect& src, const QRect& dst)
{
    v.CopyRectTo(src, *v.ShowCanvas, v.OffsetRect(dst));
}

// Lines [lo, hi) across the picture; nothing when hi <= lo (QRect would flip an inverted one).
QRect band(const EffectState& v, Axis axis, int lo, int hi)
{
    if (hi <= lo)
        return {};
    return axis == Axis::Rows ? exRect(0, lo, v.PicWidth, hi) : exRect(lo, 0, hi, v.PicHeight);
}

bool isCorner(Anchor a) { return (atLeft(a) || atRight(a)) && (atTop(a) || atBottom(a)); }

// Rows a corner slide has brought in after s columns: nearest(s × Aspect), halves to even,
// at most H.
int cornerRows(int s, float aspect, int h)
{
    return static_cast<int>(std::min(std::nearbyint(static_cast<double>(s) * aspect), static_cast<double>(h)));
}

} // namespace

void startSlide(EffectState& v, const EffectParams& p, const EffectArgs&)
{
    Fields& f = v.Begin<Fields>();
    if (isCorner(p.from))
        f.Aspect = static_cast<float>(v.PicHeight) / static_cast<float>(v.PicWidth);
}

bool stepSlide(EffectState& v, const EffectParams& p)
{
    Fields& f = v.Fields<Fields>();
    const int w = v.PicWidth;
    const int h = v.PicHeight;
    const int s = f.StepPos;
    const bool sideways = atLeft(p.from) || atRight(p.from);
    // The last drawing tick has gone past the travel, so it draws the whole picture in place.
    if (s >= (sideways ? w : h) + v.StepSize + 1)
        return true;
    const int enteredW = sideways ? std::min(s, w) : w;
    const int enteredH = isCorner(p.from) ? cornerRows(s, f.Aspect, h) : sideways ? h : std::min(s, h);
    // The entered part is the far end of the picture, held against the edge it comes from.
    const int srcX = atLeft(p.from) ? w - enteredW : 0;
    const int srcY = atTop(p.from) ? h - enteredH : 0;
    const int dstX = atRight(p.from) ? w - enteredW : 0;
    const int dstY = atBottom(p.from) ? h - enteredH : 0;
    moveBlock(v, QRect(srcX, srcY, enteredW, enteredH), QRect(dstX, dstY, enteredW, enteredH));
    f.StepPos += v.StepSize;
    return false;
}

void startHalvesSlide(EffectState& v, const EffectParams& p, const EffectArgs&)
{
    Fields& f = v.Begin<Fields>();
    if (p.axis == Axis::Rows)
        f.HalfHeight = v.PicHeight / 2;
    else
        f.HalfWidth = v.PicWidth / 2;
}

bool stepHalvesSlide(EffectState& v, const EffectParams& p)
{
    Fields& f = v.Fields<Fields>();
    const bool rows = p.axis == Axis::Rows;
    const int length = rows ? v.PicHeight : v.PicWidth;
    const int half = rows ? f.HalfHeight : f.HalfWidth;
    const int s = f.StepPos;
    if (s >= half + v.StepSize + 1)
        return true;
    // The near half comes in from the near edge, the far half from the far edge; they meet
    // at the cut.
    moveBlock(v, band(v, p.axis, std::max(half - s, 0), half), band(v, p.axis, 0, std::min(s, half)));
    moveBlock(v, band(v, p.axis, half, std::min(half + s, length)),
              band(v, p.axis, std::max(length - s, half), length));
    f.StepPos += v.StepSize;
    return false;
}

} // namespace effects::slides
