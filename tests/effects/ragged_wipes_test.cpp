// Ragged wipes: finishing ticks of every member, the exact rectangles of each kind of member
// against a model that draws the random reaches in the documented order, and the mends.
#include "support/EffectKit.h"

#include "effects/ShowPictureVar.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace effectkit;

namespace {

constexpr std::uint32_t Seed = 4242;

std::vector<Tick> run(int number, QSize size, int speed, QSize area = {}, QPoint at = {})
{
    EffectStage stage(UniqueOptions(number, size, speed, area, at));
    stage.Random.Seed(Seed);
    return RunEffect(stage, 5000);
}

// A 60 x 40 picture at speed 10: fronts run to the far edge + 50, so a wipe across 60 pixels
// draws 11 ticks and finishes on the 12th, one across 40 pixels finishes on the 10th; the
// centre boxes run from 0 to HalfWidth (31) + 50 or back to -50.
TEST(RaggedWipes, EveryMemberFinishesOnItsTickComplete)
{
    const int finish[20] = {10, 10, 10, 10, 12, 12, 12, 12, 12, 12,
                            12, 12, 12, 12, 12, 12, 10, 10, 10, 10};
    for (int n = 0; n < 20; ++n) {
        const auto ticks = run(n, {60, 40}, 10, {90, 70}, {11, 13});
        ASSERT_EQ(int(ticks.size()), finish[n]) << "effect " << n;
        EXPECT_TRUE(ticks.back().finished) << n;
        EXPECT_TRUE(ticks.back().map.complete()) << n;
        // At speeds up to 50 the straight, band and corner wipes are complete before their
        // finishing tick, which then draws nothing.
        const bool edgeOrCorner = n <= 1 || (n >= 4 && n <= 15) || n >= 18;
        if (edgeOrCorner) {
            EXPECT_TRUE(ticks.back().changed.isEmpty()) << n;
        }
        for (size_t k = 0; k < ticks.size(); ++k) {
            EXPECT_EQ(ticks[k].misplaced, 0) << n << " tick " << k + 1;
            EXPECT_EQ(ticks[k].outside, 0) << n << " tick " << k + 1;
            EXPECT_TRUE(ticks[k].actual.isEmpty() || ticks[k].changed.contains(ticks[k].actual))
                << n << " tick " << k + 1;
        }
    }
}

// The rectangles one tick copies, in picture coordinates, following the member's description
// with r drawn from the same generator in the same order.
using Model = std::function<QRegion(int pos, int w, int h)>;
gf::RandomSource replay;
int r() { return replay(50); }

QRegion straightRight(int pos, int, int h, int w)
{
    QRegion g;
    for (int y = 0; y < h; ++y)
        g |= exRect(0, y, pos + r(), y + 1);
    return g.intersected(QRect(0, 0, w, h));
}

struct ModelCase {
    int number;
    int start;       // StepPos at the start
    int delta;       // signed StepSize
    bool inverted;   // fill the picture minus the union (box in to centre)
    std::function<QRegion(int pos, int w, int h)> tick;
};

int nearest(double x) { return int(std::nearbyint(x)); }

std::vector<ModelCase> modelCases(int w, int h, int d)
{
    const float aspect = float(h) / float(w);
    const int hw = w / 2 + 1, hh = h / 2 + 1;
    auto centre = [=](int s, int b) {
        QRegion g;
        const int v = nearest(double(s) * double(aspect));
        for (int y = std::max(hh - v, 0); y < std::min(hh + v, h); y += b) {
            const int r1 = r(), r2 = r();
            g |= exRect(std::max(hw - s - r1, 0), y, std::min(hw + s + r2, w), std::min(y + b, h));
        }
        for (int x = std::max(hw - s, 0); x < std::min(hw + s, w); x += b) {
            const int r1 = r(), r2 = r();
            g |= exRect(x, std::max(hh - v - r1, 0), std::min(x + b, w), std::min(hh + v + r2, h));
        }
        return g;
    };
    return {
        {15, 0, d, false, [=](int p, int, int) { return straightRight(p, w, h, w); }},
        {19, h, -d, false, [=](int p, int, int) {
             QRegion g;
             for (int x = 0; x < w; ++x)
                 g |= exRect(x, p - r(), x + 1, h);
             return g;
         }},
        {12, w, -d, false, [=](int p, int, int) {
             QRegion g;
             for (int k = 0; k < (h + 5) / 5; ++k) {
                 const int rr = r();
                 const int t = std::min(5 * k, h);
                 g |= exRect(p - rr, t, w, std::min(t + 5, h));
             }
             return g;
         }},
        {0, 0, d, false, [=](int p, int, int) {
             QRegion g;
             for (int k = 0; k < (w + 5) / 5; ++k)
                 g |= exRect(5 * k, 0, 5 * k + 5, p + r());
             return g;
         }},
        {7, 0, d, false, [=](int p, int, int) {   // top-left, fine
             QRegion g;
             const int v = nearest(double(p) * double(aspect));
             for (int i = 0; i <= v / 5; ++i)
                 g |= exRect(0, 5 * i, p + r(), 5 * (i + 1));
             for (int j = 0; j <= p / 5; ++j)
                 g |= exRect(5 * j, 0, 5 * (j + 1), v + r());
             return g;
         }},
        {8, w, -d, false, [=](int p, int, int) {  // bottom-right, coarse
             QRegion g;
             const int e = w - p;
             const int v = nearest(double(e) * double(aspect));
             for (int i = 0; i <= v / 15; ++i)
                 g |= exRect(p - r(), h - 15 * (i + 1), w, h - 15 * i);
             for (int j = 0; j <= e / 15; ++j)
                 g |= exRect(p + 15 * j, h - v - r(), p + 15 * (j + 1), h);
             return g;
         }},
        {3, 0, d, false, [=](int p, int, int) { return centre(p, 5); }},
        {16, hw, -d, true, [=](int p, int, int) { return centre(p, 15); }},
    };
}

TEST(RaggedWipes, TicksCopyTheDescribedRaggedRectangles)
{
    const int w = 47, h = 31, d = 9;
    for (const ModelCase& m : modelCases(w, h, d)) {
        const auto ticks = run(m.number, {w, h}, d);
        // Replay the same draws through the model.
        replay.Seed(Seed);
        const QRegion picture(0, 0, w, h);
        QRegion shown;
        int pos = m.start;
        for (size_t k = 0; k + 1 < ticks.size(); ++k) {
            QRegion g = m.tick(pos, w, h).intersected(picture);
            shown |= m.inverted ? picture.subtracted(g) : g;
            EXPECT_EQ(ticks[k].map.differsFrom(shown), "") << "effect " << m.number << " tick " << k + 1;
            pos += m.delta;
        }
        EXPECT_TRUE(ticks.back().map.complete()) << m.number;
    }
}

TEST(RaggedWipes, BoxInToCentreFirstDrawsLittleThenTheWholePicture)
{
    const auto ticks = run(17, {60, 40}, 10);
    // The first box nearly covers the picture; the ticks with the box at or below 0 draw all.
    EXPECT_LT(std::count(ticks[0].map.shown.begin(), ticks[0].map.shown.end(), 1), 60 * 40 / 4);
    // StepPos runs 31, 21, 11, 1, -9: the fifth tick has an empty box.
    EXPECT_TRUE(ticks[4].map.complete());
}

// A speed above 50 lets the front jump past the end with the picture still torn; the
// finishing tick then draws the whole picture.
TEST(RaggedWipes, FastWipeEndsWithTheWholePicture)
{
    for (int n : {1, 13, 14, 2, 6, 9}) {
        const auto ticks = run(n, {60, 40}, 120);
        ASSERT_EQ(ticks.size(), 2u) << n;
        EXPECT_FALSE(ticks[0].map.complete()) << n;
        EXPECT_TRUE(ticks[1].finished) << n;
        EXPECT_TRUE(ticks[1].map.complete()) << n;
    }
}

TEST(RaggedWipes, ThinPictures)
{
    // A band member on a one-pixel-high picture draws one band; a tiny picture still runs its
    // front 50 pixels past the edge: ceil((30 + 50) / 10) drawing ticks and the finishing one.
    for (int n : {14, 15, 6, 9}) {
        const auto ticks = run(n, {30, 1}, 10);
        EXPECT_EQ(ticks.size(), 9u) << n;
        EXPECT_TRUE(ticks.back().map.complete()) << n;
    }
    const auto ticks = run(0, {1, 30}, 10);
    EXPECT_EQ(ticks.size(), 9u);
    EXPECT_TRUE(ticks.back().map.complete());
}

} // namespace

namespace {

// As out effects the same routines reveal the background the picture covers.
TEST(RaggedWipes, OutEffectsRestoreTheBackground)
{
    for (int n = 0; n < 20; ++n) {
        EffectStageOptions o = UniqueOptions(n, {37, 23}, 12, {60, 40}, {9, 4});
        o.background = QImage(60, 40, QImage::Format_RGB32);
        o.background.fill(0xFF336699);
        o.out = true;
        EffectStage stage(o);
        const auto ticks = RunEffect(stage, 1000);
        ASSERT_FALSE(ticks.empty());
        EXPECT_TRUE(ticks.back().finished) << n;
        EXPECT_EQ(stage.Images.pbShow, o.background) << n;
    }
}

} // namespace
