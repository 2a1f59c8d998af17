// Stretch in and shrink out. An in tick stretches the picture into a rectangle that contains
// the previous one, so nothing needs restoring. An out tick shows the picture squeezed into
// its rectangle over the background: the background goes back around the rectangle and the
// picture is stretched into it, which draws the same frame as composing the whole picture
// rectangle off screen first, without copying it twice.
#include "effects/families/StretchShrink.h"

#include <cstdint>

namespace effects::stretchShrink {
namespace {

int scaled(int value, int num, int den)
{
    return static_cast<int>(static_cast<std::int64_t>(value) * num / den);
}

bool fromFarEdge(Anchor from) { return atBottom(from) || atRight(from); }

// The length an edge member's front travels: across the rows from the top or bottom, across
// the columns from the left or right.
int edgeLength(const EffectState& v, Anchor from)
{
    return from == Anchor::Top || from == Anchor::Bottom ? v.PicHeight : v.PicWidth;
}

// The rectangle an edge member stretches the picture into with its front at s. Members at
// the top and left edge grow from s = 0 (in) or shrink as s grows (out); members at the bottom
// and right edge keep (s, far edge) in both directions.
QRect edgeRect(Anchor from, int s, int w, int h, bool in)
{
    switch (from) {
    case Anchor::Top: return exRect(0, 0, w, in ? s : h - s);
    case Anchor::Left: return exRect(0, 0, in ? s : w - s, h);
    case Anchor::Bottom: return exRect(0, s, w, h);
    default: return exRect(s, 0, w, h);
    }
}

// Corner members drive the extent along the picture's shorter side; the other follows it.
bool drivenByHeight(const EffectState& v) { return v.PicHeight < v.PicWidth; }

int& cornerDriver(const EffectState& v, Fields& f) { return drivenByHeight(v) ? f.ExtentY : f.ExtentX; }

// Sets the following extent from the driver and answers the corner rectangle.
QRect followCorner(const EffectState& v, Fields& f, Anchor from)
{
    const int w = v.PicWidth;
    const int h = v.PicHeight;
    if (drivenByHeight(v))
        f.ExtentX = scaled(f.ExtentY, w, h);
    else
        f.ExtentY = scaled(f.ExtentX, h, w);
    const int left = atRight(from) ? w - f.ExtentX : 0;
    const int top = atBottom(from) ? h - f.ExtentY : 0;
    return exRect(left, top, left + f.ExtentX, top + f.ExtentY);
}

void stretchOnCanvas(EffectState& v, const QRect& g)
{
    v.StretchPictureInto(*v.ShowCanvas, v.OffsetRect(g));
}

// The picture squeezed into g, with the background around it over the rest of the picture
// rectangle; an empty g leaves only the background.
void showShrunk(EffectState& v, const QRect& g)
{
    for (const QRect& r : QRegion(v.PictureRect()).subtracted(QRegion(g)))
        v.EraseRect(r);
    stretchOnCanvas(v, g);
}

} // namespace

QRect centreBox(int w, int h, int s)
{
    const int hw = w / 2;
    const int hh = h / 2;
    if (w >= h) {
        const int g = scaled(s, w, h);
        return exRect(hw - g, hh - s, hw + g, hh + s);
    }
    const int g = scaled(s, h, w);
    return exRect(hw - s, hh - g, hw + s, hh + g);
}

int centreBoxLimit(int w, int h) { return w < h ? w / 2 : h / 2; }

void startEdgeStretch(EffectState& v, const EffectParams& p, const EffectArgs&)
{
    v.Begin<Fields>().StepPos = fromFarEdge(p.from) ? edgeLength(v, p.from) : 0;
}

bool stepEdgeStretch(EffectState& v, const EffectParams& p)
{
    Fields& f = v.Fields<Fields>();
    const bool fromFar = fromFarEdge(p.from);
    if (fromFar ? f.StepPos <= 0 : f.StepPos >= edgeLength(v, p.from)) {
        v.DrawPicture();
        return true;
    }
    stretchOnCanvas(v, edgeRect(p.from, f.StepPos, v.PicWidth, v.PicHeight, true));
    f.StepPos += fromFar ? -v.StepSize : v.StepSize;
    return false;
}

void startEdgeShrink(EffectState& v, const EffectParams&, const EffectArgs&) { v.Begin<Fields>(); }

bool stepEdgeShrink(EffectState& v, const EffectParams& p)
{
    Fields& f = v.Fields<Fields>();
    // The finishing tick leaves only the background.
    const bool finished = f.StepPos >= edgeLength(v, p.from);
    showShrunk(v, finished ? QRect() : edgeRect(p.from, f.StepPos, v.PicWidth, v.PicHeight, false));
    if (!finished)
        f.StepPos += v.StepSize;
    return finished;
}

void startCentreStretch(EffectState& v, const EffectParams&, const EffectArgs&)
{
    v.Begin<Fields>().LimitPos = centreBoxLimit(v.PicWidth, v.PicHeight);
}

bool stepCentreStretch(EffectState& v, const EffectParams&)
{
    Fields& f = v.Fields<Fields>();
    if (f.StepPos >= f.LimitPos) {
        v.DrawPicture();
        return true;
    }
    stretchOnCanvas(v, centreBox(v.PicWidth, v.PicHeight, f.StepPos));
    f.StepPos += v.StepSize;
    return false;
}

void startCentreShrink(EffectState& v, const EffectParams&, const EffectArgs&)
{
    Fields& f = v.Begin<Fields>();
    f.LimitPos = centreBoxLimit(v.PicWidth, v.PicHeight);
    f.StepPos = f.LimitPos;
}

bool stepCentreShrink(EffectState& v, const EffectParams&)
{
    Fields& f = v.Fields<Fields>();
    if (f.StepPos <= 0) {
        v.EraseRect(v.PictureRect());
        return true;
    }
    showShrunk(v, centreBox(v.PicWidth, v.PicHeight, f.StepPos));
    f.StepPos -= v.StepSize;
    return false;
}

void startCornerStretch(EffectState& v, const EffectParams&, const EffectArgs&) { v.Begin<Fields>(); }

bool stepCornerStretch(EffectState& v, const EffectParams& p)
{
    Fields& f = v.Fields<Fields>();
    int& driver = cornerDriver(v, f);
    if (driver >= (drivenByHeight(v) ? v.PicHeight : v.PicWidth)) {
        v.DrawPicture();
        return true;
    }
    stretchOnCanvas(v, followCorner(v, f, p.from));
    driver += v.StepSize;
    return false;
}

void startCornerShrink(EffectState& v, const EffectParams&, const EffectArgs&)
{
    Fields& f = v.Begin<Fields>();
    f.ExtentX = v.PicWidth;
    f.ExtentY = v.PicHeight;
}

bool stepCornerShrink(EffectState& v, const EffectParams& p)
{
    Fields& f = v.Fields<Fields>();
    int& driver = cornerDriver(v, f);
    if (driver <= 0) {
        v.EraseRect(v.PictureRect());
        return true;
    }
    showShrunk(v, followCorner(v, f, p.from));
    driver -= v.StepSize;
    return false;
}

} // namespace effects::stretchShrink
