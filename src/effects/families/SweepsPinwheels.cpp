// Sweeps and pinwheels: each tick builds its polygon region and draws the picture through it.
// A tick's region holds the previous tick's, or nearly so; what the previous tick drew through
// already shows the picture in place, so a tick copies only the part of its region outside
// that and the screen ends exactly as if the whole region were drawn.
#include "effects/families/SweepsPinwheels.h"

#include <cmath>
#include <initializer_list>

namespace effects::sweepsPinwheels {
namespace {

QRegion polygon(std::initializer_list<QPoint> points)
{
    return EffectState::PolygonRegion(points.begin(), static_cast<int>(points.size()));
}

// Draws the picture through g (clipped to the picture).
void drawThrough(EffectState& v, Fields& f, const QRegion& g)
{
    const QRegion clipped = g.intersected(v.PictureRect());
    v.DrawPictureThrough(clipped.subtracted(f.Drawn));
    f.Drawn = clipped;
}

// Draws the whole picture.
void drawPicture(EffectState& v, Fields& f)
{
    v.DrawPictureThrough(QRegion(v.PictureRect()).subtracted(f.Drawn));
    f.Drawn = v.PictureRect();
}

// (W + 2) div 2 and (H + 2) div 2: the centre the wedges and blades turn about.
Fields& beginAboutCentre(EffectState& v)
{
    Fields& f = v.Begin<Fields>();
    f.HalfWidth = (v.PicWidth + 2) / 2;
    f.HalfHeight = (v.PicHeight + 2) / 2;
    f.StepPos = 1;
    return f;
}

} // namespace

void startClockSweep(EffectState& v, const EffectParams&, const EffectArgs& args)
{
    Fields& f = v.Begin<Fields>();
    f.ShapePoints[0] = args.StartPoint;
    f.ShapePoints[1] = QPoint(v.PicWidth, v.PicHeight);
    f.StepPos = v.PicHeight;
}

bool stepClockSweep(EffectState& v, const EffectParams&)
{
    Fields& f = v.Fields<Fields>();
    const int w = v.PicWidth;
    const int h = v.PicHeight;
    const int d = v.StepSize;
    int& s = f.StepPos;
    auto& points = f.ShapePoints;
    // The ray's end runs up the right edge, left along the top, down the left edge and right
    // along the bottom; the fan is the polygon from the centre through the corners passed.
    int count = 0;
    switch (f.SweepStage) {
    case 0:
        points[2] = QPoint(w, s);
        count = 3;
        s -= d;
        if (s < 0) {
            s = w;
            f.SweepStage = 1;
        }
        break;
    case 1:
        points[2] = QPoint(w, 0);
        points[3] = QPoint(s, 0);
        count = 4;
        s -= d;
        if (s < 0) {
            s = 0;
            f.SweepStage = 2;
        }
        break;
    case 2:
        points[2] = QPoint(w, 0);
        points[3] = QPoint(0, 0);
        points[4] = QPoint(0, s);
        count = 5;
        s += d;
        if (s > h) {
            s = 0;
            f.SweepStage = 3;
        }
        break;
    default:
        points[2] = QPoint(w, 0);
        points[3] = QPoint(0, 0);
        points[4] = QPoint(0, h);
        points[5] = QPoint(s, h);
        count = 6;
        s += d;
        if (s > w) {
            s = 0;
            drawPicture(v, f);
            return true;
        }
        break;
    }
    drawThrough(v, f, EffectState::PolygonRegion(points.data(), count));
    return false;
}

namespace {

// The polygon of a wedge sweep in its phase: 0 opens the wedge from the middle of the edge to
// the centre, 1 sweeps its far side across the picture, 2 closes the wedge on the other edge.
QRegion wedge(Anchor from, int phase, int s, const EffectState& v, const Fields& f)
{
    const int w = v.PicWidth;
    const int h = v.PicHeight;
    const int hw = f.HalfWidth;
    const int hh = f.HalfHeight;
    const QPoint c(hw, hh);
    switch (from) {
    case Anchor::Left:
        if (phase == 0)
            return polygon({{0, hh - s}, {0, hh + s}, c});
        if (phase == 1)
            return polygon({{s, 0}, {0, 0}, {0, h}, {s, h}, c});
        return polygon({{w, hh - s}, {w, 0}, {0, 0}, {0, h}, {w, h}, {w, hh + s}, c});
    case Anchor::Right:
        if (phase == 0)
            return polygon({{w, hh + s}, c, {w, hh - s}});
        if (phase == 1)
            return polygon({{s, 0}, c, {s, h}, {w, h}, {w, 0}});
        return polygon({{0, hh - s}, c, {0, hh + s}, {0, h}, {w, h}, {w, 0}, {0, 0}});
    case Anchor::Top:
        if (phase == 0)
            return polygon({{hw + s, 0}, c, {hw - s, 0}});
        if (phase == 1)
            return polygon({{0, s}, c, {w, s}, {w, 0}, {0, 0}});
        return polygon({{hw - s, h}, c, {hw + s, h}, {w, h}, {w, 0}, {0, 0}, {0, h}});
    default:
        if (phase == 0)
            return polygon({{hw - s, h}, c, {hw + s, h}});
        if (phase == 1)
            return polygon({{0, s}, c, {w, s}, {w, h}, {0, h}});
        return polygon({{hw - s, 0}, c, {hw + s, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}});
    }
}

} // namespace

void startWedgeSweep(EffectState& v, const EffectParams&, const EffectArgs&) { beginAboutCentre(v); }

bool stepWedgeSweep(EffectState& v, const EffectParams& p)
{
    Fields& f = v.Fields<Fields>();
    const int d = v.StepSize;
    const int s = f.StepPos;
    const int phase = f.AuxValue;
    // A wedge from the left or right edge opens along it by HalfHeight and then sweeps across
    // the width; one from the top or bottom by HalfWidth, then down or up the height.
    const bool sideways = p.from == Anchor::Left || p.from == Anchor::Right;
    const int half = sideways ? f.HalfHeight : f.HalfWidth;
    const int across = sideways ? v.PicWidth : v.PicHeight;
    const bool fromFar = atRight(p.from) || atBottom(p.from);
    int& next = f.StepPos;
    if (phase == 0) {
        next = s + d;
        if (next > half) {
            next = fromFar ? across : 0;
            f.AuxValue = 1;
        }
    } else if (phase == 1) {
        next = fromFar ? s - d : s + d;
        if (fromFar ? next < 0 : next > across) {
            next = half;
            f.AuxValue = 2;
        }
    } else {
        next = s - d;
        if (next < 0) {
            drawPicture(v, f);
            return true;
        }
    }
    drawThrough(v, f, wedge(p.from, phase, s, v, f));
    return false;
}

namespace {

// The four blades of a pinwheel, from the tick's s and e: in phase 0 each grows from the
// middle of an edge towards a corner, in phase 1 it covers the corner and runs on along the
// next edge.
QRegion blades(bool clockwise, int phase, int s, int e, const EffectState& v, const Fields& f)
{
    const int w = v.PicWidth;
    const int h = v.PicHeight;
    const int hw = f.HalfWidth;
    const int hh = f.HalfHeight;
    const QPoint c(hw, hh);
    if (clockwise && phase == 0)
        return polygon({c, {hw, 0}, {hw + s, 0}}) | polygon({c, {0, hh}, {0, hh - e}}) |
               polygon({c, {hw, h}, {hw - s, h}}) | polygon({c, {w, hh}, {w, hh + e}});
    if (clockwise)
        return polygon({c, {hw, 0}, {w, 0}, {w, e}}) | polygon({c, {0, hh}, {0, 0}, {s, 0}}) |
               polygon({c, {hw, h}, {0, h}, {0, h - e}}) | polygon({c, {w, hh}, {w, h}, {w - s, h}});
    if (phase == 0)
        return polygon({c, {w, hh}, {w, hh - e}}) | polygon({c, {hw, 0}, {hw - s, 0}}) |
               polygon({c, {0, hh}, {0, hh + e}}) | polygon({c, {hw, h}, {hw + s, h}});
    return polygon({c, {w, hh}, {w, 0}, {w - s, 0}}) | polygon({c, {hw, 0}, {0, 0}, {0, e}}) |
           polygon({c, {0, hh}, {0, h}, {s, h}}) | polygon({c, {hw, h}, {w, h}, {w, h - e}});
}

} // namespace

void startPinwheel(EffectState& v, const EffectParams&, const EffectArgs&)
{
    Fields& f = beginAboutCentre(v);
    f.Aspect = static_cast<float>(v.PicHeight) / static_cast<float>(v.PicWidth);
}

bool stepPinwheel(EffectState& v, const EffectParams& p)
{
    Fields& f = v.Fields<Fields>();
    const int d = v.StepSize;
    const int s = f.StepPos;
    const int phase = f.AuxValue;
    // nearest(s x Aspect) + 1, halves to even, from the 32-bit Aspect in double precision.
    const int e = static_cast<int>(std::nearbyint(static_cast<double>(s) * static_cast<double>(f.Aspect))) + 1;
    f.StepPos = s + d;
    if (phase == 0 && f.StepPos > f.HalfWidth) {
        f.StepPos = 0;
        f.AuxValue = 1;
    } else if (phase == 1 && f.StepPos > f.HalfWidth + d) {
        drawPicture(v, f);
        return true;
    }
    drawThrough(v, f, blades(p.clockwise, phase, s, e, v, f));
    return false;
}

} // namespace effects::sweepsPinwheels
