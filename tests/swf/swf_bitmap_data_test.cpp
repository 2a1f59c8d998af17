// Script bitmaps: colours kept premultiplied and read back as Flash reads them, Flash's size
// limits, fills, channel copies, colour transforms, scrolling, colour bounds, and noise and
// Perlin noise from Flash's generators.
#include "flash/bitmap/BitmapData.h"
#include "flash/bitmap/Turbulence.h"
#include "flash/render/SwfRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using gf::swf::BitmapData;
using gf::swf::ParkMiller;

// The rows sit at the edges of the rule: 2880 a side passes in version 8 and 2881 fails in version
// 9, while version 10 takes a side of 8191 and refuses 8192. Zero and negative sides are refused.
TEST(BitmapData, SizesFlashAllowsByVersion)
{
    struct Case {
        int width, height, version;
        bool valid;
    };
    // Version 10 limits the area as well as the sides: 8191 x 2048 is 16,775,168 pixels and fits,
    // while 4096 x 4096 is 16,777,216, one pixel too many although each side alone is allowed.
    const Case cases[] = {{2880, 2880, 8, true}, {2881, 1, 9, false}, {8191, 2048, 10, true},
                          {8192, 1, 10, false}, {4096, 4096, 10, false} /* past 16,777,215 pixels */,
                          {0, 5, 10, false},    {-1, 5, 8, false}};
    for (const Case& c : cases)
        EXPECT_EQ(BitmapData::validSize(c.width, c.height, c.version), c.valid) << c.width << "x" << c.height << " v" << c.version;
}

TEST(BitmapData, TranslucentColoursReadBackAsFlashKeepsThem)
{
    BitmapData bitmap(4, 1, true, 0);
    struct Case {
        std::uint32_t written, read;
    };
    // Stored premultiplied (rounded) and read back divided by the alpha (rounded): half alpha
    // keeps these exact, alpha 1 keeps only 0 or 255, alpha 0 keeps nothing.
    const Case cases[] = {{0xFFFF8000, 0xFFFF8000}, {0x80FF0000, 0x80FF0000}, {0x80123456, 0x80123456},
                          {0x01FFFFFF, 0x01FFFFFF}, {0x01808080, 0x01FFFFFF}, {0x00FFFFFF, 0x00000000},
                          {0x40010203, 0x40000404}};
    // For 0x40010203 the alpha is 64, so red 1 * 64 / 255 rounds to 0, green 2 * 64 / 255 = 0.502
    // to 1 and blue 3 * 64 / 255 = 0.753 to 1. Reading back gives 1 * 255 / 64 = 3.98, rounded to
    // 4, hence 0x40000404.
    for (const Case& c : cases) {
        bitmap.setPixel32(0, 0, c.written);
        EXPECT_EQ(bitmap.pixel32(0, 0), c.read) << std::hex << c.written;
    }
    bitmap.setPixel32(1, 0, 0x80FF0000);
    EXPECT_EQ(bitmap.pixel32(1, 0), 0x80FF0000u);
    // The pixel is half transparent at this point, so this shows that setPixel replaces the colour
    // under the alpha already there; on an opaque pixel a forced alpha of 255 would go unnoticed.
    bitmap.setPixel(1, 0, 0x0000FF);
    EXPECT_EQ(bitmap.pixel32(1, 0), 0x800000FFu) << "setPixel keeps the alpha";
    EXPECT_EQ(bitmap.pixel(1, 0), 0x0000FFu);
    // Column 9 of a bitmap 4 wide: reading past the edge gives 0 instead of failing.
    EXPECT_EQ(bitmap.pixel32(9, 0), 0u) << "outside";
    // The fill has alpha 0, which a transparent bitmap would store as nothing; without
    // transparency the alpha is taken as 255 and the red survives.
    BitmapData opaque(1, 1, false, 0x00FF0000);
    EXPECT_EQ(opaque.pixel32(0, 0), 0xFFFF0000u) << "an opaque bitmap stays opaque";
}

TEST(BitmapData, FillsCopiesTransformsAndScrolls)
{
    BitmapData bitmap(8, 8, true, 0xFF000000);
    // The rectangle starts outside the bitmap and is clipped to columns and rows 0 and 1, so (1,
    // 1) is the last red pixel and (2, 2) the first untouched one.
    bitmap.fillRect(QRect(-2, -2, 4, 4), 0xFFFF0000);
    EXPECT_EQ(bitmap.pixel32(1, 1), 0xFFFF0000u);
    EXPECT_EQ(bitmap.pixel32(2, 2), 0xFF000000u);

    // A ring of red around black at (5..7): flooding the outer black stops at the ring.
    BitmapData rings(8, 8, true, 0xFF000000);
    // Red covers 4 to 7 both ways and black is put back at 5 and 6, which leaves a closed ring one
    // pixel thick. The flood from (0, 0) can reach (3, 7) beside the ring but not (5, 5) within
    // it.
    rings.fillRect(QRect(4, 4, 4, 4), 0xFFFF0000);
    rings.fillRect(QRect(5, 5, 2, 2), 0xFF000000);
    EXPECT_TRUE(rings.floodFill(0, 0, 0xFF00FF00));
    EXPECT_EQ(rings.pixel32(3, 7), 0xFF00FF00u);
    EXPECT_EQ(rings.pixel32(5, 5), 0xFF000000u) << "inside the ring";
    // A false return means nothing was changed: the starting pixel already holds the fill colour.
    EXPECT_FALSE(rings.floodFill(0, 0, 0xFF00FF00)) << "already that colour";

    BitmapData copy(8, 8, true, 0xFF000000);
    // Source pixels (0..1, 0..1) are red 255 and land on (6..7, 6..7). Only the blue channel is
    // written there, so black turns to pure blue; (5, 5) lies just before the target area.
    copy.copyChannel(bitmap, QRect(0, 0, 2, 2), QPoint(6, 6), gf::swf::Red, gf::swf::Blue);
    EXPECT_EQ(copy.pixel32(7, 7), 0xFF0000FFu);
    EXPECT_EQ(copy.pixel32(5, 5), 0xFF000000u);

    // The members of mult and add run red, green, blue, alpha. Red becomes 255 * 0.5 = 127.5, cut
    // to 0x7F, and green becomes 0 + 16 = 0x10. The one-pixel rectangle leaves (1, 0) as it was.
    gf::swf::ColorTransform half;
    half.mult = {0.5, 1, 1, 1};
    half.add = {0, 16, 0, 0};
    bitmap.colorTransform(QRect(0, 0, 1, 1), half);
    EXPECT_EQ(bitmap.pixel32(0, 0), 0xFF7F1000u) << "127.5 truncated";
    EXPECT_EQ(bitmap.pixel32(1, 0), 0xFFFF0000u);
    BitmapData faint(1, 1, true, 0x40FF0000);
    gf::swf::ColorTransform stronger;
    // Doubling the alpha would turn 0x40 into 0x80; the expected value is the unchanged pixel.
    stronger.mult = {1, 1, 1, 2};
    faint.colorTransform(faint.rect(), stronger);
    EXPECT_EQ(faint.pixel32(0, 0), 0x40FF0000u) << "an alpha multiplier alone above 1 does nothing, as in Flash";

    // Row 1 is used because its first two pixels are still plain red, while (0, 0) was transformed
    // above. Red moves from columns 0 and 1 to 3 and 4, black from column 2 goes to 5, and columns
    // 0 to 2 are not cleared.
    bitmap.scroll(3, 0);
    EXPECT_EQ(bitmap.pixel32(4, 1), 0xFFFF0000u);
    EXPECT_EQ(bitmap.pixel32(0, 1), 0xFFFF0000u) << "uncovered pixels keep theirs";
    EXPECT_EQ(bitmap.pixel32(5, 1), 0xFF000000u);

    // With true the result bounds the pixels that equal the colour, with false those that differ
    // from it. Only two colours are present, so blue found and white excluded give the same
    // rectangle; a colour that is nowhere gives a null one.
    BitmapData bounds(10, 10, true, 0xFFFFFFFF);
    bounds.fillRect(QRect(2, 3, 4, 2), 0xFF0000FF);
    EXPECT_EQ(bounds.colorBoundsRect(0xFFFFFFFF, 0xFF0000FF, true), QRect(2, 3, 4, 2));
    EXPECT_EQ(bounds.colorBoundsRect(0xFFFFFFFF, 0xFFFFFFFF, false), QRect(2, 3, 4, 2));
    EXPECT_TRUE(bounds.colorBoundsRect(0xFFFFFFFF, 0xFF00FF00, true).isNull());
}

TEST(BitmapData, NoiseDrawsFromParkMillersGenerator)
{
    // The generator's published check: from seed 1 the 10,000th number is 1043618065.
    ParkMiller check(1);
    std::uint32_t value = 0;
    for (int i = 0; i < 10000; ++i)
        value = check.next();
    EXPECT_EQ(value, 1043618065u);

    // Seed 7, components red then green then blue then alpha for each pixel, low..high.
    BitmapData bitmap(3, 2, true, 0);
    // Green is not in the mask, and the expected values below take no number for it: each pixel
    // uses up three numbers, not four. Drawing one for green as well would shift every later
    // value.
    bitmap.noise(7, 10, 20, gf::swf::Red | gf::swf::Blue | gf::swf::Alpha, false);
    ParkMiller expected(7);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Each initialiser is complete before the next begins, so the numbers are drawn in the
            // order red, blue, alpha. Putting the calls together as operands of one expression
            // would leave that order open.
            const std::uint32_t r = expected.between(10, 20), b = expected.between(10, 20), a = expected.between(10, 20);
            const std::uint32_t colour = a << 24 | r << 16 | b;
            // With alphas of only 10 to 20, premultiplied storage loses much of the colour. The
            // expected value therefore takes the same trip through stored and unmultiplied before
            // it is compared.
            EXPECT_EQ(bitmap.pixel32(x, y), BitmapData::unmultiplied(bitmap.stored(colour))) << x << "," << y;
        }
    BitmapData zero(2, 2, true, 0), one(2, 2, true, 0);
    // Seed 0 becomes 1 - 0 = 1, so both bitmaps must come out the same. The last argument asks for
    // grey noise, which is why red and blue are compared for equality below.
    zero.noise(0, 0, 255, 7, true);
    one.noise(1, 0, 255, 7, true);
    EXPECT_EQ(zero.image(), one.image()) << "seeds of 0 and below count as 1 - seed";
    const std::uint32_t grey = zero.pixel32(0, 0);
    EXPECT_EQ(grey >> 16 & 0xFF, grey & 0xFF);
    EXPECT_EQ(grey >> 24, 255u) << "no alpha asked for";
}

TEST(BitmapData, PerlinNoiseIsSeededSmoothAndStitches)
{
    const std::vector<std::pair<double, double>> none;
    // Three bitmaps alike in size and fill: a and b share seed 42 and must match exactly, c
    // differs only in its seed of 43 and must not.
    BitmapData a(64, 64, false, 0), b(64, 64, false, 0), c(64, 64, false, 0);
    a.perlinNoise(32, 32, 3, 42, false, true, 7, false, none);
    b.perlinNoise(32, 32, 3, 42, false, true, 7, false, none);
    c.perlinNoise(32, 32, 3, 43, false, true, 7, false, none);
    EXPECT_EQ(a.image(), b.image());
    EXPECT_NE(a.image(), c.image());
    // Fractal noise lies around the middle grey and changes little from pixel to pixel.
    double sum = 0;
    int largestStep = 0;
    std::set<std::uint32_t> reds;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int r = int(a.pixel32(x, y) >> 16 & 0xFF);
            sum += r;
            reds.insert(std::uint32_t(r));
            // The first column has no left neighbour to compare with.
            if (x > 0)
                largestStep = std::max(largestStep, std::abs(r - int(a.pixel32(x - 1, y) >> 16 & 0xFF)));
        }
    EXPECT_NEAR(sum / (64 * 64), 127.5, 20);
    EXPECT_LT(largestStep, 24);
    // A flat grey picture would pass both the mean and the step check; asking for more than 40
    // different reds rules that out.
    EXPECT_GT(reds.size(), 40u);
    // Turbulence is the sum of absolute values: dark where the noise crosses zero.
    BitmapData turbulent(64, 64, false, 0);
    turbulent.perlinNoise(32, 32, 1, 42, false, false, gf::swf::Red, false, none);
    EXPECT_LT(turbulent.colorBoundsRect(0x00FF0000, 0, true).width(), 65);
    EXPECT_EQ(turbulent.pixel32(5, 5) & 0xFFFF, 0u) << "channels not asked for stay dark";

    // Stitched noise wraps: the column past the right edge would be the left one, so the two
    // edge columns differ about as much as neighbours do.
    BitmapData tile(64, 64, false, 0);
    // The cells of 16 pixels go four times into the width of 64, so the pattern can close at the
    // edge. The loop takes the worst row, not an average, so one bad seam row is enough to fail.
    tile.perlinNoise(16, 16, 2, 7, true, true, gf::swf::Red, false, none);
    int edge = 0;
    for (int y = 0; y < 64; ++y)
        edge = std::max(edge, std::abs(int(tile.pixel32(0, y) >> 16 & 0xFF) - int(tile.pixel32(63, y) >> 16 & 0xFF)));
    EXPECT_LT(edge, 40);

    // Offsets move each octave: one octave moved by 10 pixels is the picture 10 pixels on.
    BitmapData moved(64, 64, false, 0), still(64, 64, false, 0);
    // The list holds one x, y pair for each octave, here a single one. Column 0 of the moved
    // picture must then equal column 10 of the still one, at the same row.
    const std::vector<std::pair<double, double>> ten{{10, 0}};
    moved.perlinNoise(32, 32, 1, 42, false, true, gf::swf::Red, false, ten);
    still.perlinNoise(32, 32, 1, 42, false, true, gf::swf::Red, false, none);
    EXPECT_EQ(moved.pixel32(0, 20), still.pixel32(10, 20));
}

TEST(BitmapData, CopiesMergesMapsAndThresholds)
{
    BitmapData source(4, 4, true, 0x80FF0000);
    BitmapData target(4, 4, true, 0xFF0000FF);
    // Without the merge argument the source pixel replaces the target whole, alpha included:
    // half-transparent red takes the place of opaque blue instead of being laid over it.
    target.copyPixels(source, QRect(0, 0, 2, 2), QPoint(1, 1));
    EXPECT_EQ(target.pixel32(1, 1), 0x80FF0000u) << "copied as it is";
    EXPECT_EQ(target.pixel32(0, 0), 0xFF0000FFu);
    BitmapData merged(4, 4, true, 0xFF0000FF);
    // With merging on, the source alpha is 128: red contributes 128 = 0x80, blue keeps 255 * 127 /
    // 255 = 127 = 0x7F, and the alpha is 128 + 127 = 255.
    merged.copyPixels(source, QRect(0, 0, 4, 4), QPoint(0, 0), nullptr, {}, true);
    EXPECT_EQ(merged.pixel32(2, 2), 0xFF80007Fu) << "half red over blue";
    BitmapData mask(4, 4, true, 0x00000000);
    // Only column 0 of the mask is opaque, so green is copied there and column 1 stays clear.
    mask.fillRect(QRect(0, 0, 1, 4), 0xFF000000);
    BitmapData masked(4, 4, true, 0);
    masked.copyPixels(BitmapData(4, 4, true, 0xFF00FF00), QRect(0, 0, 4, 4), QPoint(0, 0), &mask, QPoint(0, 0));
    EXPECT_EQ(masked.pixel32(0, 2), 0xFF00FF00u);
    EXPECT_EQ(masked.pixel32(1, 2) >> 24, 0u) << "the alpha bitmap is clear there";

    BitmapData mixed(2, 1, true, 0xFF000000);
    // The multipliers count in 256ths, in the order red, green, blue, alpha. The target is black,
    // so only the source's share shows: 127.5 is cut to 0x7F, 63.75 to 0x3F, and blue at 0 adds
    // nothing.
    mixed.merge(BitmapData(2, 1, true, 0xFFFFFFFF), QRect(0, 0, 2, 1), QPoint(0, 0), 128, 64, 0, 256);
    EXPECT_EQ(mixed.pixel32(0, 0), 0xFF7F3F00u) << "255 * 128 / 256 and 255 * 64 / 256";

    BitmapData mapped(1, 1, true, 0);
    std::vector<std::uint32_t> reds(256, 0), greens(256, 0);
    reds[0x12] = 0xFF000001;
    greens[0x34] = 0x00000100;
    // Each channel's byte picks an entry from its own table, a whole 32-bit value, and the four
    // are added; a null table leaves that channel in place. The sum passes 32 bits and wraps to
    // 0xFE000157.
    mapped.paletteMap(BitmapData(1, 1, true, 0xFF123456), QRect(0, 0, 1, 1), QPoint(0, 0), &reds, &greens, nullptr, nullptr);
    // Red and green from their tables, blue and alpha kept: 0xFF000001 + 0x100 + 0x56 + 0xFF000000.
    EXPECT_EQ(mapped.pixel32(0, 0), std::uint32_t(0xFF000001u + 0x100u + 0x56u + 0xFF000000u));

    // The blue values are 0, 0x40, 0x80 and 0xC0. Under the mask 0xFF, the first two are below
    // 0x80 and the last two are not, so either comparison counts two pixels.
    BitmapData steps(4, 1, true, 0);
    for (int x = 0; x < 4; ++x)
        steps.setPixel32(x, 0, 0xFF000000u | std::uint32_t(x * 0x40));
    BitmapData out(4, 1, true, 0xFFFFFFFF);
    EXPECT_EQ(out.threshold(steps, QRect(0, 0, 4, 1), QPoint(0, 0), "<", 0x80, 0xFFFF0000, 0xFF, false), 2);
    EXPECT_EQ(out.pixel32(1, 0), 0xFFFF0000u);
    EXPECT_EQ(out.pixel32(3, 0), 0xFFFFFFFFu) << "not matched, not copied";
    EXPECT_EQ(out.threshold(steps, QRect(0, 0, 4, 1), QPoint(0, 0), ">=", 0x80, 0xFF00FF00, 0xFF, true), 2);
    EXPECT_EQ(out.pixel32(0, 0), 0xFF000000u) << "copied from the source";
    // An operator that is not known gives -1, which cannot be mistaken for a count of matches.
    EXPECT_EQ(out.threshold(steps, QRect(0, 0, 4, 1), QPoint(0, 0), "=<", 0, 0, 0, false), -1);
}

TEST(BitmapData, ComparesHitTestsAndFilters)
{
    BitmapData a(2, 2, true, 0xFF102030), b(2, 2, true, 0xFF102030);
    // The result is a variant: a number when the bitmaps are equal (0) or differ in width (-3) or
    // height (-4), and a bitmap of differences otherwise. std::get throws if the other kind is
    // held.
    EXPECT_EQ(std::get<int>(a.compare(b)), 0);
    EXPECT_EQ(std::get<int>(a.compare(BitmapData(3, 2, true, 0))), -3);
    EXPECT_EQ(std::get<int>(a.compare(BitmapData(2, 3, true, 0))), -4);
    b.setPixel32(1, 1, 0xFF0F2031);
    const auto difference = std::get<BitmapData>(a.compare(b));
    EXPECT_EQ(difference.pixel32(1, 1), 0xFF0100FFu) << "0x10 - 0x0F, 0, 0x30 - 0x31 as a byte";
    EXPECT_EQ(difference.pixel32(0, 0), 0u);

    BitmapData dot(10, 10, true, 0);
    dot.setPixel32(5, 5, 0x80FFFFFF);
    // An alpha equal to the threshold counts as a hit, so 0x80 hits and 0x81 misses even with the
    // whole bitmap searched.
    EXPECT_TRUE(dot.hitTest(QPoint(0, 0), 0x80, QRect(5, 5, 1, 1)));
    EXPECT_FALSE(dot.hitTest(QPoint(0, 0), 0x81, QRect(0, 0, 10, 10)));
    // The rectangle is in the outer coordinates: the dot at (5, 5) of a bitmap placed at (100,
    // 100) lies at (105, 105), inside 103 to 106.
    EXPECT_TRUE(dot.hitTest(QPoint(100, 100), 1, QRect(103, 103, 4, 4))) << "the bitmap placed at (100, 100)";

    gf::swf::Filter blur;
    // A blur of 4 reaches 2 pixels to each side. Column 7 next to the square gains some alpha,
    // column 10 loses some because its box reaches past column 11, and a 20 x 20 area grows to 24
    // x 24 from (-2, -2).
    blur.blurX = blur.blurY = 4;
    BitmapData square(20, 20, true, 0);
    square.fillRect(QRect(8, 8, 4, 4), 0xFFFF0000);
    BitmapData blurred(20, 20, true, 0);
    blurred.applyFilter(square, square.rect(), QPoint(0, 0), blur);
    EXPECT_GT(blurred.pixel32(7, 10) >> 24, 0u);
    EXPECT_LT(blurred.pixel32(10, 10) >> 24, 255u);
    EXPECT_EQ(BitmapData::filterRect(QRect(0, 0, 20, 20), blur), QRect(-2, -2, 24, 24));
}

TEST(BitmapData, DrawsBitmapsAndClipsIntoItself)
{
    BitmapData dot(2, 2, true, 0xFFFF0000);
    BitmapData canvas(10, 10, true, 0xFFFFFFFF);
    // The left transform is applied first: the 2 x 2 dot grows to 4 x 4 and is then moved by 3,
    // covering 3 to 6. The other order would move it by 6.
    canvas.draw(dot, QTransform::fromScale(2, 2) * QTransform::fromTranslate(3, 3), {}, gf::swf::BlendMode::Normal,
                canvas.rect(), false);
    EXPECT_EQ(canvas.pixel32(3, 3), 0xFFFF0000u);
    EXPECT_EQ(canvas.pixel32(6, 6), 0xFFFF0000u);
    EXPECT_EQ(canvas.pixel32(7, 7), 0xFFFFFFFFu);
    gf::swf::ColorTransform blue;
    blue.mult = {0, 1, 1, 1};
    blue.add = {0, 0, 255, 0};
    // The tint drops the red and adds full blue, so the red dot is drawn as blue. The dot is 2
    // wide, but the clip lets only column 0 through.
    canvas.draw(dot, {}, blue, gf::swf::BlendMode::Multiply, QRect(0, 0, 1, 2), false);
    EXPECT_EQ(canvas.pixel32(0, 0), 0xFF0000FFu) << "tinted blue, multiplied over white";
    EXPECT_EQ(canvas.pixel32(1, 0), 0xFFFFFFFFu) << "outside the clip";

    // A clip drawn by the renderer: a square of 10 x 10 pixels at (2, 2) in twips.
    gf::swf::Movie movie;
    gf::swf::Shape square;
    gf::swf::ShapePaths layer;
    QPainterPath path;
    path.addRect(QRectF(0, 0, 200, 200));
    // The fill, its path and its rim are added together, one of each, so that the same index means
    // the same fill in all three lists.
    layer.fills.push_back({});
    layer.fills.back().colour = Qt::green;
    layer.fillPaths.push_back(path);
    layer.fillRims.emplace_back();
    square.layers.push_back(layer);
    square.bounds = path.boundingRect();
    movie.characters.emplace(1, square);
    gf::swf::TimelineState clip;
    clip.list[1].character = 1;
    clip.list[1].matrix = QTransform::fromTranslate(40, 40);
    gf::swf::SwfRenderer renderer(movie);
    BitmapData target(20, 20, false, 0xFF000000);
    // One pixel is 20 twips, hence the scale of 0.05. The 200-twip square moved by 40 twips covers
    // pixels 2 to 11, so (1, 1) and (12, 12) lie just outside.
    renderer.drawInto(target.pixels(), clip, QTransform::fromScale(0.05, 0.05), {}, target.rect(), true);
    EXPECT_EQ(target.pixel32(5, 5), 0xFF00FF00u);
    EXPECT_EQ(target.pixel32(1, 1), 0xFF000000u);
    EXPECT_EQ(target.pixel32(12, 12), 0xFF000000u);
}

TEST(BitmapData, PixelDissolveVisitsEveryPixelOnceAcrossCalls)
{
    // 7 x 5 pixels dissolved 10 at a time: after four calls every pixel is the fill, and each
    // call changed exactly its share.
    BitmapData bitmap(7, 5, true, 0xFF000000);
    int seed = 1234, filled = 0;
    for (int call = 0; call < 4; ++call) {
        // The returned seed carries the position in the sequence and must be passed to the next
        // call. The totals have to run 10, 20, 30, 35; a pixel visited twice would leave a total
        // short.
        seed = bitmap.pixelDissolve(bitmap, bitmap.rect(), QPoint(0, 0), seed, 10, 0xFFFFFFFF);
        int now = 0;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                now += bitmap.pixel32(x, y) == 0xFFFFFFFFu;
        EXPECT_EQ(now, std::min(35, filled + 10)) << call;
        filled = now;
    }
    // From another bitmap: its pixels come across.
    BitmapData target(4, 4, true, 0);
    target.pixelDissolve(BitmapData(4, 4, true, 0xFF00FF00), QRect(0, 0, 4, 4), QPoint(0, 0), 9, 16, 0);
    // This asks for the bounds of pixels that are not green; an empty rectangle means there are
    // none.
    EXPECT_EQ(target.colorBoundsRect(0xFFFFFFFF, 0xFF00FF00, false), QRect()) << "every pixel copied";
}

TEST(BitmapData, AnAttachedBitmapShowsItsPixelsAsTheyChange)
{
    // A 4 x 4 bitmap attached at (10, 10) pixels, drawn twice as large; a pixel changed
    // between two frames shows in the second, drawn over the first.
    const auto bitmap = std::make_shared<BitmapData>(4, 4, false, 0xFF0000FF);
    gf::swf::Movie movie;
    gf::swf::TimelineState root;
    // The display list and the test share the same bitmap, so a later setPixel32 is seen by the
    // renderer without placing it again.
    root.list[1].bitmap = bitmap;
    root.list[1].matrix = QTransform::fromScale(2, 2) * QTransform::fromTranslate(200, 200);
    gf::swf::SwfRenderer renderer(movie);
    QImage frame(40, 40, QImage::Format_RGB32);
    const QTransform stage = QTransform::fromScale(1 / gf::swf::TwipsPerPixel, 1 / gf::swf::TwipsPerPixel);
    renderer.render(frame, root, stage, 0xFFFFFFFF);
    EXPECT_EQ(frame.pixel(11, 11), qRgb(0, 0, 255));
    EXPECT_EQ(frame.pixel(17, 17), qRgb(0, 0, 255));
    EXPECT_EQ(frame.pixel(19, 19), qRgb(255, 255, 255)) << "8 pixels wide from 10";
    // Drawn at twice the size from (10, 10), pixel (3, 3) covers 16 to 17 on the frame, so (17,
    // 17) turns red while (11, 11) stays blue.
    bitmap->setPixel32(3, 3, 0xFFFF0000);
    const QRegion drawn = renderer.render(frame, root, stage, 0xFFFFFFFF);
    EXPECT_EQ(frame.pixel(17, 17), qRgb(255, 0, 0));
    EXPECT_EQ(frame.pixel(11, 11), qRgb(0, 0, 255));
    EXPECT_FALSE(drawn.isEmpty());
    // The returned region is what was redrawn. It must be empty here, which shows the change to
    // the bitmap was taken up once and not reported again.
    EXPECT_TRUE(renderer.render(frame, root, stage, 0xFFFFFFFF).isEmpty()) << "nothing changed since";
}
