// The drawing verbs effects are written in: copies through regions (a pixel belongs to a
// region when its top-left point is inside; polygons fill by the winding rule), scaled copies
// without smoothing, erasing from the back image, and the changed rectangle each reports.
#include "support/EffectKit.h"

#include "effects/ShowPictureVar.h"

#include <gtest/gtest.h>

#include <functional>

using namespace effectkit;

namespace {

struct Canvas {
    explicit Canvas(QSize picture, QSize area = {12, 10}, QPoint at = {2, 1})
        : source(UniqueSource(picture)), back(area, QImage::Format_RGB32), screen(area, QImage::Format_RGB32)
    {
        back.fill(0xFF808080);
        screen.fill(Qt::black);
        v.ShowCanvas = &screen;
        v.ShowSource = &source;
        v.ShowBack = &back;
        v.PicLeft = at.x();
        v.PicTop = at.y();
        v.PicWidth = picture.width();
        v.PicHeight = picture.height();
    }
    // Picture pixels shown in place, as a predicate check over the whole picture.
    void expectShown(const std::function<bool(int, int)>& inside)
    {
        const RevealMap map = Reveal(screen, source, {v.PicLeft, v.PicTop});
        for (int y = 0; y < v.PicHeight; ++y)
            for (int x = 0; x < v.PicWidth; ++x)
                EXPECT_EQ(map.at(x, y), inside(x, y)) << "pixel " << x << "," << y;
    }
    QImage source, back, screen;
    EffectState v;
};

} // namespace

TEST(DrawingVerbs, PolygonRegionsTakePixelsWhoseTopLeftPointIsInside)
{
    Canvas c({8, 8});
    const QPoint triangle[] = {{0, 0}, {8, 0}, {0, 8}};
    c.v.DrawPictureThrough(EffectState::PolygonRegion(triangle, 3));
    c.expectShown([](int x, int y) { return x + y < 8; });
    EXPECT_EQ(c.v.Changed, QRect(2, 1, 8, 8));
}

TEST(DrawingVerbs, PolygonsFillByTheWindingRule)
{
    // A star drawn with crossing edges: its centre pentagon is inside under winding fill
    // (it would be a hole under odd-even fill).
    Canvas c({20, 20}, {24, 24}, {0, 0});
    const QPoint star[] = {{10, 0}, {16, 20}, {0, 7}, {20, 7}, {4, 20}};
    c.v.DrawPictureThrough(EffectState::PolygonRegion(star, 5));
    const RevealMap map = Reveal(c.screen, c.source, {0, 0});
    EXPECT_TRUE(map.at(10, 11));
    EXPECT_FALSE(map.at(1, 1));
}

TEST(DrawingVerbs, EllipseAndCombinedRegions)
{
    Canvas c({10, 10}, {10, 10}, {0, 0});
    QRegion g = EffectState::EllipseRegion(QRect(0, 0, 10, 10));
    g = g.subtracted(EffectState::RectRegion(exRect(4, 4, 6, 6)));
    c.v.DrawPictureThrough(g);
    const RevealMap map = Reveal(c.screen, c.source, {0, 0});
    EXPECT_TRUE(map.at(5, 1));     // inside the ellipse
    EXPECT_FALSE(map.at(0, 0));    // outside its corner
    EXPECT_FALSE(map.at(4, 4));    // the hole
    EXPECT_TRUE(map.at(3, 5));
    // Regions reaching past the picture draw nothing there.
    Canvas d({4, 4});
    d.v.DrawPictureThrough(EffectState::RectRegion(exRect(-5, -5, 50, 2)));
    d.expectShown([](int, int y) { return y < 2; });
}

TEST(DrawingVerbs, StretchIsANearestNeighbourScaledCopy)
{
    Canvas c({2, 2}, {8, 8}, {0, 0});
    c.v.StretchPictureInto(c.screen, exRect(2, 2, 6, 6));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(c.screen.pixel(2 + x, 2 + y), c.source.pixel(x / 2, y / 2)) << x << "," << y;
    EXPECT_EQ(c.screen.pixel(1, 1), 0xFF000000u);
    EXPECT_EQ(c.v.Changed, exRect(2, 2, 6, 6));
    // The same size is a plain copy.
    Canvas d({3, 2}, {3, 2}, {0, 0});
    d.v.StretchPictureInto(d.screen, exRect(0, 0, 3, 2));
    EXPECT_EQ(d.screen, d.source);
}

TEST(DrawingVerbs, CopyToAnotherRectangleScalesPartOfThePicture)
{
    Canvas c({4, 4}, {8, 8}, {0, 0});
    QImage target(8, 8, QImage::Format_RGB32);
    target.fill(Qt::black);
    c.v.CopyRectTo(exRect(2, 0, 4, 1), target, exRect(0, 0, 4, 2));
    EXPECT_EQ(target.pixel(0, 0), c.source.pixel(2, 0));
    EXPECT_EQ(target.pixel(3, 1), c.source.pixel(3, 0));
    EXPECT_TRUE(c.v.Changed.isEmpty());   // another image than the canvas
}

TEST(DrawingVerbs, EraseTakesTheBackImageAtShowAreaPlaces)
{
    Canvas c({6, 4});
    c.v.DrawPicture();
    c.back.setPixel(3, 2, 0xFF123456);        // behind picture pixel (1, 1)
    c.v.Changed = QRect();
    c.v.EraseRect(exRect(1, 1, 3, 2));
    EXPECT_EQ(c.screen.pixel(3, 2), 0xFF123456u);
    EXPECT_EQ(c.screen.pixel(4, 2), 0xFF808080u);
    EXPECT_EQ(c.screen.pixel(5, 2), c.source.pixel(3, 1));
    EXPECT_EQ(c.v.Changed, exRect(3, 2, 5, 3));
    EXPECT_EQ(c.v.TempBitmap().size(), QSize(6, 4));
}

TEST(DrawingVerbs, AnInvertedRectangleDrawsNothing)
{
    Canvas c({6, 4});
    c.v.CopyRect(exRect(4, 0, 2, 4));
    c.v.EraseRect(exRect(4, 0, 2, 4));
    c.v.CopyRectTo(exRect(4, 0, 2, 4), c.screen, exRect(0, 0, 2, 4));
    c.expectShown([](int, int) { return false; });
    EXPECT_TRUE(c.v.Changed.isEmpty());
}
