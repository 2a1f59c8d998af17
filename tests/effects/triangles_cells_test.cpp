// Triangles and cell grids: every tick's revealed pixels against the shapes built as the
// members describe them (whole regions, the triangles of all 100 cells united, the boxes laid
// on the background each tick), the finishing ticks, and the 32-bit Aspect.
#include "support/EffectKit.h"

#include "effects/ShowPictureVar.h"
#include "effects/families/TrianglesCells.h"

#include <QPolygon>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace effectkit;

namespace {

int nearest(int s, QSize size)
{
    const float aspect = float(size.height()) / float(size.width());
    return int(std::nearbyint(double(s) * double(aspect)));
}

QRegion triangle(QPoint a, QPoint b, QPoint c)
{
    return QRegion(QPolygon({a, b, c}), Qt::WindingFill);
}

// One member as described: where s starts, how it moves, when it ends, and the region G a
// tick at s reveals. `overwrites`: each tick lays the whole frame anew (the boxes), so the
// screen shows G alone; otherwise it shows everything revealed so far.
struct Model {
    int start;
    int delta;
    std::function<bool(int s)> ends;
    std::function<QRegion(int s)> reveal;
    bool overwrites = false;
};

Model cornerModel(int number, QSize size, int d)
{
    const int w = size.width(), h = size.height();
    const QRegion picture(0, 0, w, h);
    auto topLeft = [=](int s) { return triangle({0, 0}, {s, 0}, {0, nearest(s, size)}); };
    auto topRight = [=](int s) { return triangle({w, 0}, {w - s, 0}, {w, nearest(s, size)}); };
    auto bottomLeft = [=](int s) { return triangle({0, h}, {s, h}, {0, h - nearest(s, size)}); };
    auto bottomRight = [=](int s) { return triangle({w, h}, {w - s, h}, {w, h - nearest(s, size)}); };
    auto single = [=](std::function<QRegion(int)> t) {
        return Model{0, d, [=](int s) { return s >= 2 * w; }, [=](int s) { return t(s).intersected(picture); }};
    };
    switch (number) {
    case 149: return single(bottomLeft);
    case 150: return single(topLeft);
    case 152: return single(bottomRight);
    case 153: return single(topRight);
    case 151:
        return {0, d, [=](int s) { return s >= w; },
                [=](int s) { return topLeft(s).united(bottomRight(s)).intersected(picture); }};
    case 154:
        return {0, d, [=](int s) { return s >= w; }, [=](int s) { return topRight(s).united(bottomLeft(s)); }};
    case 155:
        return {w, -d, [=](int s) { return s < 1; },
                [=](int s) { return picture.subtracted(topLeft(s).united(bottomRight(s))); }};
    default:
        return {w, -d, [=](int s) { return s < 1; },
                [=](int s) { return picture.subtracted(topRight(s).united(bottomLeft(s))); }};
    }
}

Model cellTriangleModel(int number, QSize size)
{
    const int cw = (size.width() + 10) / 10, ch = (size.height() + 10) / 10;
    const QRegion picture(QRect(QPoint(), size));
    // Rows and columns of cell corners, and the directions of the legs.
    const int i0 = number == 91 || number == 92 ? 1 : 0;
    const int j0 = number == 92 || number == 94 ? 1 : 0;
    const int sx = j0 ? -1 : 1, sy = i0 ? -1 : 1;
    return {0, 1, [=](int s) { return s >= 2 * cw; }, [=](int s) {
                QRegion g;
                const int t = nearest(s, size);
                for (int i = i0; i < i0 + 10; ++i)
                    for (int j = j0; j < j0 + 10; ++j) {
                        const int c = j * cw, b = i * ch;
                        g |= triangle({c, b}, {c + sx * s, b}, {c, b + sy * t});
                    }
                return g.intersected(picture);
            }};
}

Model boxModel(int number, QSize size)
{
    const int cw = (size.width() + 20) / 20, ch = (size.height() + 20) / 20;
    const QRegion picture(QRect(QPoint(), size));
    auto boxes = [=](int s) {
        QRegion g;
        const int t = nearest(s, size);
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j) {
                const int cx = cw * (2 * j + 1), cy = ch * (2 * i + 1);
                g |= exRect(cx - s, cy - t, cx + s, cy + t);
            }
        return g.intersected(picture);
    };
    if (number == 89)
        return {0, 1, [=](int s) { return s >= cw; }, boxes, true};
    return {cw, -1, [=](int s) { return s <= 0; }, [=](int s) { return picture.subtracted(boxes(s)); }, true};
}

Model modelOf(int number, QSize size, int speed)
{
    if (number <= 90)
        return boxModel(number, size);
    if (number <= 94)
        return cellTriangleModel(number, size);
    return cornerModel(number, size, speed);
}

// Runs the member and checks every tick against its model; returns the ticks.
std::vector<Tick> runAgainstModel(int number, QSize size, int speed)
{
    EffectStage stage(UniqueOptions(number, size, speed, size + QSize(11, 7), {6, 4}));
    const auto ticks = RunEffect(stage, 2000);
    const Model m = modelOf(number, size, speed);
    QRegion shown;
    size_t k = 0;
    for (int s = m.start; !m.ends(s); s += m.delta, ++k) {
        if (k >= ticks.size()) {
            ADD_FAILURE() << number << " " << size.width() << "x" << size.height() << ": ended early";
            return ticks;
        }
        shown = m.overwrites ? m.reveal(s) : shown.united(m.reveal(s));
        EXPECT_FALSE(ticks[k].finished) << number << ", tick " << k + 1;
        EXPECT_EQ(ticks[k].map.differsFrom(shown), "")
            << number << " " << size.width() << "x" << size.height() << ", tick " << k + 1 << ", s " << s;
    }
    EXPECT_EQ(ticks.size(), k + 1) << number << ": one finishing tick after the shapes";
    EXPECT_TRUE(ticks.back().finished) << number;
    EXPECT_TRUE(ticks.back().map.complete()) << number;
    return ticks;
}

// The triangles are laid down row by row; they must hold exactly the pixels of the polygon
// region of their corners.
TEST(TrianglesCells, RowByRowTrianglesMatchThePolygonRegion)
{
    using effects::trianglesCells::RightTriangle;
    for (Anchor from : {Anchor::TopLeft, Anchor::TopRight, Anchor::BottomLeft, Anchor::BottomRight})
        for (QPoint corner : {QPoint(0, 0), QPoint(7, 5), QPoint(-3, 11)})
            for (int across = 0; across <= 13; ++across)
                for (int down = 0; down <= 13; ++down) {
                    const int sx = atRight(from) ? -1 : 1, sy = atBottom(from) ? -1 : 1;
                    const QPoint points[3] = {corner, corner + QPoint(sx * across, 0), corner + QPoint(0, sy * down)};
                    ASSERT_EQ(RightTriangle(corner, from, across, down), EffectState::PolygonRegion(points, 3))
                        << int(from) << " at " << corner.x() << ", " << corner.y() << ": " << across << " x " << down;
                }
}

TEST(TrianglesCells, CornerTrianglesAndBandsRevealTheirRegions)
{
    for (int n = 149; n <= 156; ++n)
        for (QSize size : {QSize(40, 25), QSize(21, 52)})
            runAgainstModel(n, size, 7);
}

TEST(TrianglesCells, CellTrianglesRevealTheUnionOfAllCells)
{
    for (int n = 91; n <= 94; ++n)
        for (QSize size : {QSize(37, 23), QSize(23, 41), QSize(120, 6)})
            runAgainstModel(n, size, 25);
}

TEST(TrianglesCells, BoxesShowThePictureOnlyInsideTheBoxes)
{
    for (int n : {89, 90})
        for (QSize size : {QSize(37, 23), QSize(23, 41), QSize(83, 30)})
            runAgainstModel(n, size, 25);
}

TEST(TrianglesCells, TickCounts)
{
    // 89, 90: (W + 20) div 20 ticks; 91..94: 2 x ((W + 10) div 10); corner triangles while s
    // is below 2W (one), W (two) or at least 1 (bands); each plus the finishing tick.
    const struct {
        int number;
        int ticks;
    } cases[] = {{89, 4}, {90, 4}, {91, 13}, {94, 13}, {150, 13}, {151, 7}, {155, 7}, {156, 7}};
    for (const auto& c : cases) {
        EffectStage stage(UniqueOptions(c.number, {50, 30}, 9));
        EXPECT_EQ(int(RunEffect(stage).size()), c.ticks) << c.number;
    }
}

// On 120 x 6, s = 10 gives s x Aspect = 0.500000007 with the 32-bit Aspect, which rounds to
// 1; in double precision it would be exactly 0.5 and round to 0, leaving the shapes empty.
TEST(TrianglesCells, TheThirtyTwoBitAspectRoundsHalfAUp)
{
    ASSERT_EQ(nearest(10, {120, 6}), 1);
    {
        EffectStage stage(UniqueOptions(150, {120, 6}, 10));
        const auto ticks = RunEffect(stage);
        EXPECT_TRUE(ticks[0].map.empty());
        EXPECT_FALSE(ticks[1].map.empty()) << "the triangle at s = 10 has a height of 1";
    }
    {
        // 93 advances s by 1: ticks 1..10 have t = 0, the eleventh has t = 1.
        EffectStage stage(UniqueOptions(93, {120, 6}, 10));
        const auto ticks = RunEffect(stage);
        EXPECT_TRUE(ticks[9].map.empty());
        EXPECT_FALSE(ticks[10].map.empty());
    }
}

// As out effects the boxes lay the screen as it was when the out effect started under the
// picture, with the covered background inside the boxes.
TEST(TrianglesCells, OutBoxesShowTheBackgroundInsideTheBoxes)
{
    const QSize size(37, 23);
    for (int n : {89, 90}) {
        EffectStageOptions o = UniqueOptions(n, size, 25, {50, 30}, {5, 4});
        o.background = QImage(50, 30, QImage::Format_RGB32);
        o.background.fill(0xFF336699);
        o.out = true;
        EffectStage stage(o);
        const auto ticks = RunEffect(stage, 100, true);
        const Model m = boxModel(n, size);
        size_t k = 0;
        for (int s = m.start; !m.ends(s); s += m.delta, ++k) {
            ASSERT_LT(k, ticks.size());
            const QRegion background = m.reveal(s).translated(o.at);
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x) {
                    const QPoint p = o.at + QPoint(x, y);
                    const QRgb want = background.contains(p) ? 0xFF336699 : o.picture.pixel(x, y);
                    ASSERT_EQ(ticks[k].canvas.pixel(p), want) << n << ", tick " << k + 1 << " at " << x << ", " << y;
                }
        }
        EXPECT_EQ(stage.Images.pbShow, o.background) << n;
    }
}

} // namespace
