// Drawing SWF frames, checked pixel by pixel: the scale and align modes of the control, solid,
// gradient and bitmap fills, strokes, morph shapes at a ratio, static text, sprites, colour
// transforms and clip layers; and round solid strokes drawn straight into the image, against
// QPainter's own.
#include "support/SwfWriter.h"

#include "flash/FlashPlayer.h"
#include "flash/render/SwfRenderer.h"
#include "flash/render/SwfStrokes.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

using namespace gf::test;

namespace {

const QRgb White = qRgb(255, 255, 255);
const QRgb Red = qRgb(255, 0, 0);
const QRgb Green = qRgb(0, 255, 0);
const QRgb Blue = qRgb(0, 0, 255);

struct View {
    QSize size;
    int scale = 0;
    int align = 0;
    int background = -1;
};

QImage render(const SwfWriter& movie, const View& view, int ticks = 0)
{
    gf::FlashPlayer flash;
    flash.LoadMovie(movie.finish('C'));
    EXPECT_TRUE(flash.IsLoaded()) << flash.LoadError().toStdString();
    flash.ScaleMode = view.scale;
    flash.AlignMode = view.align;
    flash.BackgroundColor = view.background;
    flash.Play();
    for (int i = 0; i < ticks; ++i)
        flash.Advance();
    QImage image(view.size, QImage::Format_RGB32);
    flash.Render(image);
    return image;
}

::testing::AssertionResult near(QRgb actual, QRgb expected, int tolerance = 10)
{
    if (std::abs(qRed(actual) - qRed(expected)) <= tolerance && std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
        std::abs(qBlue(actual) - qBlue(expected)) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << QString("#%1 is not #%2").arg(actual & 0xFFFFFF, 6, 16, QChar('0'))
                                                .arg(expected & 0xFFFFFF, 6, 16, QChar('0')).toStdString();
}

// A single-frame movie with the shape placed at depth 1.
SwfWriter oneShape(QSize stage, const SwfShape& shape, int version = 3)
{
    SwfWriter movie(stage);
    movie.setBackground(Qt::white);
    movie.defineShape(1, shape, version);
    movie.place(1, 1);
    movie.showFrame();
    return movie;
}

} // namespace

TEST(SwfRender, ScaleAndAlignModesPlaceTheStage)
{
    // Stage 100 x 50: red, with a green strip on its left quarter; the target is 200 x 200
    // on a blue background.
    SwfShape shape;
    shape.rectangle(QRect(0, 0, 2000, 1000), shape.solidFill(Qt::red));
    shape.rectangle(QRect(0, 0, 500, 1000), shape.solidFill(Qt::green));
    const SwfWriter movie = oneShape(QSize(100, 50), shape);
    struct Case {
        const char* name;
        int scale, align;
        std::vector<std::pair<QPoint, QRgb>> pixels;
    };
    const Case cases[] = {
        {"show all, centred", 0, 0, {{{100, 100}, Red}, {{100, 20}, Blue}, {{100, 180}, Blue}, {{20, 100}, Green}}},
        {"show all, top", 0, 4, {{{100, 50}, Red}, {{100, 150}, Blue}}},
        {"show all, bottom", 0, 8, {{{100, 150}, Red}, {{100, 50}, Blue}}},
        {"no border, centred", 1, 0, {{{5, 100}, Red}, {{195, 195}, Red}, {{195, 5}, Red}}},
        {"no border, left", 1, 1, {{{50, 100}, Green}, {{150, 100}, Red}}},
        {"exact fit", 2, 0, {{{100, 5}, Red}, {{100, 195}, Red}, {{20, 195}, Green}, {{60, 100}, Red}}},
        {"no scale, centred", 3, 0, {{{100, 100}, Red}, {{60, 100}, Green}, {{20, 100}, Blue}, {{100, 60}, Blue}}},
        {"no scale, right and bottom", 3, 2 | 8, {{{150, 175}, Red}, {{50, 175}, Blue}, {{150, 140}, Blue}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = render(movie, {QSize(200, 200), c.scale, c.align, 0x0000FF});
        for (const auto& [at, colour] : c.pixels)
            EXPECT_TRUE(near(image.pixel(at), colour)) << at.x() << "," << at.y();
    }
}

TEST(SwfRender, TheMoviesOwnBackgroundShowsWithoutTheControlsColour)
{
    SwfWriter movie(QSize(10, 10));
    movie.setBackground(QColor(0x20, 0x40, 0x60));
    movie.showFrame();
    EXPECT_EQ(render(movie, {QSize(30, 30)}).pixel(15, 15), qRgb(0x20, 0x40, 0x60));
    EXPECT_EQ(render(movie, {QSize(30, 30), 0, 0, 0x010203}).pixel(15, 15), qRgb(1, 2, 3));
}

TEST(SwfRender, GradientsRunAcrossTheirSquare)
{
    // 200 x 20 pixels: the gradient square's x axis spans the stage.
    const QTransform across(4000.0 / 32768, 0, 0, 400.0 / 32768, 2000, 200);
    for (const int interpolation : {0, 1}) {
        SCOPED_TRACE(interpolation);
        SwfShape shape;
        shape.rectangle(QRect(0, 0, 4000, 400), shape.linearGradient(across, {{0, Qt::red}, {255, Qt::blue}}, 0, interpolation));
        const QImage image = render(oneShape(QSize(200, 20), shape), {QSize(200, 20)});
        // At the ends (in linear light a little of the other colour shows at once).
        EXPECT_TRUE(near(image.pixel(0, 10), Red, 12));
        EXPECT_TRUE(near(image.pixel(199, 10), Blue, 12));
        // Halfway: an even sRGB mix, or a brighter one mixed in linear light.
        const int red = qRed(image.pixel(100, 10));
        if (interpolation == 0)
            EXPECT_NEAR(red, 128, 12);
        else
            EXPECT_NEAR(red, 188, 12);
    }
    SwfShape radial;
    radial.rectangle(QRect(0, 0, 4000, 4000),
                     radial.radialGradient(QTransform(2000.0 / 16384, 0, 0, 2000.0 / 16384, 2000, 2000),
                                           {{0, Qt::white}, {255, Qt::black}}));
    const QImage image = render(oneShape(QSize(200, 200), radial), {QSize(200, 200)});
    EXPECT_TRUE(near(image.pixel(100, 100), White, 12));
    EXPECT_TRUE(near(image.pixel(100, 150), qRgb(128, 128, 128), 14));
    EXPECT_TRUE(near(image.pixel(2, 2), qRgb(0, 0, 0), 12));
}

// Stops that share a ratio make a hard step; a ratio that goes backwards closes its span at
// once. The expected colours are the ramp worked out by hand along the gradient's axis.
TEST(SwfRender, GradientStopsThatShareOrReverseTheirRatios)
{
    // 256 x 4 pixels: one pixel per ramp entry along x.
    const QTransform across(5120.0 / 32768, 0, 0, 80.0 / 32768, 2560, 40);
    const auto drawn = [&](const std::vector<std::pair<int, QColor>>& stops, int spread = 0) {
        SwfShape shape;
        shape.rectangle(QRect(0, 0, 5120, 80), shape.linearGradient(across, stops, spread));
        return render(oneShape(QSize(256, 4), shape), {QSize(256, 4)});
    };
    struct Case {
        const char* name;
        std::vector<std::pair<int, QColor>> stops;
        std::vector<std::pair<int, QRgb>> expected; // x, colour
    } cases[] = {
        // Red to green up to the middle, then blue to white: a hard edge between 128 and 129.
        {"shared ratio", {{0, Qt::red}, {128, Qt::green}, {128, Qt::blue}, {255, Qt::white}},
         {{0, Red}, {64, qRgb(128, 127, 0)}, {127, qRgb(2, 253, 0)}, {130, qRgb(3, 3, 255)}, {255, White}}},
        // The second stop at 200, the third back at 100: red to green up to 200; past it the
        // span from the third stop (100) to the fourth (255), blue to white, is already 64 % in.
        {"backwards ratio", {{0, Qt::red}, {200, Qt::green}, {100, Qt::blue}, {255, Qt::white}},
         {{100, qRgb(128, 128, 0)}, {199, qRgb(1, 254, 0)}, {202, qRgb(168, 168, 255)}, {255, White}}},
        // A single step at 0: the second colour everywhere.
        {"step at the start", {{0, Qt::red}, {0, Qt::blue}}, {{1, Blue}, {128, Blue}, {254, Blue}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = drawn(c.stops);
        for (const auto& [x, colour] : c.expected)
            EXPECT_TRUE(near(image.pixel(x, 2), colour, 8))
                << "x " << x << ": " << std::hex << image.pixel(x, 2) << " not " << colour;
    }
}

// DefineShape4's fill rule: two overlapping squares of one fill leave a hole where they
// overlap by the even-odd rule and fill it by the non-zero one.
TEST(SwfRender, DefineShape4ChoosesItsFillRule)
{
    for (const bool nonZero : {false, true}) {
        SCOPED_TRACE(nonZero ? "non-zero" : "even-odd");
        SwfShape shape;
        const int fill = shape.solidFill(Qt::red);
        shape.rectangle(QRect(0, 0, 1200, 1200), fill).rectangle(QRect(600, 600, 1200, 1200), fill);
        shape.nonZeroFill = nonZero;
        const QImage image = render(oneShape(QSize(100, 100), shape, 4), {QSize(100, 100)});
        EXPECT_TRUE(near(image.pixel(15, 15), Red));           // one square only
        EXPECT_TRUE(near(image.pixel(80, 80), Red));
        EXPECT_TRUE(near(image.pixel(45, 45), nonZero ? Red : White)); // both
    }
}

// Line widths by the scaling flags, counted across a horizontal line of a shape drawn ten
// times its size: a normal line grows, a line that does not scale keeps its pixels, a width
// of 0 is a hairline.
TEST(SwfRender, LinesKeepTheirWidthByTheirScalingFlags)
{
    struct Case {
        const char* name;
        int width; // twips
        SwfShape::LineFlags flags;
        int min, max; // painted rows across the line
    } cases[] = {
        {"scaled", 40, {}, 18, 22},
        {"no scale", 40, {-1, true, true}, 1, 3},
        {"hairline", 0, {}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SwfShape shape;
        const int line = shape.lineStyle(c.width, Qt::black, 0, 0, c.flags);
        shape.style(0, 0, line).moveTo(20, 100).lineTo(160, 100);
        SwfWriter movie(QSize(200, 200));
        movie.setBackground(Qt::white);
        movie.defineShape(1, shape, 4);
        movie.place(1, 1, QTransform::fromScale(10, 10));
        movie.showFrame();
        const QImage image = render(movie, {QSize(200, 200)});
        int painted = 0;
        for (int y = 0; y < 200; ++y)
            painted += qRed(image.pixel(40, y)) < 160;
        EXPECT_GE(painted, c.min);
        EXPECT_LE(painted, c.max);
    }
}

// LineStyle2 names the start and the end cap apart: no cap where the line starts, a square
// one half the width past its end.
TEST(SwfRender, StartAndEndCapsAreDrawnApart)
{
    SwfShape shape;
    const int line = shape.lineStyle(400, Qt::black, 1, 0, {2});
    shape.style(0, 0, line).moveTo(600, 1000).lineTo(1400, 1000);
    const QImage image = render(oneShape(QSize(100, 100), shape, 4), {QSize(100, 100)});
    EXPECT_TRUE(near(image.pixel(50, 50), qRgb(0, 0, 0)));
    EXPECT_TRUE(near(image.pixel(27, 50), White)) << "no cap before the start (x 30)";
    EXPECT_TRUE(near(image.pixel(32, 50), qRgb(0, 0, 0)));
    EXPECT_TRUE(near(image.pixel(78, 50), qRgb(0, 0, 0))) << "square cap past the end (x 70) to x 80";
    EXPECT_TRUE(near(image.pixel(78, 42), qRgb(0, 0, 0))) << "a square, not a round cap";
    EXPECT_TRUE(near(image.pixel(83, 50), White));
}

TEST(SwfRender, BitmapFillsTileOrExtendTheirEdges)
{
    QImage bitmap(2, 2, QImage::Format_RGB32);
    bitmap.setPixel(0, 0, Red);
    bitmap.setPixel(1, 0, Green);
    bitmap.setPixel(0, 1, Blue);
    bitmap.setPixel(1, 1, White);
    for (const bool repeat : {true, false}) {
        SCOPED_TRACE(repeat ? "repeat" : "clipped");
        SwfShape shape;
        // Each bitmap pixel 10 screen pixels; the shape is 80 x 80 pixels.
        shape.rectangle(QRect(0, 0, 1600, 1600), shape.bitmapFill(1, QTransform::fromScale(200, 200), repeat));
        SwfWriter movie(QSize(80, 80));
        movie.defineBitsLossless(1, bitmap, false);
        movie.defineShape(1 + 1, shape);
        movie.place(1, 2);
        movie.showFrame();
        const QImage image = render(movie, {QSize(80, 80)});
        EXPECT_TRUE(near(image.pixel(5, 5), Red));
        EXPECT_TRUE(near(image.pixel(15, 15), White));
        EXPECT_TRUE(near(image.pixel(25, 5), repeat ? Red : Green));
        EXPECT_TRUE(near(image.pixel(5, 35), Blue));
        EXPECT_TRUE(near(image.pixel(45, 45), repeat ? Red : White));
        EXPECT_TRUE(near(image.pixel(45, 25), repeat ? Red : White));
    }
}

TEST(SwfRender, StrokesHaveTheirWidthAndNeverVanish)
{
    SwfShape shape;
    const int thick = shape.lineStyle(200, Qt::blue, 1); // 10 pixels, flat caps
    const int hair = shape.lineStyle(0, Qt::red);
    shape.style(0, 0, thick).moveTo(200, 1000).lineTo(1800, 1000);
    shape.style(0, 0, hair).moveTo(200, 1510).lineTo(1800, 1510);
    const QImage image = render(oneShape(QSize(100, 100), shape, 4), {QSize(100, 100)});
    EXPECT_TRUE(near(image.pixel(50, 46), Blue));
    EXPECT_TRUE(near(image.pixel(50, 53), Blue));
    EXPECT_TRUE(near(image.pixel(50, 43), White));
    EXPECT_TRUE(near(image.pixel(50, 57), White));
    EXPECT_TRUE(near(image.pixel(5, 50), White)) << "a flat cap does not reach beyond the end";
    EXPECT_LT(qGreen(image.pixel(50, 75)), 200) << "a hairline still shows";
}

TEST(SwfRender, AMorphShapeIsDrawnAtItsRatio)
{
    SwfShape start, end;
    start.rectangle(QRect(0, 0, 1000, 1000), start.solidFill(Qt::red));
    end.moveTo(1000, 0).lineTo(2000, 0).lineTo(2000, 1000).lineTo(1000, 1000).lineTo(1000, 0);
    SwfWriter movie(QSize(100, 50));
    movie.setBackground(Qt::white);
    movie.defineMorphShape(1, start, end, {Qt::blue});
    movie.place(1, 1, {}, std::nullopt, 0);
    movie.showFrame();
    movie.move(1, std::nullopt, std::nullopt, 32768);
    movie.showFrame();
    movie.move(1, std::nullopt, std::nullopt, 65535);
    movie.showFrame();
    const QImage first = render(movie, {QSize(100, 50)});
    EXPECT_TRUE(near(first.pixel(25, 25), Red));
    EXPECT_TRUE(near(first.pixel(75, 25), White));
    const QImage half = render(movie, {QSize(100, 50)}, 1);
    EXPECT_TRUE(near(half.pixel(50, 25), qRgb(128, 0, 127), 3));
    EXPECT_TRUE(near(half.pixel(20, 25), White));
    EXPECT_TRUE(near(half.pixel(80, 25), White));
    const QImage last = render(movie, {QSize(100, 50)}, 2);
    EXPECT_TRUE(near(last.pixel(75, 25), Blue));
    EXPECT_TRUE(near(last.pixel(25, 25), White));
}

TEST(SwfRender, StaticTextDrawsFontGlyphs)
{
    SwfShape box, bar;
    box.style(0, box.solidFill(Qt::black), 0).moveTo(0, -1024).lineTo(1024, -1024).lineTo(1024, 0).lineTo(0, 0).lineTo(0, -1024);
    bar.style(0, bar.solidFill(Qt::black), 0).moveTo(0, -100).lineTo(1024, -100).lineTo(1024, 0).lineTo(0, 0).lineTo(0, -100);
    SwfWriter movie(QSize(100, 50));
    movie.setBackground(Qt::white);
    movie.defineFont(1, {bar, box});
    // Two boxes of 20 pixels with a 30-pixel advance, baseline at y 30.
    movie.defineText(2, 1, 400, Qt::blue, QPoint(200, 600), {{1, 600}, {1, 600}}, QRect(0, 0, 2000, 1000));
    movie.place(1, 2);
    movie.showFrame();
    const QImage image = render(movie, {QSize(100, 50)});
    EXPECT_TRUE(near(image.pixel(20, 20), Blue));
    EXPECT_TRUE(near(image.pixel(50, 20), Blue));
    EXPECT_TRUE(near(image.pixel(35, 20), White));
    EXPECT_TRUE(near(image.pixel(20, 35), White));
}

TEST(SwfRender, SpritesColourTransformsAndClipLayers)
{
    SwfShape full, small, mask;
    full.rectangle(QRect(0, 0, 2000, 2000), full.solidFill(Qt::red));
    small.rectangle(QRect(0, 0, 200, 200), small.solidFill(Qt::green));
    mask.rectangle(QRect(0, 0, 1000, 2000), mask.solidFill(Qt::black));
    SwfWriter movie(QSize(100, 100));
    movie.setBackground(Qt::white);
    movie.defineShape(1, full);
    movie.defineShape(2, small);
    movie.defineShape(3, mask);
    SwfTags inner;
    inner.place(1, 2, QTransform::fromTranslate(1600, 1600));
    inner.showFrame();
    movie.defineSprite(4, inner);
    movie.place(1, 3, {}, std::nullopt, std::nullopt, 2); // masks depth 2
    movie.place(2, 1);
    SwfColorTransform half;
    half.mult[3] = 0.5;
    movie.place(3, 1, QTransform::fromTranslate(0, 0), half);
    movie.place(4, 4, QTransform::fromTranslate(100, 100));
    movie.showFrame();
    const QImage image = render(movie, {QSize(100, 100)});
    EXPECT_TRUE(near(image.pixel(90, 5), qRgb(255, 128, 128), 3)) << "outside the mask: only the half-transparent copy";
    EXPECT_TRUE(near(image.pixel(20, 20), Red)) << "inside the mask: the opaque one";
    EXPECT_TRUE(near(image.pixel(90, 90), Green)) << "the sprite's square at (85..95)";
    EXPECT_TRUE(near(image.pixel(80, 90), qRgb(255, 128, 128), 3));
}

namespace {

// Shapes of every kind that is drawn once and then copied (a gradient disc with a rim, a
// translucent outlined star, a bitmap-filled square, static text), over frames in which only
// some of them change: the disc glides by fractions of a pixel, the star leaves and comes back
// tinted, the second star turns, and a moving clip layer shows part of a bar until it goes.
SwfWriter changingMovie(int frames)
{
    QImage pattern(4, 4, QImage::Format_ARGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            pattern.setPixel(x, y, qRgba(x * 60, y * 60, 200, 255));
    SwfShape disc, star, tile, glyph, bar, mask;
    disc.circle(QPoint(0, 0), 300, disc.radialGradient(QTransform::fromScale(300 / 16384.0, 300 / 16384.0), {{0, Qt::yellow}, {255, Qt::darkRed}}, 0.3),
                disc.lineStyle(40, Qt::black));
    star.style(0, star.solidFill(QColor(0, 128, 255, 180)), star.lineStyle(30, QColor(255, 255, 255, 200))).moveTo(0, -400);
    for (int i = 1; i <= 10; ++i) {
        const double angle = -M_PI / 2 + i * M_PI / 5, radius = i % 2 ? 180 : 400;
        star.lineTo(int(radius * std::cos(angle)), int(radius * std::sin(angle)));
    }
    tile.rectangle(QRect(-300, -300, 600, 600), tile.bitmapFill(1, QTransform::fromScale(100, 100), true, true));
    glyph.style(0, glyph.solidFill(Qt::black), 0).moveTo(0, -1024).lineTo(700, -1024).lineTo(350, 0).lineTo(0, -1024);
    bar.rectangle(QRect(0, 0, 3000, 300), bar.solidFill(Qt::magenta));
    mask.rectangle(QRect(0, 0, 600, 600), mask.solidFill(Qt::black));
    SwfWriter movie(QSize(200, 150));
    movie.setBackground(Qt::white);
    movie.defineBitsLossless(1, pattern);
    movie.defineShape(2, disc);
    movie.defineShape(3, star);
    movie.defineShape(4, tile);
    movie.defineFont(5, {glyph});
    movie.defineText(6, 5, 500, Qt::darkGreen, QPoint(0, 0), {{0, 400}, {0, 400}}, QRect(0, -600, 900, 700));
    movie.defineShape(7, bar);
    movie.defineShape(8, mask);
    movie.place(1, 2, QTransform::fromTranslate(500, 500));
    movie.place(2, 3, QTransform::fromTranslate(1600, 600));
    movie.place(3, 4, QTransform::fromTranslate(2800, 600));
    movie.place(4, 6, QTransform::fromTranslate(300, 2200));
    movie.place(5, 3, QTransform::fromTranslate(1600, 2000));
    movie.place(6, 8, QTransform::fromTranslate(0, 2400), std::nullopt, std::nullopt, 7);
    movie.place(7, 7, QTransform::fromTranslate(200, 2500));
    movie.showFrame();
    SwfColorTransform tint;
    tint.mult[0] = 0.3;
    tint.add[0] = 200;
    for (int frame = 1; frame < frames; ++frame) {
        movie.move(1, QTransform::fromTranslate(500 + frame * 37, 500 + frame * 23));
        movie.move(5, QTransform().rotate(frame * 7.0) * QTransform::fromTranslate(1600, 2000));
        if (frame < 7)
            movie.move(6, QTransform::fromTranslate(frame * 300, 2400));
        else if (frame == 7)
            movie.remove(6);
        if (frame == 3)
            movie.remove(2);
        if (frame == 5)
            movie.place(2, 3, QTransform::fromTranslate(1700, 700), tint);
        movie.showFrame();
    }
    return movie;
}

int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

} // namespace

TEST(SwfRender, FramesDrawnOverTheLastOneLookAsIfDrawnAnew)
{
    // Copied characters and changed parts drawn over the last frame give the pixels of a whole
    // frame drawn directly, up to rounding; the image changed by someone else is drawn whole.
    constexpr int Frames = 9;
    const SwfWriter movie = changingMovie(Frames);
    for (const QSize size : {QSize(200, 150), QSize(533, 400)}) {
        SCOPED_TRACE(size.width());
        gf::FlashPlayer flash;
        flash.LoadMovie(movie.finish('C'));
        flash.Play();
        QImage image(size, QImage::Format_RGB32);
        for (int frame = 0; frame < Frames; ++frame) {
            SCOPED_TRACE(frame);
            if (frame > 0)
                flash.Advance();
            if (frame == 6)
                image.fill(Qt::black);
            const QRegion drawn = flash.Render(image);
            EXPECT_LE(largestDifference(image, render(movie, {size}, frame)), 4);
            if (frame == 0 || frame == 6)
                EXPECT_EQ(drawn, QRegion(image.rect()));
            else
                EXPECT_LT(gf::swf::pixelCount(drawn), image.width() * image.height() / 2) << "only what changed";
        }
    }
}

TEST(SwfRender, FillsUnderAnOpaqueRimKeepTheirLook)
{
    // A fill whose whole outline lies under a thick opaque rim is drawn without antialiasing
    // of its own; the rim hides the difference. A rim that lets a little through shows the
    // antialiased fill, within a level of the same colours.
    const auto outlined = [](int rimAlpha) {
        SwfShape shape;
        const int fill = shape.radialGradient(QTransform::fromScale(900 / 16384.0, 900 / 16384.0), {{0, Qt::white}, {255, Qt::blue}}, 0.4);
        shape.circle(QPoint(1000, 1000), 900, fill, shape.lineStyle(100, QColor(200, 0, 0, rimAlpha)));
        shape.style(0, fill, shape.lineStyle(40, QColor(0, 90, 0, rimAlpha))).moveTo(2200, 300).lineTo(3700, 500).lineTo(2600, 1800).lineTo(2200, 300);
        SwfWriter movie(QSize(200, 100));
        movie.setBackground(Qt::white);
        movie.defineShape(1, shape);
        movie.place(1, 1, QTransform().rotate(4));
        movie.showFrame();
        return movie;
    };
    for (const QSize size : {QSize(200, 100), QSize(517, 300), QSize(1201, 600)}) {
        SCOPED_TRACE(size.width());
        EXPECT_LE(largestDifference(render(outlined(255), {size}), render(outlined(254), {size})), 2);
    }
}

TEST(SwfRender, ExtremePlacementsStayCheap)
{
    // Objects zoomed far past the screen, thin slivers miles long and objects far away are
    // drawn (or skipped) in every frame without images of their size.
    SwfShape disc, sliver;
    disc.circle(QPoint(0, 0), 400, disc.solidFill(Qt::red), disc.lineStyle(20, Qt::black));
    sliver.style(0, 0, sliver.lineStyle(0, Qt::blue)).moveTo(-30000, 0).lineTo(30000, 0);
    SwfWriter movie(QSize(100, 100));
    movie.setBackground(Qt::white);
    movie.defineShape(1, disc);
    movie.defineShape(2, sliver);
    movie.place(1, 1, QTransform::fromScale(2000, 2000) * QTransform::fromTranslate(1000, 1000));
    movie.place(2, 2, QTransform::fromScale(30000, 0.001) * QTransform::fromTranslate(1000, 500));
    movie.place(3, 1, QTransform::fromTranslate(-60000000, 60000000));
    movie.place(4, 1, QTransform::fromTranslate(1000, 1500));
    movie.showFrame(3);
    gf::FlashPlayer flash;
    flash.LoadMovie(movie.finish('C'));
    flash.Play();
    QImage image(QSize(100, 100), QImage::Format_RGB32);
    for (int frame = 0; frame < 3; ++frame) {
        flash.Render(image);
        flash.Advance();
    }
    EXPECT_TRUE(near(image.pixel(50, 90), Red)) << "the zoomed disc fills the screen";
}

namespace {

// A circle of eight quadratic curves around the origin, as Flash draws one.
QPainterPath ringPath(double radius)
{
    QPainterPath ring;
    ring.moveTo(radius, 0);
    const double control = radius / std::cos(M_PI / 8);
    for (int i = 0; i < 8; ++i) {
        const double mid = (2 * i + 1) * M_PI / 8, end = (i + 1) * M_PI / 4;
        ring.quadTo(control * std::cos(mid), control * std::sin(mid), radius * std::cos(end), radius * std::sin(end));
    }
    return ring;
}

QPen strokePen(const QBrush& brush, double width, Qt::PenCapStyle cap = Qt::RoundCap, Qt::PenJoinStyle join = Qt::RoundJoin)
{
    QPen pen(brush, width);
    pen.setCapStyle(cap);
    pen.setJoinStyle(join);
    pen.setMiterLimit(3);
    return pen;
}

void qtStroke(QImage& image, const QPainterPath& path, const QTransform& transform, const QPen& pen)
{
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setWorldTransform(transform);
    painter.strokePath(path, pen);
}

int channelDifference(QRgb p, QRgb q)
{
    return std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)),
                     std::abs(qAlpha(p) - qAlpha(q))});
}

// How a stroke drawn directly differs from QPainter's over the same background: the largest
// difference where QPainter's pixel and its eight neighbours are alike (inside the stroke or
// clear of it, where both must agree), the largest anywhere (edges, where the two rasterisers
// round differently), and the ratio of their ink (difference from the background, summed).
struct StrokeDifference {
    int flat = 0, largest = 0;
    double ink = 0;
};

StrokeDifference compareStrokes(const QImage& direct, const QImage& painted, QRgb background)
{
    StrokeDifference result;
    double directInk = 0, paintedInk = 0;
    for (int y = 0; y < painted.height(); ++y) {
        for (int x = 0; x < painted.width(); ++x) {
            const QRgb p = direct.pixel(x, y), q = painted.pixel(x, y);
            const int difference = channelDifference(p, q);
            result.largest = std::max(result.largest, difference);
            directInk += channelDifference(p, background);
            paintedInk += channelDifference(q, background);
            bool flat = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (painted.rect().contains(x + dx, y + dy))
                        flat = flat && painted.pixel(x + dx, y + dy) == q;
            if (flat)
                result.flat = std::max(result.flat, difference);
        }
    }
    result.ink = paintedInk > 0 ? directInk / paintedInk : (directInk > 0 ? 2 : 1);
    return result;
}

} // namespace

TEST(SwfStrokes, RoundStrokesLookAsQPainterDrawsThem)
{
    QPainterPath line, curve, zigzag, dot, mixed, diagonal;
    line.moveTo(10, 20);
    line.lineTo(150, 34);
    curve.moveTo(20, 130);
    curve.cubicTo(50, 10, 110, 190, 140, 40);
    zigzag.moveTo(10, 140);
    zigzag.lineTo(80, 15);
    zigzag.lineTo(150, 140);
    zigzag.lineTo(20, 70);
    dot.moveTo(80, 80);
    dot.lineTo(80.01, 80);
    mixed.moveTo(0, 0);
    mixed.lineTo(30, 10);
    mixed.quadTo(60, 70, 20, 60);
    diagonal.moveTo(12, 8);
    diagonal.lineTo(150, 146);
    const QRgb Ground = qRgb(30, 60, 90);
    struct Case {
        const char* name;
        QPainterPath path;
        QTransform transform;
        double width;
        QColor colour;
        QImage::Format format = QImage::Format_RGB32;
    };
    const Case cases[] = {
        {"straight", line, {}, 6, Qt::blue},
        {"ring of curves, a 1080p rim", ringPath(2000), QTransform::fromScale(0.035, 0.035) * QTransform::fromTranslate(80, 80), 108, Qt::black},
        {"turned ring between pixels, translucent", ringPath(2000),
         QTransform().rotate(33) * QTransform::fromScale(0.035, 0.035) * QTransform::fromTranslate(80.3, 79.8), 108, QColor(255, 255, 255, 200)},
        {"open curve with round caps", curve, {}, 12, QColor(200, 0, 0, 200)},
        {"self-crossing and translucent: drawn once", zigzag, {}, 8, QColor(255, 255, 255, 128)},
        {"a very short segment is a dot", dot, {}, 10, Qt::yellow},
        {"mirrored and scaled", mixed, QTransform::fromScale(-2, 2) * QTransform::fromTranslate(150, 10), 3, Qt::green},
        {"thin", diagonal, {}, 1.5, Qt::white},
        {"mostly off the image", ringPath(70), QTransform::fromTranslate(150, 10), 9, QColor(255, 128, 0, 230)},
        {"into a transparent cache image", ringPath(2000), QTransform::fromScale(0.035, 0.035) * QTransform::fromTranslate(80.5, 80),
         108, QColor(255, 255, 255, 180), QImage::Format_ARGB32_Premultiplied},
    };
    gf::swf::SolidStroker stroker;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRgb background = c.format == QImage::Format_RGB32 ? Ground : 0;
        QImage direct(160, 160, c.format), painted(160, 160, c.format);
        direct.fill(background);
        painted.fill(background);
        ASSERT_TRUE(stroker.stroke(direct, nullptr, c.path, c.transform, c.width, c.colour));
        qtStroke(painted, c.path, c.transform, strokePen(c.colour, c.width));
        const StrokeDifference difference = compareStrokes(direct, painted, background);
        EXPECT_LE(difference.flat, 2);
        EXPECT_LE(difference.largest, 96) << "an edge a third of a pixel off";
        EXPECT_NEAR(difference.ink, 1, 0.04);
    }
}

TEST(SwfStrokes, DrawsOnlyInsideTheClipRegion)
{
    const QPainterPath ring = ringPath(60);
    const QTransform at = QTransform::fromTranslate(80, 80);
    const QColor colour(255, 255, 255, 200);
    const QRgb Ground = qRgb(30, 60, 90);
    gf::swf::SolidStroker stroker;
    QImage whole(160, 160, QImage::Format_RGB32);
    whole.fill(Ground);
    ASSERT_TRUE(stroker.stroke(whole, nullptr, ring, at, 10, colour));
    for (const QRegion& clip : {QRegion(10, 10, 60, 140) + QRegion(100, 40, 50, 50) + QRegion(0, 150, 160, 10), QRegion(30, 0, 100, 50)}) {
        QImage image(160, 160, QImage::Format_RGB32);
        image.fill(Ground);
        ASSERT_TRUE(stroker.stroke(image, &clip, ring, at, 10, colour));
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 160; ++x)
                ASSERT_EQ(image.pixel(x, y), clip.contains(QPoint(x, y)) ? whole.pixel(x, y) : Ground) << x << "," << y;
    }
}

TEST(SwfStrokes, NothingCarriesOverFromOneStrokeToTheNext)
{
    // Thin strokes leave distances just out of their reach in the scratch; a wider stroke
    // drawn next must not find them.
    const QPainterPath ring = ringPath(50);
    QPainterPath band;
    band.moveTo(5, 60);
    band.lineTo(155, 100);
    gf::swf::SolidStroker used, fresh;
    QImage scratch(160, 160, QImage::Format_RGB32), after(160, 160, QImage::Format_RGB32), alone(160, 160, QImage::Format_RGB32);
    scratch.fill(Qt::white);
    after.fill(Qt::white);
    alone.fill(Qt::white);
    for (const double width : {1.5, 3.0, 5.0})
        ASSERT_TRUE(used.stroke(scratch, nullptr, ring, QTransform::fromTranslate(70 + width, 80), width, Qt::black));
    ASSERT_TRUE(used.stroke(after, nullptr, band, {}, 40, Qt::blue));
    ASSERT_TRUE(fresh.stroke(alone, nullptr, band, {}, 40, Qt::blue));
    EXPECT_EQ(after, alone);
}

TEST(SwfStrokes, LeavesWhatItCannotDrawToQPainter)
{
    QPainterPath line;
    line.moveTo(10, 10);
    line.lineTo(100, 60);
    // A thick stroke along many tiny segments: walking every capsule would cost far more than
    // QPainter's outline.
    QPainterPath fine;
    fine.moveTo(20, 80);
    for (int i = 1; i <= 2000; ++i)
        fine.lineTo(20 + i * 0.05, 80 + (i % 2) * 0.05);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        QPainterPath path;
        QTransform transform;
        double width;
        QImage::Format format = QImage::Format_RGB32;
    };
    const Case cases[] = {
        {"stretched", line, QTransform::fromScale(2, 1), 4},
        {"skewed", line, QTransform(1, 0, 0.3, 1, 0, 0), 4},
        {"in perspective", line, QTransform(1, 0, 0.001, 0, 1, 0, 0, 0, 1), 4},
        {"a pixel wide, which QPainter draws as a thin line", line, QTransform::fromScale(0.5, 0.5), 2},
        {"NaN matrix", line, QTransform(nan, 0, 0, nan, 0, 0), 4},
        {"infinite scale", line, QTransform::fromScale(inf, inf), 4},
        {"infinite move", line, QTransform::fromTranslate(inf, 0), 4},
        {"wider than any screen", line, QTransform::fromScale(1e6, 1e6), 1e6},
        {"unpremultiplied target", line, {}, 4, QImage::Format_ARGB32},
        {"thick along tiny segments", fine, {}, 300},
    };
    gf::swf::SolidStroker stroker;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image(120, 120, c.format);
        image.fill(Qt::white);
        const QImage before = image.copy();
        EXPECT_FALSE(stroker.stroke(image, nullptr, c.path, c.transform, c.width, Qt::black));
        EXPECT_EQ(image, before);
    }
}

TEST(SwfStrokes, FarReachingGeometryIsDrawnWhereItMeetsTheImage)
{
    // Only the parts near the image are flattened and walked, as finely as anywhere: a circle
    // a million pixels across whose edge passes through the image (at a point that lies halfway
    // between the vertices of any coarse flattening of its first curve), and a line from far
    // outside to far outside.
    const QPainterPath huge = ringPath(1e6);
    const QPointF p0 = huge.elementAt(0), p1 = huge.elementAt(1), p2 = huge.elementAt(2), p3 = huge.elementAt(3);
    const double t = 0.5 + 1.0 / 128, s = 1 - t;
    const QPointF onCurve = s * s * s * p0 + 3 * s * s * t * p1 + 3 * s * t * t * p2 + t * t * t * p3;
    const QPointF tangent = s * s * (p1 - p0) + 2 * s * t * (p2 - p1) + t * t * (p3 - p2);
    const QPointF normal = QPointF(-tangent.y(), tangent.x()) / std::hypot(tangent.x(), tangent.y());
    QPainterPath across;
    across.moveTo(-1e12, 80.5);
    across.lineTo(1e12, 80.5);
    gf::swf::SolidStroker stroker;
    QImage image(160, 160, QImage::Format_RGB32);
    image.fill(Qt::white);
    ASSERT_TRUE(stroker.stroke(image, nullptr, huge, QTransform::fromTranslate(40.5 - onCurve.x(), 40.5 - onCurve.y()), 6, Qt::black));
    ASSERT_TRUE(stroker.stroke(image, nullptr, across, {}, 4, Qt::red));
    EXPECT_EQ(image.pixel(40, 40), qRgb(0, 0, 0));
    for (const double side : {-5.0, 5.0}) {
        const QPointF off = QPointF(40.5, 40.5) + side * normal;
        EXPECT_EQ(image.pixel(int(off.x()), int(off.y())), White) << side;
    }
    EXPECT_EQ(image.pixel(120, 80), Red);
    EXPECT_EQ(image.pixel(120, 77), White);
    EXPECT_EQ(image.pixel(120, 83), White);
}

namespace {

// A movie of one shape stroked with line along path, placed at matrix (twips).
gf::swf::Movie strokedMovie(const QPainterPath& path, const gf::swf::LineStyle& line)
{
    gf::swf::Movie movie;
    movie.header.frameRect = QRectF(0, 0, 3200, 3200);
    gf::swf::ShapePaths layer;
    layer.lines.push_back(line);
    layer.linePaths.push_back(path);
    movie.characters.emplace(1, gf::swf::Shape{path.controlPointRect(), {layer}});
    return movie;
}

} // namespace

TEST(SwfRender, StrokesOfOtherKindsAreDrawnByQPainter)
{
    // Only solid, round-capped, round-joined strokes at an evenly scaled placement are drawn
    // straight into the image; the others keep QPainter's pixels exactly.
    QPainterPath path;
    path.moveTo(400, 400);
    path.lineTo(1400, 700);
    path.lineTo(600, 1200);
    path.quadTo(200, 2800, 1500, 2600);
    gf::swf::FillStyle gradient;
    gradient.kind = gf::swf::FillKind::Linear;
    gradient.matrix = QTransform::fromScale(1600 / 16384.0, 1) * QTransform::fromTranslate(1600, 0);
    gradient.gradient.stops = {{0, Qt::red}, {1, Qt::blue}};
    // The gradient as the renderer hands it to Qt: its ramp sampled at 256 entries.
    QLinearGradient qtGradient(-16384, 0, 16384, 0);
    QGradientStops ramp;
    for (int i = 0; i < 256; ++i) {
        const double t = i / 255.0;
        ramp.append({t, QColor::fromRgbF(float(1 - t), 0, float(t), 1)});
    }
    qtGradient.setStops(ramp);
    QBrush gradientBrush(qtGradient);
    gradientBrush.setTransform(gradient.matrix);
    const QColor colour(0, 90, 0, 220);
    struct Case {
        const char* name;
        Qt::PenCapStyle cap;
        Qt::PenJoinStyle join;
        std::optional<gf::swf::FillStyle> fill;
        QTransform placement;
        bool direct;
    };
    const Case cases[] = {
        {"round", Qt::RoundCap, Qt::RoundJoin, std::nullopt, QTransform().rotate(20) * QTransform::fromTranslate(900, -100), true},
        {"square caps", Qt::SquareCap, Qt::RoundJoin, std::nullopt, {}, false},
        {"flat caps", Qt::FlatCap, Qt::RoundJoin, std::nullopt, {}, false},
        {"miter joins", Qt::RoundCap, Qt::MiterJoin, std::nullopt, {}, false},
        {"bevel joins", Qt::RoundCap, Qt::BevelJoin, std::nullopt, {}, false},
        {"gradient line", Qt::RoundCap, Qt::RoundJoin, gradient, {}, false},
        {"stretched placement", Qt::RoundCap, Qt::RoundJoin, std::nullopt, QTransform::fromScale(1.6, 0.9), false},
    };
    const QTransform stage = QTransform::fromScale(1 / gf::swf::TwipsPerPixel, 1 / gf::swf::TwipsPerPixel);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gf::swf::LineStyle line;
        line.width = 120;
        line.colour = colour;
        line.cap = line.endCap = c.cap;
        line.join = c.join;
        line.fill = c.fill;
        const gf::swf::Movie movie = strokedMovie(path, line);
        gf::swf::TimelineState root;
        root.list[1].character = 1;
        root.list[1].matrix = c.placement;
        gf::swf::SwfRenderer renderer(movie);
        QImage drawn(160, 160, QImage::Format_RGB32);
        renderer.render(drawn, root, stage, White);
        QImage painted(160, 160, QImage::Format_RGB32);
        painted.fill(White);
        qtStroke(painted, path, c.placement * stage, strokePen(c.fill ? gradientBrush : QBrush(colour), line.width, c.cap, c.join));
        if (c.direct) {
            const StrokeDifference difference = compareStrokes(drawn, painted, White);
            EXPECT_LE(difference.flat, 2);
            EXPECT_NEAR(difference.ink, 1, 0.03);
        } else {
            // A gradient's rising stops reach Qt as they are, not as the 256 samples here.
            EXPECT_LE(largestDifference(drawn, painted), c.fill ? 1 : 0);
        }
    }
}

TEST(SwfRender, ClipLayersMaskStrokesDrawnDirectly)
{
    // A round stroke across the stage under a clip layer covering its left half, also copied
    // from the cache once its pose repeats.
    SwfShape mask, stroke;
    mask.rectangle(QRect(0, 0, 1000, 2000), mask.solidFill(Qt::black));
    stroke.style(0, 0, stroke.lineStyle(200, Qt::blue)).moveTo(200, 1000).lineTo(1800, 1000);
    SwfWriter movie(QSize(100, 100));
    movie.setBackground(Qt::white);
    movie.defineShape(1, mask);
    movie.defineShape(2, stroke);
    movie.place(1, 1, {}, std::nullopt, std::nullopt, 2);
    movie.place(2, 2);
    movie.showFrame();
    gf::FlashPlayer flash;
    flash.LoadMovie(movie.finish('C'));
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        QImage image(100, 100, QImage::Format_RGB32);  // a new image: drawn whole every time
        flash.Render(image);
        EXPECT_TRUE(near(image.pixel(30, 50), Blue));
        EXPECT_TRUE(near(image.pixel(70, 50), White)) << "outside the mask";
        EXPECT_TRUE(near(image.pixel(30, 40), White));
    }
}
