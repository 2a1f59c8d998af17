// Triangles and cell grids. The shapes of a tick are regions; each tick draws only the part
// of its shapes the screen does not show yet (and, for the boxes, puts the background back
// where a box left), so the screen after every tick is the one the whole shapes give.
#include "effects/families/TrianglesCells.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace effects::trianglesCells {
namespace {

constexpr int GridCells = 10;

float aspectOf(const EffectState& v)
{
    return static_cast<float>(v.PicHeight) / static_cast<float>(v.PicWidth);
}

// nearest(s x Aspect), halves to even, from the 32-bit Aspect in double precision.
int scaledByAspect(int s, float aspect)
{
    return static_cast<int>(std::nearbyint(static_cast<double>(s) * static_cast<double>(aspect)));
}

QPoint pictureCorner(const EffectState& v, Anchor from)
{
    return {atRight(from) ? v.PicWidth : 0, atBottom(from) ? v.PicHeight : 0};
}

Anchor oppositeCorner(Anchor a)
{
    switch (a) {
    case Anchor::TopLeft: return Anchor::BottomRight;
    case Anchor::TopRight: return Anchor::BottomLeft;
    case Anchor::BottomLeft: return Anchor::TopRight;
    default: return Anchor::TopLeft;
    }
}

QRegion pictureRegion(const EffectState& v) { return QRegion(v.PictureRect()); }

void eraseRegion(EffectState& v, const QRegion& g)
{
    for (const QRect& r : g)
        v.EraseRect(r);
}

// Copies shape from ShowSource at each cell offset of the grid to the same place on the screen,
// clipped to the picture. The shapes are a hundred copies of many small rectangles, so the
// clipping bounds and the change report are worked out once rather than per rectangle.
void copyEveryCell(EffectState& v, const QRegion& shape, int firstRow, int firstColumn, QSize cell)
{
    if (!v.ShowCanvas || !v.ShowSource || shape.isEmpty())
        return;
    const QPoint at(v.PicLeft, v.PicTop);
    // The part of the picture that lands on the canvas, in picture coordinates.
    const QRect visible = v.PictureRect()
                              .intersected(v.ShowSource->rect())
                              .intersected(v.ShowCanvas->rect().translated(-at));
    QRect changed;
    for (int i = firstRow; i < firstRow + GridCells; ++i)
        for (int j = firstColumn; j < firstColumn + GridCells; ++j) {
            const QPoint offset(j * cell.width(), i * cell.height());
            const QRect bounds = shape.boundingRect().translated(offset).intersected(visible);
            if (bounds.isEmpty())
                continue;
            const bool inside = bounds == shape.boundingRect().translated(offset);
            for (const QRect& r : shape) {
                const QRect piece = inside ? r.translated(offset) : r.translated(offset).intersected(visible);
                CopyPixels(*v.ShowSource, piece, *v.ShowCanvas, piece.topLeft() + at);
            }
            changed |= bounds;
        }
    v.MarkChanged(v.OffsetRect(changed));
}

// The finishing tick: the whole picture, of which `shown` is already on the screen.
bool finishPicture(EffectState& v, const QRegion& shown)
{
    v.DrawPictureThrough(pictureRegion(v).subtracted(shown));
    return true;
}

} // namespace

// Building a polygon region (or uniting its rows one by one) takes time quadratic in its
// height, so the triangle's rows are computed directly and handed over in the region's own
// form: one rectangle per run of equal rows, top to bottom. The row at distance a from the
// horizontal leg (0 <= a < down below a top corner, 0 < a <= down above a bottom corner)
// holds the pixels whose top-left points lie between the vertical leg (included) and the
// hypotenuse (excluded), which runs across x (down - a) / down from the leg.
QRegion RightTriangle(QPoint corner, Anchor from, int across, int down)
{
    QRegion g;
    if (across <= 0 || down <= 0)
        return g;
    const bool leftward = atRight(from);
    const bool upward = atBottom(from);
    std::vector<QRect> runs;
    for (int row = 0; row < down; ++row) {
        const int a = upward ? down - row : row;
        const std::int64_t reach = static_cast<std::int64_t>(across) * (down - a);
        // Pixels right of the leg end before the hypotenuse; pixels left of it start on or
        // after it.
        const int width = static_cast<int>(leftward ? reach / down : (reach + down - 1) / down);
        if (width <= 0)
            continue;
        const int y = upward ? corner.y() - down + row : corner.y() + row;
        const int left = leftward ? corner.x() - width : corner.x();
        if (!runs.empty() && runs.back().left() == left && runs.back().width() == width &&
            exBottom(runs.back()) == y)
            runs.back().setBottom(y);
        else
            runs.emplace_back(left, y, width, 1);
    }
    g.setRects(runs.data(), static_cast<int>(runs.size()));
    return g;
}

void startBoxes(EffectState& v, const EffectParams& p, const EffectArgs&)
{
    Fields& f = v.Begin<Fields>();
    // Half a cell of the 10 x 10 grid.
    f.CellWidth = (v.PicWidth + 2 * GridCells) / (2 * GridCells);
    f.CellHeight = (v.PicHeight + 2 * GridCells) / (2 * GridCells);
    f.Aspect = aspectOf(v);
    f.StepPos = p.inward ? f.CellWidth : 0;
}

// Growing: picture boxes of half-width s around the cell centres over the background.
// Shrinking: background boxes of half-width s in the picture.
bool stepBoxes(EffectState& v, const EffectParams& p)
{
    Fields& f = v.Fields<Fields>();
    const int s = f.StepPos;
    if (p.inward ? s <= 0 : s >= f.CellWidth)
        return finishPicture(v, f.FrameDrawn ? f.Shown : QRegion());
    const int t = scaledByAspect(s, f.Aspect);
    QRegion boxes;
    for (int i = 0; i < GridCells; ++i)
        for (int j = 0; j < GridCells; ++j) {
            const int cx = f.CellWidth * (2 * j + 1);
            const int cy = f.CellHeight * (2 * i + 1);
            boxes |= exRect(cx - s, cy - t, cx + s, cy + t);
        }
    const QRegion picture = pictureRegion(v);
    const QRegion shown = p.inward ? picture.subtracted(boxes) : boxes.intersected(picture);
    // The frame is the background under the picture with the picture showing through
    // `shown`; after the first tick only what changed since the last frame is drawn.
    if (!f.FrameDrawn) {
        eraseRegion(v, picture.subtracted(shown));
        v.DrawPictureThrough(shown);
        f.FrameDrawn = true;
    } else {
        v.DrawPictureThrough(shown.subtracted(f.Shown));
        eraseRegion(v, f.Shown.subtracted(shown));
    }
    f.Shown = shown;
    f.StepPos = p.inward ? s - 1 : s + 1;
    return false;
}

void startCellTriangles(EffectState& v, const EffectParams&, const EffectArgs&)
{
    Fields& f = v.Begin<Fields>();
    // A whole cell of the 10 x 10 grid.
    f.CellWidth = (v.PicWidth + GridCells) / GridCells;
    f.CellHeight = (v.PicHeight + GridCells) / GridCells;
    f.Aspect = aspectOf(v);
}

bool stepCellTriangles(EffectState& v, const EffectParams& p)
{
    Fields& f = v.Fields<Fields>();
    const int s = f.StepPos;
    if (s >= 2 * f.CellWidth) {
        v.DrawPicture();
        return true;
    }
    // Every cell's triangle is the same shape moved by whole pixels, so it is built once and
    // only its part not drawn on an earlier tick is copied at each cell.
    const QRegion shape = RightTriangle({0, 0}, p.from, s, scaledByAspect(s, f.Aspect));
    const QRegion fresh = shape.subtracted(f.Shown);
    f.Shown |= shape;
    copyEveryCell(v, fresh, atBottom(p.from) ? 1 : 0, atRight(p.from) ? 1 : 0, {f.CellWidth, f.CellHeight});
    f.StepPos = s + 1;
    return false;
}

void startCornerTriangles(EffectState& v, const EffectParams& p, const EffectArgs&)
{
    Fields& f = v.Begin<Fields>();
    f.Aspect = aspectOf(v);
    f.StepPos = p.inward ? v.PicWidth : 0;
}

// Growing: one triangle, or two from opposite corners, clipped to the picture.
// Shrinking: the picture outside two opposite triangles.
bool stepCornerTriangles(EffectState& v, const EffectParams& p)
{
    Fields& f = v.Fields<Fields>();
    const int s = f.StepPos;
    const int w = v.PicWidth;
    const bool pair = static_cast<Corners>(p.variant) == Corners::TwoOpposite;
    if (p.inward ? s < 1 : s >= (pair ? w : 2 * w))
        return finishPicture(v, f.Shown);
    const int down = scaledByAspect(s, f.Aspect);
    QRegion triangles = RightTriangle(pictureCorner(v, p.from), p.from, s, down);
    if (pair) {
        const Anchor other = oppositeCorner(p.from);
        triangles |= RightTriangle(pictureCorner(v, other), other, s, down);
    }
    const QRegion picture = pictureRegion(v);
    const QRegion g = p.inward ? picture.subtracted(triangles) : triangles.intersected(picture);
    v.DrawPictureThrough(g.subtracted(f.Shown));
    f.Shown |= g;
    f.StepPos = p.inward ? s - v.StepSize : s + v.StepSize;
    return false;
}

} // namespace effects::trianglesCells
