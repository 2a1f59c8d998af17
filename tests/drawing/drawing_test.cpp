// The staging drawing routines: sizes, gradients (against a plain one-shape-per-step painter),
// the transparent composite, the ';' list pick and tiling.
#include "platform/Errors.h"
#include "platform/Random.h"
#include "project/Drawing.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>
#include <set>

namespace {

// The default fill is a colour the gradients here are not expected to give, so a pixel the painter
// missed stands out. Its red is 0x12, or 18, where grey() would read a wrong step.
QImage blank(int w, int h, QRgb fill = 0xFF123456u)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

// Forces the alpha byte to opaque, so that comparisons depend on red, green and blue alone.
QRgb px(const QImage& image, int x, int y) { return image.pixel(x, y) | 0xFF000000u; }

// Reads the red channel only, which is enough between black and white, where the three channels
// are equal.
int grey(const QImage& image, int x, int y) { return qRed(image.pixel(x, y)); }

// A picture of pw x ph, the box or area of bw x bh it is sized for, and the expected result w x h.
struct SizeCase {
    int pw, ph, bw, bh, w, h;
};

TEST(FitSize, ShrinksToFitKeepingProportionsAndRoundsHalvesToEven)
{
    // The width is fitted first, and the height only if the result is still too high. 4000x3000 at
    // width 974 would be 730.5 high, over 718, so the height decides: 4000 * 718 / 3000 = 957.3,
    // giving 957.
    const SizeCase cases[] = {
        {2000, 1000, 974, 718, 974, 487},  // width-bound
        {500, 400, 974, 718, 500, 400},    // fits: unchanged
        {1000, 2000, 974, 718, 359, 718},  // height-bound
        {4000, 3000, 974, 718, 957, 718},  // width first, then too high
        {2000, 1900, 974, 718, 756, 718},
        {300, 1000, 100, 500, 100, 333},
        {800, 1000, 974, 718, 574, 718},   // height-bound, 574.4
        {4, 2, 3, 100, 3, 2},              // 1.5 rounds up to even 2
        {4, 6, 3, 100, 3, 4},              // 4.5 rounds down to even 4
        {974, 718, 974, 718, 974, 718},
    };
    for (const SizeCase& c : cases) {
        EXPECT_EQ(FitSize(c.pw, c.ph, c.bw, c.bh), QSize(c.w, c.h))
            << c.pw << "x" << c.ph << " in " << c.bw << "x" << c.bh;
    }
}

TEST(FillSize, KeepsWidthOrHeightAndTakesTheAreaAspect)
{
    // A picture wider than high keeps its height and takes its width from the area: 600 * 1024 /
    // 768 = 800. Otherwise it keeps its width: 600 * 768 / 1024 = 450. The box gives only the
    // proportions, so small pictures are not enlarged to it.
    const SizeCase cases[] = {
        {1000, 600, 1024, 768, 800, 600},
        {600, 1000, 1024, 768, 600, 450},
        {1000, 990, 1024, 768, 1320, 990},  // wider than the picture itself
        {500, 500, 1024, 768, 500, 375},    // square keeps its width
        {2, 2, 4, 5, 2, 2},                 // 2.5 rounds to even 2
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(FillSize(c.pw, c.ph, c.bw, c.bh), QSize(c.w, c.h))
            << c.pw << "x" << c.ph << " on " << c.bw << "x" << c.bh;
}

// --- gradients -----------------------------------------------------------------------------

TEST(PaintGradient, VerticalBlackToWhiteRows)
{
    const ColorRef black = RGBColor(0, 0, 0);
    const ColorRef white = RGBColor(255, 255, 255);

    // With 255 rows the step is exactly 1, so row k has grey k. The last row is 254: the far
    // colour itself is not reached.
    QImage h255 = blank(3, 255);
    PaintGradient(black, white, 0, h255);
    for (int k : {0, 1, 100, 254})
        EXPECT_EQ(grey(h255, 1, k), k);

    QImage h256 = blank(3, 256);
    PaintGradient(black, white, 0, h256);
    EXPECT_EQ(grey(h256, 0, 255), 254);  // Round(255 * 255/256) = Round(254.0039)
    EXPECT_EQ(grey(h256, 0, 128), 128);  // 127.5 rounds to even 128

    QImage reversed = blank(3, 255);
    PaintGradient(black, white, 1, reversed);
    EXPECT_EQ(grey(reversed, 0, 0), 255);    // top row is the to colour
    EXPECT_EQ(grey(reversed, 0, 254), 1);    // from + (H - k) * step
}

TEST(PaintGradient, HorizontalColumnsAndChannelsSeparately)
{
    // The step is 255/256 per column, so at column 255 red is 255 - 254.004, rounded to 1, and
    // green is 254. Blue is the same at both ends and must stay 10.
    QImage image = blank(256, 2);
    PaintGradient(RGBColor(255, 0, 10), RGBColor(0, 255, 10), 2, image);
    EXPECT_EQ(image.pixel(0, 1), qRgb(255, 0, 10));
    EXPECT_EQ(image.pixel(255, 0), qRgb(1, 254, 10));

    // The image can be used again without clearing it, as the gradient paints every column.
    PaintGradient(RGBColor(255, 0, 10), RGBColor(0, 255, 10), 3, image);
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 255, 10));  // left column is the to colour
}

TEST(PaintGradient, OddSizesUseHalfWidthAndIntegerHalfHeight)
{
    const ColorRef black = RGBColor(0, 0, 0);
    const ColorRef white = RGBColor(255, 255, 255);

    // The width is halved as a fraction, so the middle column, step 50 of 50.5, stops at 252 and
    // does not reach white. The height below is halved as an integer, so there step 50 of 50 is
    // full white.
    QImage wide = blank(101, 4);
    PaintGradient(black, white, 4, wide);  // D = 50.5, steps 0..50
    EXPECT_EQ(grey(wide, 0, 0), 0);
    EXPECT_EQ(grey(wide, 100, 3), 0);
    EXPECT_EQ(grey(wide, 50, 2), 252);  // Round(50 * 5.0495...) = 252
    EXPECT_EQ(grey(wide, 49, 0), grey(wide, 51, 0));

    QImage tall = blank(4, 101);
    PaintGradient(black, white, 6, tall);  // D = 50, steps 0..50
    EXPECT_EQ(grey(tall, 0, 0), 0);
    EXPECT_EQ(grey(tall, 0, 50), 255);
    EXPECT_EQ(grey(tall, 0, 100), 0);

    QImage inverse = blank(4, 101);
    PaintGradient(black, white, 7, inverse);
    EXPECT_EQ(grey(inverse, 0, 0), 255);
    EXPECT_EQ(grey(inverse, 0, 50), 0);
}

TEST(PaintGradient, EllipseStylesPrefillTheCorners)
{
    // The ellipses do not reach the corners, so a corner shows the colour filled in beforehand.
    // That is the colour of the outermost step: to for style 10, from for style 11.
    const ColorRef from = RGBColor(200, 0, 0);
    const ColorRef to = RGBColor(0, 0, 200);
    QImage a = blank(61, 41);
    PaintGradient(from, to, 10, a);
    EXPECT_EQ(px(a, 0, 0), qRgb(0, 0, 200));
    EXPECT_EQ(px(a, 30, 20), qRgb(200, 0, 0));  // innermost step of style 10 is from
    QImage b = blank(61, 41);
    PaintGradient(from, to, 11, b);
    EXPECT_EQ(px(b, 60, 40), qRgb(200, 0, 0));
    EXPECT_EQ(px(b, 30, 20), qRgb(0, 0, 200));
}

TEST(PaintGradient, UnknownStylesDrawNothing)
{
    // Styles run from 0 to 11, so -1 and 12 are the nearest values outside at either end.
    for (int style : {-1, 12, 99}) {
        QImage image = blank(10, 10);
        PaintGradient(RGBColor(0, 0, 0), RGBColor(255, 255, 255), style, image);
        EXPECT_EQ(image, blank(10, 10)) << style;
    }
}

// One shape per step, drawn in order with QPainter's fills (and FillEllipse for ellipses):
// the plain form of the gradient that the fast painter must match pixel for pixel.
QRgb stepColor(ColorRef from, ColorRef to, double divisor, int k)
{
    int v[3];
    for (int c = 0; c < 3; ++c) {
        // A ColorRef holds red in its lowest byte, then green, then blue, so channel c is found 8
        // * c bits up.
        const int f = (from >> (8 * c)) & 0xFF;
        const int diff = static_cast<int>((to >> (8 * c)) & 0xFF) - f;
        // The step is cut to single precision before it is multiplied in double. Keeping it in
        // double could round some pixels differently from the painter under test. A divisor of 0,
        // as half of a height of 1 gives, leaves the from colour.
        const float step = divisor != 0 ? static_cast<float>(diff / divisor) : 0.0f;
        v[c] = std::clamp(f + static_cast<int>(std::nearbyint(k * static_cast<double>(step))), 0, 255);
    }
    return qRgb(v[0], v[1], v[2]);
}

QImage referenceGradient(ColorRef from, ColorRef to, int style, int W, int H)
{
    QImage image = blank(W, H);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Right and bottom are exclusive. Empty shapes are skipped: at width 40, step 20 would run
    // from 20 to 20.
    auto rect = [&](int l, int t, int r, int b, QRgb c) {
        if (r > l && b > t)
            painter.fillRect(QRect(l, t, r - l, b - t), QColor(c));
    };
    switch (style) {
    case 0: for (int k = 0; k < H; ++k) rect(0, k, W, k + 1, stepColor(from, to, H, k)); break;
    case 1: for (int k = H - 1; k >= 0; --k) rect(0, k, W, k + 1, stepColor(from, to, H, H - k)); break;
    case 2: for (int k = 0; k < W; ++k) rect(k, 0, k + 1, H, stepColor(from, to, W, k)); break;
    case 3: for (int k = W - 1; k >= 0; --k) rect(k, 0, k + 1, H, stepColor(from, to, W, W - k)); break;
    // Styles 4 to 7 paint ever narrower rectangles over each other, so the order matters: each
    // step leaves only its outer edges visible.
    case 4: for (int k = 0; k <= W / 2; ++k) rect(k, 0, W - k, H, stepColor(from, to, W / 2.0, k)); break;
    // The step count is halved as an integer but the divisor is not. At width 37 the edge is step
    // 18 of 18.5, so red from 10 to 250 gives 244 there, short of the to colour.
    case 5: for (int k = 0; k <= W / 2; ++k) rect(k, 0, W - k, H, stepColor(from, to, W / 2.0, W / 2 - k)); break;
    case 6: for (int k = 0; k <= H / 2; ++k) rect(0, k, W, H - k, stepColor(from, to, H / 2, k)); break;
    case 7: for (int k = 0; k <= H / 2; ++k) rect(0, k, W, H - k, stepColor(from, to, H / 2, H / 2 - k)); break;
    default: {
        // There is one step for each pixel of half the longer side; r is the shorter side over the
        // longer.
        const int n = H < W ? W / 2 : H / 2;
        const float r = H < W ? static_cast<float>(double(H) / W) : static_cast<float>(double(W) / H);
        // The painter must let go of the image before the code below writes to its pixels
        // directly.
        painter.end();
        if (style >= 10) {
            const ColorRef edge = style == 10 ? to : from;
            image.fill(qRgb(edge & 0xFF, (edge >> 8) & 0xFF, (edge >> 16) & 0xFF));
        }
        for (int k = 0; k <= n; ++k) {
            // The inset on the longer side grows by one pixel a step, and the other in proportion.
            // At 37x23, r is 0.62, so step 10 is inset 10 from left and right and 6 from top and
            // bottom.
            const int s = static_cast<int>(std::nearbyint(k * static_cast<double>(r)));
            const int a = W > H ? k : s;
            const int b = W > H ? s : k;
            // Styles 9 and 11 run from the from colour at the rim to the to colour in the centre;
            // 8 and 10 run the other way.
            const QRgb c = stepColor(from, to, n, (style == 9 || style == 11) ? k : n - k);
            if (style <= 9) {
                if (W - a > a && H - b > b)
                    for (int y = b; y < H - b; ++y)
                        for (int x = a; x < W - a; ++x)
                            image.setPixel(x, y, c);
            } else {
                FillEllipse(image, a, b, W - a, H - b,
                            RGBColor(qRed(c), qGreen(c), qBlue(c)));
            }
        }
        return image;
    }
    }
    return image;
}

TEST(PaintGradient, EveryStyleMatchesOneShapePerStep)
{
    // Landscape, portrait and square take different branches for the insets, and the 1x1 and very
    // thin sizes bring half sides of 0 or 1.
    const QSize sizes[] = {{37, 23}, {23, 37}, {40, 40}, {1, 1}, {2, 5}, {101, 3}, {64, 17}};
    // Red rises, green falls and blue moves by a single level, so both signs and a very small step
    // are covered.
    const ColorRef from = RGBColor(10, 200, 90);
    const ColorRef to = RGBColor(250, 5, 91);
    for (const QSize& size : sizes) {
        for (int style = 0; style <= 11; ++style) {
            QImage fast = blank(size.width(), size.height());
            PaintGradient(from, to, style, fast);
            const QImage slow = referenceGradient(from, to, style, size.width(), size.height());
            EXPECT_EQ(fast, slow) << "style " << style << " at " << size.width() << "x"
                                  << size.height();
        }
    }
}

TEST(FillEllipse, StaysInsideTheRectangleTouchesEverySideAndIsSymmetric)
{
    for (const QRect& r : {QRect(2, 3, 10, 6), QRect(0, 0, 7, 7), QRect(5, 1, 1, 9), QRect(1, 1, 31, 4)}) {
        QImage image = blank(40, 20, 0xFF000000u);
        // QRect's right() and bottom() are the last pixels inside, while FillEllipse takes
        // exclusive edges, hence the + 1.
        FillEllipse(image, r.left(), r.top(), r.right() + 1, r.bottom() + 1, RGBColor(255, 255, 255));
        // Grows to the bounding box of all changed pixels; a null rectangle united with another
        // gives the other.
        QRect painted;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (px(image, x, y) != 0xFF000000u)
                    painted |= QRect(x, y, 1, 1);
        EXPECT_EQ(painted, r);  // within and touching all four sides
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                // The mirror image within the rectangle: with columns 2 to 11, x = 2 pairs with 13
                // - 2 = 11.
                const int mx = r.left() + r.right() - x;
                const int my = r.top() + r.bottom() - y;
                EXPECT_EQ(px(image, x, y), px(image, mx, y));
                EXPECT_EQ(px(image, x, y), px(image, x, my));
            }
        EXPECT_NE(px(image, r.center().x(), r.center().y()), 0xFF000000u);
        // A shape one pixel wide has to paint its corners in order to touch the top and bottom, so
        // only larger ones must leave them free.
        if (r.width() > 2 && r.height() > 2) {
            EXPECT_EQ(px(image, r.left(), r.top()), 0xFF000000u);
        }
    }
}

// --- transparent composite ------------------------------------------------------------------

TEST(DrawTransparent, OnlyCornerColouredPixelsShowTheCanvas)
{
    // The key is not passed in: it is the colour of the picture's own pixel (0, 0). The result is
    // written into the picture, not the canvas.
    const QRgb key = 0xFF00FF00u;
    QImage picture = blank(4, 3, 0xFF0000FFu);
    picture.setPixel(0, 0, key);
    picture.setPixel(2, 1, key);
    picture.setPixel(1, 1, 0xFF00FE00u);  // close to the key is not the key
    QImage canvas(20, 20, QImage::Format_RGB32);
    // Each canvas pixel holds its own position in red and green, so the result shows where it was
    // read. Picture pixel (2, 1) drawn at (5, 6) must give canvas pixel (7, 7).
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            canvas.setPixel(x, y, qRgb(x, y, 7));
    const QImage before = canvas.copy();

    DrawTransparent(picture, canvas, 5, 6);
    EXPECT_EQ(px(picture, 0, 0), qRgb(5, 6, 7));
    EXPECT_EQ(px(picture, 2, 1), qRgb(7, 7, 7));
    EXPECT_EQ(px(picture, 1, 1), 0xFF00FE00u);
    EXPECT_EQ(px(picture, 3, 2), 0xFF0000FFu);
    EXPECT_EQ(canvas, before);  // only read
}

TEST(DrawTransparent, PixelsBeyondTheCanvasKeepTheirColour)
{
    const QRgb key = 0xFFFF00FFu;
    QImage picture = blank(6, 6, key);
    QImage canvas = blank(4, 4, 0xFF101010u);
    // Picture pixel (x, y) lies over canvas pixel (x + 2, y - 1), so the 4x4 canvas covers only
    // columns 0 and 1 and rows 1 to 4 of the picture.
    DrawTransparent(picture, canvas, 2, -1);
    EXPECT_EQ(px(picture, 0, 1), 0xFF101010u);  // canvas (2, 0)
    EXPECT_EQ(px(picture, 1, 4), 0xFF101010u);  // canvas (3, 3)
    EXPECT_EQ(px(picture, 2, 1), key);          // canvas x = 4: beyond
    EXPECT_EQ(px(picture, 0, 0), key);          // canvas y = -1: beyond
    EXPECT_EQ(px(picture, 0, 5), key);          // canvas y = 4: beyond
}

// --- ';' lists ------------------------------------------------------------------------------

TEST(PickFromList, AnswersOneOfTheTerminatedPieces)
{
    gf::RandomSource random(7);
    // Only a piece closed by ';' counts, so neither the empty text nor a bare "7" has one to pick,
    // and the answer is 0.
    EXPECT_EQ(PickFromList("", random), 0);
    EXPECT_EQ(PickFromList("7", random), 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(PickFromList("7;", random), 7);
    EXPECT_EQ(PickFromList("  -12;", random), -12);
    EXPECT_EQ(PickFromList("5;x", random), 5);  // text after the last ';' is dropped

    std::set<int> seen;
    // With 12 pieces, 200 draws miss one of them with a chance of less than one in a million if
    // the picks are even.
    for (int i = 0; i < 200; ++i)
        seen.insert(PickFromList(" 0; 1; 2; 3; 4; 5; 6; 7; 8; 9; 10; 11;", random));
    EXPECT_EQ(seen.size(), 12u);
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), 11);
}

TEST(PickFromList, BadPiecesRaiseTheConversionError)
{
    // Each text has a single closed piece, so the pick cannot avoid the bad one. Spaces before a
    // number are accepted, as above, but not after it, and 99999999999 is beyond a 32-bit int.
    for (const char* text : {";", "a;", "3 ;", "1x;", "99999999999;", "-;", "+;"}) {
        gf::RandomSource random(1);
        EXPECT_THROW(PickFromList(text, random), gf::ConvertError) << text;
    }
}

// --- tiling ---------------------------------------------------------------------------------

TEST(TileBitmap, RepeatsTheTileFromTheTopLeftCorner)
{
    // Each tile pixel holds its own position, so a shifted or mirrored tile cannot pass.
    QImage tile(100, 100, QImage::Format_RGB32);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            tile.setPixel(x, y, qRgb(x, y, 1));
    // The sizes are not whole multiples of the tile, so the last column or row of tiles is cut
    // off: 250 takes two tiles and a half.
    for (const QSize& size : {QSize(250, 100), QSize(130, 270)}) {
        QImage target = blank(size.width(), size.height());
        TileBitmap(target, tile);
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x)
                ASSERT_EQ(px(target, x, y), px(tile, x % 100, y % 100)) << x << "," << y;
    }
}

} // namespace

TEST(CopyPartInto, MatchesQImageCopyAndReusesTheTargetOfThatSize)
{
    QImage src(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x)
            src.setPixel(x, y, qRgb(x * 6, y * 8, 77));
    QImage dst;
    // The target is kept from one part to the next, so it has to change size each time. The third
    // part sticks out at the left and bottom, and the last lies wholly outside the source.
    for (const QRect part : {QRect(0, 0, 40, 30), QRect(5, 7, 20, 10), QRect(-3, 25, 12, 9), QRect(50, 50, 4, 4)}) {
        CopyPartInto(src, part, dst);
        EXPECT_EQ(dst, src.copy(part)) << part.x() << "," << part.y();  // beyond the source: 0
    }
    // The target is 4x4 from the last part, the size copied next, so its memory must stay.
    // constBits() is used because bits() could itself detach the image and move it.
    const uchar* memory = dst.constBits();
    src.fill(Qt::white);
    CopyPartInto(src, QRect(1, 1, 4, 4), dst);
    EXPECT_EQ(dst.constBits(), memory);
    // The source has turned white since, so this shows that the pixels were copied anew into the
    // old memory.
    EXPECT_EQ(dst.pixel(3, 3), 0xFFFFFFFFu);
}
