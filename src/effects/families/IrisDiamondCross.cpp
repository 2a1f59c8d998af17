// Iris, diamond and cross: each tick draws the picture through its shape (growing members) or
// through the picture minus its shape (closing members).
#include "effects/families/IrisDiamondCross.h"

#include "effects/families/StretchShrink.h"

#include <cmath>

namespace effects::irisDiamondCross {
namespace {

// The nearest integer, halves to the even neighbour (the default rounding mode).
int nearest(double x) { return static_cast<int>(std::nearbyint(x)); }

// A half-size across the picture that follows s along it, in the picture's proportions.
int alongAspect(const Fields& f, int s) { return nearest(static_cast<double>(s) * static_cast<double>(f.Aspect)); }

// Drawing the picture never takes a pixel away, and the screen already shows it through the
// previous tick's region: only the rest of this tick's region is copied.
void drawThrough(TShowPictureVar& v, Fields& f, const QRegion& g)
{
    const QRegion inside = g.intersected(v.PictureRect());
    v.DrawPictureThrough(inside.subtracted(f.Shown));
    f.Shown = inside;
}

using Shape = QRegion (*)(const TShowPictureVar& v, const Fields& f, int s);

// One tick of a member: the whole picture when finished, else the picture through its shape
// at StepPos (or around it, closing inward), then StepPos moves on.
bool stepShape(TShowPictureVar& v, const EffectParams& p, bool finished, Shape shape)
{
    Fields& f = v.Fields<Fields>();
    const QRegion picture(v.PictureRect());
    if (finished) {
        drawThrough(v, f, picture);
        return true;
    }
    const QRegion g = shape(v, f, f.StepPos);
    drawThrough(v, f, p.inward ? picture.subtracted(g) : g);
    f.StepPos += p.inward ? -v.StepSize : v.StepSize;
    return false;
}

// Crosses and diamonds share their middle and proportions.
Fields& startCentred(TShowPictureVar& v)
{
    Fields& f = v.Begin<Fields>();
    f.Aspect = static_cast<float>(v.PicHeight) / static_cast<float>(v.PicWidth);
    f.HalfWidth = (v.PicWidth + 2) / 2;
    f.HalfHeight = (v.PicHeight + 2) / 2;
    return f;
}

QRegion cross(const TShowPictureVar& v, const Fields& f, int s)
{
    const int e = alongAspect(f, s);
    const int hw = f.HalfWidth;
    const int hh = f.HalfHeight;
    return QRegion(exRect(hw - s, 0, hw + s, v.PicHeight)).united(exRect(0, hh - e, v.PicWidth, hh + e));
}

QRegion diamond(const TShowPictureVar&, const Fields& f, int s)
{
    const int e = alongAspect(f, s);
    const int hw = f.HalfWidth;
    const int hh = f.HalfHeight;
    const QPoint corners[] = {{hw - s, hh}, {hw, hh + e}, {hw + s, hh}, {hw, hh - e}};
    return TShowPictureVar::PolygonRegion(corners, 4);
}

// The ellipse with the picture's proportions whose semi-axis along the shorter side is s.
QRegion iris(const TShowPictureVar& v, const Fields&, int s)
{
    return TShowPictureVar::EllipseRegion(stretchShrink::centreBox(v.PicWidth, v.PicHeight, s));
}

QRegion circle(const TShowPictureVar&, const Fields& f, int s)
{
    const QPoint c = f.Circle;
    return TShowPictureVar::EllipseRegion(exRect(c.x() - s, c.y() - s, c.x() + s, c.y() + s));
}

} // namespace

void startCross(TShowPictureVar& v, const EffectParams& p, const EffectArgs&)
{
    Fields& f = startCentred(v);
    f.StepPos = p.inward ? f.HalfWidth : 0;
}

bool stepCross(TShowPictureVar& v, const EffectParams& p)
{
    const Fields& f = v.Fields<Fields>();
    return stepShape(v, p, p.inward ? f.StepPos <= 0 : f.StepPos >= f.HalfWidth, cross);
}

void startDiamond(TShowPictureVar& v, const EffectParams& p, const EffectArgs&)
{
    startCentred(v).StepPos = p.inward ? v.PicWidth : 0;
}

bool stepDiamond(TShowPictureVar& v, const EffectParams& p)
{
    const Fields& f = v.Fields<Fields>();
    return stepShape(v, p, p.inward ? f.StepPos <= 0 : f.StepPos >= v.PicWidth, diamond);
}

void startIris(TShowPictureVar& v, const EffectParams& p, const EffectArgs&)
{
    Fields& f = v.Begin<Fields>();
    if (p.inward) {
        // Closing starts with the ellipse inscribed in the picture.
        f.LimitPos = stretchShrink::centreBoxLimit(v.PicWidth, v.PicHeight);
        f.StepPos = f.LimitPos;
    } else {
        // Opening ends once the ellipse's shorter semi-axis passes half the diagonal.
        const double hw = v.PicWidth / 2;
        const double hh = v.PicHeight / 2;
        f.LimitPos = nearest(std::sqrt(hw * hw + hh * hh)) + 1;
    }
}

bool stepIris(TShowPictureVar& v, const EffectParams& p)
{
    const Fields& f = v.Fields<Fields>();
    return stepShape(v, p, p.inward ? f.StepPos <= 0 : f.LimitPos < f.StepPos, iris);
}

void startCircle(TShowPictureVar& v, const EffectParams&, const EffectArgs& args)
{
    Fields& f = v.Begin<Fields>();
    f.Circle = args.StartPoint;
    const double w = v.PicWidth;
    const double h = v.PicHeight;
    f.CircleLimit = nearest(std::sqrt(h * h + w * w));
}

bool stepCircle(TShowPictureVar& v, const EffectParams& p)
{
    const Fields& f = v.Fields<Fields>();
    return stepShape(v, p, f.StepPos >= f.CircleLimit, circle);
}

} // namespace effects::irisDiamondCross
