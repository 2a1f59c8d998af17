// Filters, blend modes, bitmap caching and opaque backgrounds set by PlaceObject3: read as
// stored, and drawn as worked out here by hand (a box blur of a hard edge, shadows moved by
// their distance, the blend formulas on one pixel).
#include "support/SwfFilterBytes.h"
#include "support/SwfWriter.h"

#include "flash/FlashPlayer.h"
#include "flash/format/SwfReader.h"
#include "flash/render/SwfRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace gf::test;
namespace fx = gf::test::filters;
using gf::swf::BlendMode;
using gf::swf::Filter;

namespace {

const QRgb White = qRgb(255, 255, 255);
const QRgb Red = qRgb(255, 0, 0);
const QRgb Black = qRgb(0, 0, 0);

// Plays the movie in a new player and returns one picture: the first frame with no ticks,
// otherwise the frame reached after that many calls to Advance. A size other than the stage's
// scales the drawing. A failed load is recorded as a test failure, but the function still goes on
// to render.
QImage render(const SwfWriter& movie, QSize size = QSize(100, 100), int ticks = 0)
{
    gf::FlashPlayer flash;
    flash.LoadMovie(movie.finish('C'));
    EXPECT_TRUE(flash.IsLoaded()) << flash.LoadError().toStdString();
    flash.Play();
    for (int i = 0; i < ticks; ++i)
        flash.Advance();
    QImage image(size, QImage::Format_RGB32);
    flash.Render(image);
    return image;
}

::testing::AssertionResult near(QRgb actual, QRgb expected, int tolerance = 3)
{
    // Each colour channel may differ by up to the tolerance, the limit included; alpha is not
    // compared.
    if (std::abs(qRed(actual) - qRed(expected)) <= tolerance && std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
        std::abs(qBlue(actual) - qBlue(expected)) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << QString("#%1 is not #%2").arg(actual & 0xFFFFFF, 6, 16, QChar('0'))
                                                .arg(expected & 0xFFFFFF, 6, 16, QChar('0')).toStdString();
}

// A 100 x 100 stage on white; a red square from (30, 30) to (70, 70) placed with the filters
// and blend mode (character 1), over a full-stage backdrop shape (character 2) when one is
// given.
SwfWriter squareWith(const QByteArray& filterList, int blend = 0, std::optional<QColor> backdrop = {},
                     QColor colour = Qt::red)
{
    SwfWriter movie(QSize(100, 100));
    movie.setBackground(Qt::white);
    SwfShape square;
    // Shapes are measured in twips, 20 to the pixel: 600 is pixel 30 and 800 is 40 pixels, so the
    // last red pixel is 69.
    square.rectangle(QRect(600, 600, 800, 800), square.solidFill(colour));
    movie.defineShape(1, square);
    if (backdrop) {
        SwfShape full;
        full.rectangle(QRect(0, 0, 2000, 2000), full.solidFill(*backdrop));
        movie.defineShape(2, full);
        // The backdrop goes to depth 1 and the square to depth 2, so the blend mode has something
        // below it to mix with. Without a backdrop it meets only the white background.
        movie.place(1, 2);
    }
    movie.placeWithEffects(2, 1, {}, filterList, blend);
    movie.showFrame();
    return movie;
}

// The colour expected when a colour of the given coverage lies over an opaque one, rounded for
// each channel. Black at 0.25 over white gives 255 * 0.75 = 191.25, so 191.
QRgb over(double alpha, QRgb colour, QRgb below = White)
{
    const auto mix = [&](int a, int b) { return int(std::lround(a * alpha + b * (1 - alpha))); };
    return qRgb(mix(qRed(colour), qRed(below)), mix(qGreen(colour), qGreen(below)), mix(qBlue(colour), qBlue(below)));
}

} // namespace

TEST(SwfFilters, PlaceObject3CarriesEveryFilterBlendModeAndFlag)
{
    // The values run colour, blur x and y, angle in degrees, distance, strength, then the inner,
    // knockout, hide-object and on-top flags, and the passes. The two shadows set opposite flags,
    // so a flag read from the wrong place shows up.
    fx::Shadow shadow{QColor(10, 20, 30, 40), 5, 6, 90, 7, 2.5, true, true, false, false, 3};
    fx::Shadow bevelShape{Qt::black, 2, 3, 45, 4, 1, false, false, true, true, 2};
    // The order matters: the checks below find each filter by its position. The filters vary in
    // length, so one read with the wrong length would upset those after it.
    const QByteArray list = fx::filterList({
        fx::dropShadow(shadow), fx::blur(8, 9, 2), fx::glow(shadow),
        fx::bevel(Qt::white, Qt::black, bevelShape),
        fx::gradient(false, {{0, Qt::transparent}, {255, Qt::blue}}, bevelShape),
        fx::convolution(3, 1, {1, 2, 1}, 4, 0.5f, false, false, Qt::green),
        fx::colourMatrix({0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 10}),
        fx::gradient(true, {{0, Qt::white}, {128, Qt::transparent}, {255, Qt::black}}, bevelShape)});
    SwfWriter movie(QSize(100, 100));
    SwfShape square;
    square.rectangle(QRect(600, 600, 800, 800), square.solidFill(Qt::red));
    movie.defineShape(1, square);
    movie.placeWithEffects(1, 1, {}, list, 3, true, qRgba(1, 2, 3, 255));
    movie.showFrame();
    const auto read = ReadMovie(movie);
    const auto& place = std::get<gf::swf::PlaceCommand>(read->root.frames.at(0).commands.at(0));
    // The filter list is optional, so the test has to stop here before it is dereferenced; the
    // size check does the same for the indexing that follows.
    ASSERT_TRUE(place.filters);
    const std::vector<Filter>& f = *place.filters;
    ASSERT_EQ(f.size(), 8u);
    EXPECT_EQ(f[0].kind, Filter::Kind::DropShadow);
    EXPECT_EQ(f[0].colours.at(0), QColor(10, 20, 30, 40));
    EXPECT_DOUBLE_EQ(f[0].blurY, 6);
    // Written as 90 degrees and read back in radians. The stored number is fixed point, so it only
    // comes close to pi / 2.
    EXPECT_NEAR(f[0].angle, std::numbers::pi / 2, 1e-4);
    EXPECT_DOUBLE_EQ(f[0].distance, 7);
    EXPECT_DOUBLE_EQ(f[0].strength, 2.5);
    EXPECT_TRUE(f[0].inner && f[0].knockout && !f[0].hideObject);
    EXPECT_EQ(f[0].passes, 3);
    EXPECT_EQ(f[1].kind, Filter::Kind::Blur);
    EXPECT_EQ(f[1].passes, 2);
    EXPECT_DOUBLE_EQ(f[1].blurX, 8);
    EXPECT_EQ(f[2].kind, Filter::Kind::Glow);
    EXPECT_EQ(f[3].kind, Filter::Kind::Bevel);
    EXPECT_EQ(f[3].colours, (std::vector<QColor>{Qt::white, Qt::black})) << "highlight first, as movies store it";
    EXPECT_TRUE(f[3].onTop && f[3].hideObject);
    EXPECT_EQ(f[3].passes, 2);
    EXPECT_EQ(f[4].kind, Filter::Kind::GradientGlow);
    EXPECT_EQ(f[4].ratios, (std::vector<int>{0, 255}));
    EXPECT_EQ(f[5].kind, Filter::Kind::Convolution);
    EXPECT_EQ(f[5].kernel, (std::vector<float>{1, 2, 1}));
    EXPECT_FLOAT_EQ(f[5].divisor, 4);
    EXPECT_FLOAT_EQ(f[5].bias, 0.5f);
    EXPECT_EQ(f[5].outside, QColor(Qt::green));
    EXPECT_FALSE(f[5].clamp || f[5].preserveAlpha);
    EXPECT_EQ(f[6].kind, Filter::Kind::ColorMatrix);
    // The matrix is four rows of five, and entry 19 ends the alpha row: it is the amount added to
    // alpha. Reading it right shows that all twenty values were taken.
    EXPECT_FLOAT_EQ(f[6].matrix.at(19), 10);
    EXPECT_EQ(f[7].kind, Filter::Kind::GradientBevel);
    EXPECT_EQ(place.blend, BlendMode::Multiply);
    EXPECT_EQ(place.cacheAsBitmap, true);
    EXPECT_EQ(place.opaqueBackground, qRgba(1, 2, 3, 255));
    // The reader notes what it leaves out; no entry may mention a filter, so all eight were
    // understood.
    EXPECT_TRUE(read->skipped.filter("filter").isEmpty());
}

TEST(SwfFilters, BlurSpreadsAHardEdgeOverItsBox)
{
    // A box of 10 pixels: 9 whole samples and half of the one at each end; across the left
    // edge at x = 30 the red's coverage is the share of the box inside the square.
    const QImage image = render(squareWith(fx::filterList({fx::blur(10, 0)})));
    // The columns run from before the blur's reach to past it. At x = 30 the box has 5 whole
    // samples and one half inside the square, so the coverage is 5.5 / 10 = 0.55; at x = 25 it is
    // 0.05, at x = 24 nothing, and from x = 35 it is full.
    for (int x = 22; x <= 40; ++x) {
        double inside = 0;
        for (int k = -5; k <= 5; ++k)
            inside += (x + k >= 30 && x + k < 70) * (std::abs(k) == 5 ? 0.5 : 1.0);
        EXPECT_TRUE(near(image.pixel(x, 50), over(inside / 10, Red))) << x;
    }
    EXPECT_EQ(image.pixel(50, 29), White) << "no vertical blur";
    // Two passes spread further, as a box blurred twice does.
    const QImage twice = render(squareWith(fx::filterList({fx::blur(10, 10, 2)})));
    // Column 22 is 8 pixels left of the square. One pass of a 10-pixel box reaches 5 pixels, to
    // column 25, and leaves it white; two passes reach 10 and colour it.
    EXPECT_NE(twice.pixel(22, 50), White);
    EXPECT_EQ(render(squareWith(fx::filterList({fx::blur(10, 10, 1)}))).pixel(22, 50), White);
}

TEST(SwfFilters, DropShadowsFallAtTheirDistanceAndAngle)
{
    struct Case {
        const char* name;
        bool inner, knockout, hide;
        QRgb inside, leftBand, shadowOnly;  // at (50, 50), (33, 50), (75, 50)
    };
    // At angle 0 the shadow moves right by 10, so the square covers 30 to 69 and its shadow 40 to
    // 79. Column 50 lies in both, 33 only in the square and 75 only in the shadow. An inner shadow
    // instead darkens the part of the square that its moved copy leaves bare, 30 to 39.
    const Case cases[] = {
        {"outer", false, false, false, Red, Red, Black},
        {"knockout", false, true, false, White, White, Black},
        {"hide object", false, false, true, Black, White, Black},
        {"inner", true, false, false, Red, Black, White},
        {"inner knockout", true, true, false, White, Black, White},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No blur, so the edges are hard and each sample point is either fully in the shadow or
        // fully out of it.
        fx::Shadow shadow{Qt::black, 0, 0, 0, 10, 1, c.inner, c.knockout, c.hide, false, 1};
        const QImage image = render(squareWith(fx::filterList({fx::dropShadow(shadow)})));
        EXPECT_TRUE(near(image.pixel(50, 50), c.inside));
        EXPECT_TRUE(near(image.pixel(33, 50), c.leftBand));
        EXPECT_TRUE(near(image.pixel(75, 50), c.shadowOnly));
        EXPECT_TRUE(near(image.pixel(85, 50), White)) << "past the shadow";
    }
    // A shadow at half strength and half alpha darkens by a quarter.
    const QImage faint = render(squareWith(fx::filterList({fx::dropShadow({QColor(0, 0, 0, 128), 0, 0, 90, 10, 0.5})})));
    EXPECT_TRUE(near(faint.pixel(50, 75), over(0.25, Black), 3)) << "angle 90 points down";
}

TEST(SwfFilters, GlowsAndBevelsFollowTheOutline)
{
    // A blur of 8 reaches 4 pixels past the outline at 30. Column 28 is therefore in the halo, and
    // the strength of 2 makes it denser. White already has full green, so the sign of the glow is
    // that red falls below green.
    const QImage outer = render(squareWith(fx::filterList({fx::glow({Qt::green, 8, 8, 0, 0, 2})})));
    EXPECT_TRUE(near(outer.pixel(50, 50), Red));
    EXPECT_GT(qGreen(outer.pixel(28, 50)), 0);
    EXPECT_GT(qGreen(outer.pixel(28, 50)), qRed(outer.pixel(28, 50))) << "green over white";
    const QImage inner = render(squareWith(fx::filterList({fx::glow({Qt::green, 8, 8, 0, 0, 2, true})})));
    EXPECT_TRUE(near(inner.pixel(50, 50), Red));
    // The square has no green of its own, so green just inside the edge can only come from the
    // inner glow; column 27 outside must stay white.
    EXPECT_GT(qGreen(inner.pixel(31, 50)), 100);
    EXPECT_TRUE(near(inner.pixel(27, 50), White));
    // Knockout removes the square and keeps the halo: the middle shows the white background while
    // column 28 is still coloured.
    const QImage knocked = render(squareWith(fx::filterList({fx::glow({Qt::green, 8, 8, 0, 0, 2, false, true})})));
    EXPECT_TRUE(near(knocked.pixel(50, 50), White));
    EXPECT_NE(knocked.pixel(28, 50), White);

    // Light from the top left (45 degrees): the highlight on the top-left rim inside, the
    // shadow on the bottom-right, nothing outside for an inner bevel.
    const QImage bevel = render(squareWith(fx::filterList({fx::bevel(Qt::white, Qt::black, {Qt::black, 2, 2, 45, 4, 1, true})})));
    EXPECT_GT(qGreen(bevel.pixel(31, 31)), 80) << "highlight";
    EXPECT_LT(qRed(bevel.pixel(68, 68)), 175) << "shadow";
    EXPECT_TRUE(near(bevel.pixel(50, 50), Red));
    EXPECT_TRUE(near(bevel.pixel(26, 26), White));
    // Leaving out the last flag gives an outer bevel. The shadow moves 4 * cos 45 = 2.8 pixels to
    // the right and the blur adds about 1, so it ends near 73.8: column 71 is darkened and 75 is
    // not.
    const QImage outerBevel = render(squareWith(fx::filterList({fx::bevel(Qt::white, Qt::black, {Qt::black, 2, 2, 45, 4, 1})})));
    EXPECT_LT(qRed(outerBevel.pixel(71, 50)), 215) << "an outer bevel's shadow lies outside";
    EXPECT_TRUE(near(outerBevel.pixel(75, 50), White));
    EXPECT_TRUE(near(outerBevel.pixel(50, 50), Red));
}

TEST(SwfFilters, GradientFiltersTakeTheirColoursFromTheRamp)
{
    // Both ends of the ramp are blue and only the alpha rises. Mixed over white, blue stays at 255
    // whatever the alpha is, and a falling red is what shows that the glow was drawn.
    const QImage glow = render(squareWith(fx::filterList({fx::gradient(false, {{0, QColor(0, 0, 255, 0)}, {255, Qt::blue}},
                                                                       {Qt::black, 10, 10, 0, 0, 1})})));
    const QRgb halo = glow.pixel(28, 50);
    EXPECT_EQ(qBlue(halo), 255);
    EXPECT_LT(qRed(halo), 255) << "blue from the ramp";
    // Ratio 0 is the highlight, 255 the shadow and 128 the place where there is no edge. The
    // middle must be clear, or the bevel would tint the whole square.
    const QImage bevel = render(squareWith(fx::filterList(
        {fx::gradient(true, {{0, Qt::white}, {128, QColor(0, 0, 0, 0)}, {255, Qt::black}}, {Qt::black, 2, 2, 45, 4, 1, true})})));
    // The ramp mixes white into transparent black: a greyed highlight, a black shadow.
    EXPECT_GT(qGreen(bevel.pixel(31, 31)), 30);
    EXPECT_LT(qRed(bevel.pixel(68, 68)), 175);
    EXPECT_TRUE(near(bevel.pixel(50, 50), Red)) << "the ramp's middle is clear";
}

TEST(SwfFilters, ColourMatrixAndConvolutionWorkOnColours)
{
    // The first row takes red from blue, the second keeps green and the third takes blue from red,
    // with alpha passed through. The red square therefore turns pure blue.
    const QImage swapped = render(squareWith(fx::filterList({fx::colourMatrix({0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0})})));
    EXPECT_TRUE(near(swapped.pixel(50, 50), qRgb(0, 0, 255)));
    // Only the centre weight is set, so each pixel is replaced by itself. Testing both sides of
    // the edge at 30 would show a kernel applied one pixel off.
    const QImage same = render(squareWith(fx::filterList({fx::convolution(3, 3, {0, 0, 0, 0, 1, 0, 0, 0, 0})})));
    EXPECT_TRUE(near(same.pixel(30, 50), Red));
    EXPECT_TRUE(near(same.pixel(29, 50), White));
    // A 3 x 3 mean keeps the alpha: at the left edge six of nine neighbours are red.
    const QImage mean = render(squareWith(fx::filterList({fx::convolution(3, 3, std::vector<float>(9, 1), 9)})));
    EXPECT_TRUE(near(mean.pixel(30, 50), qRgb(170, 0, 0), 2));
    EXPECT_TRUE(near(mean.pixel(50, 50), Red));
}

TEST(SwfFilters, BlendModesMixTheObjectWithWhatLiesBelow)
{
    // The three channels are chosen to take different branches: the backdrop is the larger in red
    // and the smaller in green and blue, and both colours have values on either side of 128.
    const QColor below(200, 100, 50), source(100, 150, 250);
    const auto each = [&](auto f) {
        return qRgb(f(below.red(), source.red()), f(below.green(), source.green()), f(below.blue(), source.blue()));
    };
    // Clamps before rounding, so that a formula that leaves 0 to 255 gives the nearest valid byte.
    const auto byte = [](double v) { return int(std::lround(std::clamp(v, 0.0, 255.0))); };
    struct Case {
        const char* name;
        BlendMode mode;
        QRgb expected;
    };
    // Overlay picks its branch by the backdrop, hard light by the object. In red, with 200 below
    // and 100 above, overlay gives 255 - 2 * 55 * 155 / 255 = 188 and hard light 2 * 200 * 100 /
    // 255 = 157, so swapping the two would be caught.
    const Case cases[] = {
        {"normal", BlendMode::Normal, source.rgb()},
        {"layer", BlendMode::Layer, source.rgb()},
        {"multiply", BlendMode::Multiply, each([&](int b, int s) { return byte(b * s / 255.0); })},
        {"screen", BlendMode::Screen, each([&](int b, int s) { return byte(255 - (255 - b) * (255 - s) / 255.0); })},
        {"lighten", BlendMode::Lighten, each([](int b, int s) { return std::max(b, s); })},
        {"darken", BlendMode::Darken, each([](int b, int s) { return std::min(b, s); })},
        {"difference", BlendMode::Difference, each([](int b, int s) { return std::abs(b - s); })},
        {"add", BlendMode::Add, each([](int b, int s) { return std::min(b + s, 255); })},
        {"subtract", BlendMode::Subtract, each([](int b, int s) { return std::max(b - s, 0); })},
        {"invert", BlendMode::Invert, each([](int b, int) { return 255 - b; })},
        {"overlay", BlendMode::Overlay,
         each([&](int b, int s) { return byte(b < 128 ? 2.0 * b * s / 255 : 255 - 2.0 * (255 - b) * (255 - s) / 255); })},
        {"hard light", BlendMode::HardLight,
         each([&](int b, int s) { return byte(s < 128 ? 2.0 * b * s / 255 : 255 - 2.0 * (255 - b) * (255 - s) / 255); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The enum value is written into the movie as the mode number, so this also checks that
        // the enum follows the numbering of the file format.
        const QImage image = render(squareWith({}, int(c.mode), below, source));
        EXPECT_TRUE(near(image.pixel(50, 50), c.expected, 2));
        EXPECT_TRUE(near(image.pixel(10, 10), below.rgb(), 0)) << "nothing changes outside the object";
    }
}

TEST(SwfFilters, AlphaAndEraseCutIntoTheirLayer)
{
    struct Case {
        const char* name;
        BlendMode mode;
        bool inLayer;
        QRgb centre;
    };
    const Case cases[] = {
        {"erase in a layer", BlendMode::Erase, true, White},
        {"alpha in a layer", BlendMode::Alpha, true, over(0.5, Red)},
        {"erase on the stage shows the background", BlendMode::Erase, false, White},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SwfWriter movie(QSize(100, 100));
        movie.setBackground(Qt::white);
        SwfShape full, cutter;
        full.rectangle(QRect(400, 400, 1200, 1200), full.solidFill(Qt::red));
        // The cutter covers pixels 40 to 60 of a red area from 20 to 80. Its blue must not show;
        // only its alpha of 128 counts. Erase leaves 1 - 128 / 255 = 0.498 of the red and alpha
        // keeps 0.502, so the centre comes out about half red over white in both modes.
        cutter.rectangle(QRect(800, 800, 400, 400), cutter.solidFill(QColor(0, 0, 255, 128)));
        movie.defineShape(1, full);
        movie.defineShape(2, cutter);
        // The red area and the cutter sit together in a sprite, at depths 1 and 2, so that the
        // cutter has a group to work on. The sprite's own blend mode, set when it is placed,
        // decides whether that group is a layer.
        SwfTags group;
        group.place(1, 1);
        group.placeWithEffects(2, 2, {}, {}, int(c.mode));
        group.showFrame();
        movie.defineSprite(3, group);
        movie.placeWithEffects(1, 3, {}, {}, c.inLayer ? int(BlendMode::Layer) : 0);
        movie.showFrame();
        const QImage image = render(movie);
        // Erase takes out the cutter's alpha (half), alpha keeps only that much.
        const QRgb expected = c.mode == BlendMode::Erase ? over(0.5, Red) : c.centre;
        EXPECT_TRUE(near(image.pixel(50, 50), expected, 3));
        EXPECT_TRUE(near(image.pixel(25, 25), Red)) << "the rest of the layer";
    }
}

TEST(SwfFilters, FiltersScaleWithTheStage)
{
    fx::Shadow shadow{Qt::black, 0, 0, 0, 10, 1};
    const SwfWriter movie = squareWith(fx::filterList({fx::dropShadow(shadow)}));
    // The 100-pixel stage is drawn at 200, so the square covers 60 to 139 and the shadow, moved by
    // 20, ends at 159. Column 150 tells the cases apart: a distance left at 10 would end the
    // shadow at 149.
    const QImage twice = render(movie, QSize(200, 200));
    EXPECT_TRUE(near(twice.pixel(150, 100), Black)) << "20 device pixels past the square's edge at 140";
    EXPECT_TRUE(near(twice.pixel(165, 100), White));
}

TEST(SwfFilters, CachingAsABitmapKeepsThePicturesAndAnOpaqueBackgroundFillsTheBounds)
{
    SwfWriter plain(QSize(100, 100)), cached(QSize(100, 100)), backed(QSize(100, 100));
    SwfShape disc;
    disc.circle(QPoint(1000, 1000), 400, disc.solidFill(Qt::red));
    for (SwfWriter* movie : {&plain, &cached, &backed}) {
        movie->setBackground(Qt::white);
        movie->defineShape(1, disc);
    }
    // 33 and 17 twips are 1.65 and 0.85 pixels. A cached picture snapped to whole pixels would
    // differ along the disc's rim.
    plain.place(1, 1, QTransform::fromTranslate(33, 17));
    cached.placeWithEffects(1, 1, QTransform::fromTranslate(33, 17), {}, 0, true);
    backed.placeWithEffects(1, 1, {}, {}, 0, false, qRgb(0, 0, 255));
    for (SwfWriter* movie : {&plain, &cached, &backed})
        movie->showFrame();
    const QImage a = render(plain), b = render(cached);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_TRUE(near(a.pixel(x, y), b.pixel(x, y), 2)) << x << "," << y;
    // The disc has radius 20 around (50, 50), so its bounds run from 30 to 70. The point (32, 32)
    // is about 25.5 pixels from the centre: outside the disc but inside the bounds.
    const QImage withBack = render(backed);
    EXPECT_TRUE(near(withBack.pixel(32, 32), qRgb(0, 0, 255))) << "a corner of the disc's bounds";
    EXPECT_TRUE(near(withBack.pixel(50, 50), Red));
    EXPECT_TRUE(near(withBack.pixel(20, 20), White));
}

TEST(SwfFilters, AScaleNineGridKeepsTheEdgesOfItsSpriteUnscaled)
{
    // A 40 x 20 pixel frame with a 5-pixel red border around white, in a sprite whose grid
    // centre is the white; the sprite is drawn three times as wide and twice as high.
    SwfWriter movie(QSize(200, 100));
    movie.setBackground(Qt::blue);
    SwfShape frame;
    frame.rectangle(QRect(0, 0, 800, 400), frame.solidFill(Qt::red));
    frame.rectangle(QRect(100, 100, 600, 200), frame.solidFill(Qt::white));
    movie.defineShape(1, frame);
    SwfTags inside;
    inside.place(1, 1);
    inside.showFrame();
    movie.defineSprite(2, inside);
    // The grid belongs to the sprite, character 2, and is given in the sprite's own twips. It
    // matches the white area, so the 5-pixel border on every side falls outside the stretched
    // centre.
    movie.defineScalingGrid(2, QRect(100, 100, 600, 200));
    // Scaled first and then moved by 200 twips, so the offset stays at 10 pixels and is not
    // multiplied by the scale.
    movie.place(1, 2, QTransform::fromScale(3, 2) * QTransform::fromTranslate(200, 200));
    movie.showFrame();
    const QImage image = render(movie, QSize(200, 100));
    // The frame covers 10..130 by 10..50; its borders stay 5 pixels wide.
    EXPECT_TRUE(near(image.pixel(12, 30), Red));
    EXPECT_TRUE(near(image.pixel(17, 30), White)) << "a border scaled threefold would reach x = 25";
    // The right border should take up 125 to 129, so 127 is red and 122 already white. Scaled
    // threefold, it would begin at 115 and 122 would be red.
    EXPECT_TRUE(near(image.pixel(127, 30), Red));
    EXPECT_TRUE(near(image.pixel(122, 30), White));
    EXPECT_TRUE(near(image.pixel(70, 12), Red));
    EXPECT_TRUE(near(image.pixel(70, 17), White)) << "a border scaled twofold would reach y = 20";
    EXPECT_TRUE(near(image.pixel(70, 52), qRgb(0, 0, 255)));
}

TEST(SwfFilters, FilteredFramesDrawnOverTheLastOneLookAsIfDrawnAnew)
{
    constexpr int Frames = 6;
    SwfWriter movie(QSize(100, 100));
    movie.setBackground(Qt::white);
    SwfShape square, bar;
    square.rectangle(QRect(0, 0, 400, 400), square.solidFill(Qt::red));
    bar.rectangle(QRect(0, 0, 2000, 200), bar.solidFill(Qt::blue));
    movie.defineShape(1, square);
    movie.defineShape(2, bar);
    // The shadow and the blur draw outside the square's own outline. When the square moves, the
    // area to repaint has to include that margin at the old place and the new one, or a trail is
    // left behind.
    movie.placeWithEffects(1, 1, QTransform::fromTranslate(200, 200),
                           fx::filterList({fx::dropShadow({Qt::black, 6, 6, 45, 8, 1}), fx::blur(3, 3)}));
    // Difference depends on the colours below it, so painting the bar again over its own earlier
    // result would change it. The background under it has to be restored first.
    movie.placeWithEffects(2, 2, QTransform::fromTranslate(0, 1400), {}, int(BlendMode::Difference));
    movie.showFrame();
    for (int frame = 1; frame < Frames; ++frame) {
        // Each step is 7.5 by 5 pixels, less than the 20-pixel square, so the old and new places
        // overlap; the half pixel also moves the edges off the pixel grid.
        movie.move(1, QTransform::fromTranslate(200 + frame * 150, 200 + frame * 100));
        movie.showFrame();
    }
    gf::FlashPlayer flash;
    flash.LoadMovie(movie.finish('C'));
    flash.Play();
    // This one image is kept for all the frames, because the player draws each one over the last.
    // The comparison picture comes from a new player that advances to the same frame and renders
    // only once.
    QImage image(QSize(100, 100), QImage::Format_RGB32);
    for (int frame = 0; frame < Frames; ++frame) {
        SCOPED_TRACE(frame);
        if (frame > 0)
            flash.Advance();
        flash.Render(image);
        const QImage fresh = render(movie, QSize(100, 100), frame);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                ASSERT_TRUE(near(image.pixel(x, y), fresh.pixel(x, y), 4)) << x << "," << y;
    }
}

TEST(SwfFilters, HostileFilterSizesStayBounded)
{
    // The largest blur Flash allows, the most passes the record holds, on a stage zoomed
    // eightfold; and a kernel far past Flash's 15 x 15, which is left out.
    fx::Shadow huge{Qt::black, 255, 255, 45, 255, 255, false, false, false, false, 31};
    const QByteArray list = fx::filterList({fx::blur(255, 255, 31), fx::dropShadow(huge),
                                            fx::convolution(200, 200, std::vector<float>(40000, 1))});
    const QImage image = render(squareWith(list), QSize(800, 800));
    // What the pixels look like is not checked here; the test is that rendering ends and gives a
    // picture.
    EXPECT_FALSE(image.isNull());
    // The oversized kernel alone: with the filter left out, the square is still drawn, unfiltered
    // and in its place.
    const QImage skipped = render(squareWith(fx::filterList({fx::convolution(200, 200, std::vector<float>(40000, 1))})));
    EXPECT_TRUE(near(skipped.pixel(50, 50), Red));
    EXPECT_TRUE(near(skipped.pixel(20, 20), White));
}

TEST(SwfFilters, ScriptsSetFiltersBlendModesAndBackgroundsOnClips)
{
    // A clip "c" holding the red square; the frame script gives it a blur, the multiply mode
    // and a green opaque background, and traces what it reads back.
    using gf::test::SwfAsm;
    SwfWriter movie(QSize(100, 100), 12, 8);
    movie.setBackground(Qt::white);
    SwfShape square;
    square.rectangle(QRect(600, 600, 800, 800), square.solidFill(Qt::red));
    movie.defineShape(1, square);
    SwfTags inside;
    inside.place(1, 1);
    inside.showFrame();
    movie.defineSprite(2, inside);
    movie.place(1, 2, {}, std::nullopt, std::nullopt, 0, "c");
    SwfAsm script;
    // c.filters = [new flash.filters.BlurFilter(10, 0, 1)]
    script.get("c").push({"filters", 1, 0, 10, 3}).get("flash").push({"filters"}).op(0x4E).push({"BlurFilter"}).op(0x53);
    // Wraps the one filter on the stack in an array of length 1 and stores it in the clip's
    // filters property.
    script.push({1}).op(0x42).op(0x4F);
    script.get("c").push({"blendMode", "multiply"}).op(0x4F);
    script.get("c").push({"opaqueBackground", 0x00FF00}).op(0x4F);
    // The script never sets cacheAsBitmap, so its line shows what a clip with a filter reports by
    // itself.
    for (const char* name : {"blendMode", "cacheAsBitmap", "opaqueBackground"})
        script.get("c").push({name}).op(0x4E).op(0x26);
    movie.doAction(script);
    movie.showFrame();
    QStringList traced;
    gf::FlashPlayer flash;
    // The handler is set before the movie is loaded and played, so that the lines traced by the
    // first frame's script are caught.
    flash.ScriptTrace = [&](const QString& line) { traced << line; };
    flash.LoadMovie(movie.finish('C'));
    ASSERT_TRUE(flash.IsLoaded());
    flash.Play();
    // Traced values arrive as text, so the colour is compared as the decimal number 65280.
    EXPECT_EQ(traced, (QStringList{"multiply", "false", QString::number(0x00FF00)}));
    QImage image(100, 100, QImage::Format_RGB32);
    flash.Render(image);
    // The blurred square's edge is soft (the green background lies under the red, within
    // the square's bounds).
    EXPECT_TRUE(near(image.pixel(50, 50), Red));
    // Column 27 is 3 pixels outside the square, within the blur's reach of 5. The box there has
    // 2.5 of its 10 samples inside the square, so red covers the pixel only in part.
    const QRgb edge = image.pixel(27, 50);
    EXPECT_GT(qGreen(edge), 0);
    EXPECT_LT(qGreen(edge), 255) << "the blur spreads the red past the square's edge";
}
