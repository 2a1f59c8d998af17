// Solid strokes with round caps and round joins, drawn straight into a premultiplied 32-bit
// image. Such a stroke covers the points within half its width of its path: a union of
// capsules, one a segment of the path flattened to device pixels. Row by row, each pixel keeps
// its nearest distance to the segments whose capsules reach it, and coverage ramps from 1 to 0
// over the pixel across the edge. Where segments meet or cross, the union is blended once, as a
// translucent stroke must be. QPainter outlines such a stroke and rasterises the outline,
// which costs ten times more.
//
// Drawn here: one colour, a transform that scales both axes alike (turned, mirrored and moved
// as it likes), wider than a pixel, into Format_RGB32 or Format_ARGB32_Premultiplied, src-over,
// inside a region of device pixels. Left to QPainter (stroke answers false, having drawn
// nothing): gradient and bitmap lines, other caps and joins, skewed or stretched transforms,
// strokes a pixel wide or thinner (QPainter draws those as thin lines), clip paths, other
// formats, and strokes so thick for their segments that walking the capsules would cost far
// more than the area they cover.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRegion>
#include <QTransform>
#include <vector>

namespace gf::swf {

class SolidStroker {
public:
    SolidStroker();
    ~SolidStroker();

    // Strokes path at transform with a round pen of width (in path units) into target, inside
    // clip (device pixels; null: the whole image); false when the stroke is not one it draws.
    bool stroke(QImage& target, const QRegion* clip, const QPainterPath& path, const QTransform& transform,
                double width, const QColor& colour);

    // Whether transform maps circles to circles (up to `tolerance` in relative size).
    static bool scalesUniformly(const QTransform& transform, double tolerance = 1e-3);

    // Flattened curves stay this close to the curve (device pixels).
    static constexpr double Tolerance = 0.1;

private:
    struct Segment;
    void addLine(double ax, double ay, double bx, double by);
    void addCubic(const QPointF (&p)[4], int depth);
    // Lowers the distances of row y to those of the segment; false when it does not reach the row.
    bool walk(const Segment& segment, int y);
    // Walks the segments reaching each row of box_ and blends the row's pixels within reach.
    void drawRows(QImage& target, const QRegion* clip, QRgb colour);

    // Per stroke: where it may draw, its half width plus the half pixel of its ramp, its segments.
    QRect box_;
    double left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;  // box_ widened by reach_, for culling
    double reach_ = 0;
    std::vector<Segment> segments_;
    // Rows are drawn one by one, top down, each from the segments that reach it.
    std::vector<int> starts_;  // per row of box_: the first segment whose rows begin there
    std::vector<int> active_;  // the segments reaching the row being drawn
    // Squared distance to the nearest segment of the row being drawn, one a pixel of box_'s
    // width and a few to spare; infinite but where the row's spans lie.
    std::vector<float> distance_;
    struct Span {
        int from, to;  // device x, [from, to)
    };
    std::vector<Span> spans_;  // of the row being drawn; they overlap where capsules do
};

} // namespace gf::swf
