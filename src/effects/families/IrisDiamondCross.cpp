// Iris, diamond and cross: each tick draws the picture through its shape (opening members) or
// through the picture minus its shape (closing members).
// Every shape here crosses each row of the picture in one span, so a shape is held as one span
// per row. Outlines are filled by the rule Qt's QRegion follows for polygons and ellipses (a
// pixel is inside when its top-left point is), over the picture's rows only: building the
// QRegion of an ellipse many times the picture's size took longer than a tick.
#include "effects/families/IrisDiamondCross.h"

#include "effects/families/StretchShrink.h"

#include <QPainterPath>
#include <QPolygon>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace effects::irisDiamondCross {
namespace {

// The nearest integer, halves to the even neighbour (the default rounding mode).
int nearest(double x) { return static_cast<int>(std::nearbyint(x)); }

// A half-size across the picture that follows s along it, in the picture's proportions.
int alongAspect(const Fields& f, int s) { return nearest(static_cast<double>(s) * static_cast<double>(f.Aspect)); }

std::int64_t ceilDiv(std::int64_t a, std::int64_t b) // b > 0
{
    return a >= 0 ? (a + b - 1) / b : -(-a / b);
}

RowSpans uniformSpans(int rows, int left, int right)
{
    return {std::vector<int>(static_cast<size_t>(rows), left), std::vector<int>(static_cast<size_t>(rows), right)};
}

// Clips every span to the picture's columns; empty spans become (0, 0).
void clipSpans(RowSpans& spans, int width)
{
    for (size_t y = 0; y < spans.left.size(); ++y) {
        int& left = spans.left[y];
        int& right = spans.right[y];
        left = std::max(left, 0);
        right = std::min(right, width);
        if (left >= right)
            left = right = 0;
    }
}

// Fills an outline that crosses every row at most twice (convex, or an ellipse's outline
// rounded to whole points). An edge covers the rows from its upper end up to, not including,
// its lower end; a row's span runs from the first column at or right of one crossing to the
// first column at or right of the other.
RowSpans fillOutline(const QPolygon& outline, int width, int height)
{
    RowSpans spans = uniformSpans(height, INT_MAX, INT_MIN);
    for (qsizetype i = 0; i < outline.size(); ++i) {
        QPoint a = outline[i];
        QPoint b = outline[(i + 1) % outline.size()];
        if (a.y() == b.y())
            continue;
        if (a.y() > b.y())
            std::swap(a, b);
        const std::int64_t dx = b.x() - a.x();
        const std::int64_t dy = b.y() - a.y();
        for (int y = std::max(a.y(), 0); y < std::min(b.y(), height); ++y) {
            const int x = a.x() + static_cast<int>(ceilDiv((y - a.y()) * dx, dy));
            const size_t row = static_cast<size_t>(y);
            spans.left[row] = std::min(spans.left[row], x);
            spans.right[row] = std::max(spans.right[row], x);
        }
    }
    clipSpans(spans, width);
    return spans;
}

// The ellipse inscribed in bounds, from the outline QRegion's ellipses are made of.
RowSpans fillEllipse(const QRect& bounds, int width, int height)
{
    if (bounds.isEmpty())
        return uniformSpans(height, 0, 0);
    QPainterPath path;
    path.addEllipse(bounds.x(), bounds.y(), bounds.width(), bounds.height());
    return fillOutline(path.toSubpathPolygons().at(0).toPolygon(), width, height);
}

void copySpan(EffectState& v, int y, int left, int right)
{
    if (left < right)
        v.CopyRect(exRect(left, y, right, y + 1));
}

// Copies, row by row, the part of more's span that less's span leaves out. Drawing the picture
// never takes a pixel away, so this is all a tick adds to the screen.
void copyDifference(EffectState& v, const RowSpans& more, const RowSpans& less)
{
    for (size_t row = 0; row < more.left.size(); ++row) {
        const int y = static_cast<int>(row);
        const int a0 = more.left[row];
        const int a1 = more.right[row];
        copySpan(v, y, a0, std::min(a1, less.left[row]));
        copySpan(v, y, std::max(a0, less.right[row]), a1);
    }
}

using ShapeAt = RowSpans (*)(const EffectState& v, const Fields& f, int s);

// One tick of a member: the whole picture when finished, else the picture through its shape
// at StepPos (or around it, closing inward), then StepPos moves on.
bool stepShape(EffectState& v, const EffectParams& p, bool finished, ShapeAt shapeAt)
{
    Fields& f = v.Fields<Fields>();
    const int w = v.PicWidth;
    const int h = v.PicHeight;
    RowSpans shape = !finished ? shapeAt(v, f, f.StepPos) : uniformSpans(h, 0, p.inward ? 0 : w);
    // Opening adds what the shape gained, closing what it gave up.
    if (p.inward)
        copyDifference(v, f.Shape, shape);
    else
        copyDifference(v, shape, f.Shape);
    f.Shape = std::move(shape);
    if (finished)
        return true;
    f.StepPos += p.inward ? -v.StepSize : v.StepSize;
    return false;
}

Fields& beginShape(EffectState& v, const EffectParams& p)
{
    Fields& f = v.Begin<Fields>();
    f.Shape = uniformSpans(v.PicHeight, 0, p.inward ? v.PicWidth : 0);
    return f;
}

// Crosses and diamonds share their middle and proportions.
Fields& beginCentred(EffectState& v, const EffectParams& p)
{
    Fields& f = beginShape(v, p);
    f.Aspect = static_cast<float>(v.PicHeight) / static_cast<float>(v.PicWidth);
    f.HalfWidth = (v.PicWidth + 2) / 2;
    f.HalfHeight = (v.PicHeight + 2) / 2;
    return f;
}

// A vertical bar 2s wide and a horizontal bar 2e high through the middle.
RowSpans cross(const EffectState& v, const Fields& f, int s)
{
    const int e = alongAspect(f, s);
    RowSpans spans = uniformSpans(v.PicHeight, f.HalfWidth - s, f.HalfWidth + s);
    for (int y = std::max(f.HalfHeight - e, 0); y < std::min(f.HalfHeight + e, v.PicHeight); ++y) {
        spans.left[static_cast<size_t>(y)] = 0;
        spans.right[static_cast<size_t>(y)] = v.PicWidth;
    }
    clipSpans(spans, v.PicWidth);
    return spans;
}

RowSpans diamond(const EffectState& v, const Fields& f, int s)
{
    const int e = alongAspect(f, s);
    const int hw = f.HalfWidth;
    const int hh = f.HalfHeight;
    const QPolygon corners({QPoint(hw - s, hh), QPoint(hw, hh + e), QPoint(hw + s, hh), QPoint(hw, hh - e)});
    return fillOutline(corners, v.PicWidth, v.PicHeight);
}

// The ellipse with the picture's proportions whose semi-axis along the shorter side is s.
RowSpans iris(const EffectState& v, const Fields&, int s)
{
    return fillEllipse(stretchShrink::centreBox(v.PicWidth, v.PicHeight, s), v.PicWidth, v.PicHeight);
}

RowSpans circle(const EffectState& v, const Fields& f, int s)
{
    const QPoint c = f.Circle;
    return fillEllipse(exRect(c.x() - s, c.y() - s, c.x() + s, c.y() + s), v.PicWidth, v.PicHeight);
}

} // namespace

void startCross(EffectState& v, const EffectParams& p, const EffectArgs&)
{
    Fields& f = beginCentred(v, p);
    f.StepPos = p.inward ? f.HalfWidth : 0;
}

bool stepCross(EffectState& v, const EffectParams& p)
{
    const Fields& f = v.Fields<Fields>();
    return stepShape(v, p, p.inward ? f.StepPos <= 0 : f.StepPos >= f.HalfWidth, cross);
}

void startDiamond(EffectState& v, const EffectParams& p, const EffectArgs&)
{
    beginCentred(v, p).StepPos = p.inward ? v.PicWidth : 0;
}

bool stepDiamond(EffectState& v, const EffectParams& p)
{
    const Fields& f = v.Fields<Fields>();
    return stepShape(v, p, p.inward ? f.StepPos <= 0 : f.StepPos >= v.PicWidth, diamond);
}

void startIris(EffectState& v, const EffectParams& p, const EffectArgs&)
{
    Fields& f = beginShape(v, p);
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

bool stepIris(EffectState& v, const EffectParams& p)
{
    const Fields& f = v.Fields<Fields>();
    return stepShape(v, p, p.inward ? f.StepPos <= 0 : f.LimitPos < f.StepPos, iris);
}

void startCircle(EffectState& v, const EffectParams& p, const EffectArgs& args)
{
    Fields& f = beginShape(v, p);
    f.Circle = args.StartPoint;
    const double w = v.PicWidth;
    const double h = v.PicHeight;
    f.CircleLimit = nearest(std::sqrt(h * h + w * w));
}

bool stepCircle(EffectState& v, const EffectParams& p)
{
    const Fields& f = v.Fields<Fields>();
    return stepShape(v, p, f.StepPos >= f.CircleLimit, circle);
}

} // namespace effects::irisDiamondCross
