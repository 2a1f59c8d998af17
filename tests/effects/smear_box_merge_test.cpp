// Smear wipes, box in to centre and line merges: frames against the member descriptions
// composed step by step in a temporary bitmap, and the reveal maps of the closing box.
#include "support/EffectKit.h"

#include "effects/ShowPictureVar.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace effectkit;

namespace {

QRect R(int l, int t, int r, int b) { return exRect(l, t, r, b); }

// What one drawing tick of a smear wipe does: the band scaled into the temporary bitmap, the
// band copied in place, and the bitmap stretched over the part not yet revealed.
struct SmearTick {
    QRect smeared;
    QRect inPlace;
    QRect over;
};

struct SmearCase {
    const char* what;
    int number;
    QSize size;
    int speed;
    std::vector<SmearTick> ticks;   // the next tick copies the whole picture and finishes
};

const std::vector<SmearCase> smearCases = {
    {"down: smeared bands 0-30, 30-60, 60-90, 90-100", 95, {50, 100}, 30,
     {{R(0, 0, 50, 30), R(0, 0, 50, 0), R(0, 0, 50, 100)},
      {R(0, 30, 50, 60), R(0, 0, 50, 30), R(0, 30, 50, 100)},
      {R(0, 60, 50, 90), R(0, 30, 50, 60), R(0, 60, 50, 100)},
      {R(0, 90, 50, 100), R(0, 60, 50, 90), R(0, 90, 50, 100)}}},
    {"up: in place 100-100, 70-100, 40-70, 10-40; first tick smears the bottom band", 98, {50, 100}, 30,
     {{R(0, 70, 50, 100), R(0, 100, 50, 100), R(0, 0, 50, 100)},
      {R(0, 70, 50, 100), R(0, 70, 50, 100), R(0, 0, 50, 70)},
      {R(0, 40, 50, 70), R(0, 40, 50, 70), R(0, 0, 50, 40)},
      {R(0, 10, 50, 40), R(0, 10, 50, 40), R(0, 0, 50, 10)}}},
    {"right", 97, {100, 50}, 30,
     {{R(0, 0, 30, 50), R(0, 0, 0, 50), R(0, 0, 100, 50)},
      {R(30, 0, 60, 50), R(0, 0, 30, 50), R(30, 0, 100, 50)},
      {R(60, 0, 90, 50), R(30, 0, 60, 50), R(60, 0, 100, 50)},
      {R(90, 0, 100, 50), R(60, 0, 90, 50), R(90, 0, 100, 50)}}},
    {"left: first tick smears the right-hand band", 96, {100, 50}, 30,
     {{R(70, 0, 100, 50), R(100, 0, 100, 50), R(0, 0, 100, 50)},
      {R(70, 0, 100, 50), R(70, 0, 100, 50), R(0, 0, 70, 50)},
      {R(40, 0, 70, 50), R(40, 0, 70, 50), R(0, 0, 40, 50)},
      {R(10, 0, 40, 50), R(10, 0, 40, 50), R(0, 0, 10, 50)}}},
    {"up, speed over the height: the first band is the whole picture", 98, {30, 20}, 25,
     {{R(0, 0, 30, 20), R(0, 20, 30, 20), R(0, 0, 30, 20)}}},
};

class SmearWipes : public ::testing::TestWithParam<SmearCase> {};

TEST_P(SmearWipes, DrawTheDescribedBands)
{
    const SmearCase& c = GetParam();
    const bool rows = c.number == 95 || c.number == 98;
    for (const QPoint at : {QPoint(6, 4), QPoint(-11, -7)}) {
        const QSize area = c.size + QSize(20, 15);
        EffectStageOptions o = UniqueOptions(c.number, c.size, c.speed, area, at);
        o.background = EffectTestPattern(area);
        EffectStage stage(o);
        const auto ticks = RunEffect(stage, 100, true);
        ASSERT_EQ(ticks.size(), c.ticks.size() + 1) << c.what;

        QImage screen = o.background.copy();
        for (size_t k = 0; k < ticks.size(); ++k) {
            if (k < c.ticks.size()) {
                const SmearTick& t = c.ticks[k];
                // StepSize thick, but never thicker than the picture.
                const int thickness = std::min(c.speed, rows ? c.size.height() : c.size.width());
                QImage band = rows ? QImage(c.size.width(), thickness, QImage::Format_RGB32)
                                   : QImage(thickness, c.size.height(), QImage::Format_RGB32);
                QPainter(&band).drawImage(band.rect(), o.picture, t.smeared);
                QPainter p(&screen);
                p.drawImage(t.inPlace.translated(at), o.picture, t.inPlace);
                p.drawImage(t.over.translated(at), band);
            } else {
                QPainter(&screen).drawImage(at, o.picture);
            }
            EXPECT_EQ(ticks[k].finished, k == c.ticks.size()) << c.what << ", tick " << k + 1;
            EXPECT_TRUE(ticks[k].canvas == screen) << c.what << " at " << at.x() << ", tick " << k + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Members, SmearWipes, ::testing::ValuesIn(smearCases),
                         [](const ::testing::TestParamInfo<SmearCase>& info) {
                             return "effect" + std::to_string(info.param.number) + "_case" +
                                    std::to_string(info.index);
                         });

// A speed far beyond the picture smears the whole picture over itself on the first tick
// (the band bitmap stays the picture's size) and finishes on the second.
TEST(SmearWipes, HugeSpeedShowsThePictureAtOnce)
{
    for (int n : {95, 96, 97, 98}) {
        EffectStage stage(UniqueOptions(n, {40, 30}, 1 << 24, {50, 40}, {3, 4}));
        const auto ticks = RunEffect(stage, 10);
        ASSERT_EQ(ticks.size(), 2u) << n;
        EXPECT_TRUE(ticks[0].map.complete()) << n;
    }
}

// The box starts as large as the shorter side allows and shrinks into the centre; inside it
// the back shows. 300 x 200: LimitPos 100, the box at s = 50 is (75, 50, 225, 150).
TEST(BoxInToCentre, ShrinksOverTheBack)
{
    struct Case {
        QSize size;
        QRect halfway;
    };
    for (const Case& c : {Case{{300, 200}, R(75, 50, 225, 150)}, Case{{200, 300}, R(50, 75, 150, 225)}}) {
        EffectStage stage(UniqueOptions(23, c.size, 50, c.size + QSize(10, 10), {4, 6}));
        const auto ticks = RunEffect(stage, 100);
        ASSERT_EQ(ticks.size(), 3u);
        EXPECT_TRUE(ticks[0].map.empty());
        EXPECT_EQ(ticks[1].map.differsFrom(QRegion(QRect(QPoint(), c.size)).subtracted(c.halfway)), "");
        EXPECT_TRUE(ticks[2].changed.size() == c.halfway.size()) << "only the ring is redrawn";
        EXPECT_TRUE(ticks[2].map.complete());
        for (const Tick& t : ticks)
            EXPECT_EQ(t.misplaced, 0);
    }
}

// As an out effect the back is the screen with the picture on it: the picture shrinks into
// the centre over the background.
TEST(BoxInToCentre, OutShrinksThePictureIntoTheCentre)
{
    EffectStageOptions o = UniqueOptions(23, {300, 200}, 50, {320, 230}, {9, 11});
    o.background = QImage(320, 230, QImage::Format_RGB32);
    o.background.fill(0xFFC08040);   // a red no pixel of the picture has
    o.out = true;
    EffectStage stage(o);
    const auto ticks = RunEffect(stage, 100, true);
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_EQ(Reveal(ticks[0].canvas, o.picture, o.at).differsFrom(R(0, 0, 300, 200)), "");
    EXPECT_EQ(Reveal(ticks[1].canvas, o.picture, o.at).differsFrom(R(75, 50, 225, 150)), "");
    EXPECT_EQ(stage.Images.pbShow, o.background);
}

// The merge as described: a bitmap of the back under the picture, then for g = 0..s the
// picture's line m + 2g onto line 2g and line 2g + 1 onto line m + 2g + 1, lines past the
// picture copying nothing.
QImage mergedFrame(const QImage& back, const QImage& picture, QPoint at, bool rows, int s)
{
    const int length = rows ? picture.height() : picture.width();
    const int m = 2 * (length / 2 + 1) - 2 * s;
    QImage t = back.copy(QRect(at, picture.size()));
    auto line = [&](int i) {
        return rows ? QRect(0, i, picture.width(), 1) : QRect(i, 0, 1, picture.height());
    };
    QPainter p(&t);
    for (int g = 0; g <= s; ++g) {
        const int h = 2 * g;
        if (m + h < length)
            p.drawImage(line(h), picture, line(m + h));
        if (h + 1 < length)
            p.drawImage(line(m + h + 1), picture, line(h + 1));
    }
    p.end();
    QImage screen = back.copy();
    QPainter(&screen).drawImage(at, t);
    return screen;
}

TEST(LineMerges, EvenAndOddLinesSlideIntoPlace)
{
    struct Case {
        int number;
        QSize size;
        int drawingTicks;   // MidLine + 1
    };
    const Case cases[] = {{117, {7, 10}, 7}, {117, {8, 11}, 7}, {116, {10, 7}, 7}, {116, {13, 5}, 8}, {116, {24, 3}, 14}};
    for (const Case& c : cases) {
        for (const QPoint at : {QPoint(5, 3), QPoint(-4, -2), QPoint(-3, 1)}) {
            const QSize area = c.size + QSize(12, 9);
            EffectStageOptions o = UniqueOptions(c.number, c.size, 40, area, at);
            o.background = EffectTestPattern(area);
            EffectStage stage(o);
            const auto ticks = RunEffect(stage, 100, true);
            ASSERT_EQ(int(ticks.size()), c.drawingTicks + 1) << c.number;
            for (int s = 0; s < c.drawingTicks; ++s) {
                const Tick& t = ticks[size_t(s)];
                EXPECT_TRUE(t.canvas == mergedFrame(o.background, o.picture, at, c.number == 117, s))
                    << c.number << " " << c.size.width() << "x" << c.size.height() << ", s = " << s;
                EXPECT_TRUE(t.actual.isEmpty() || t.changed.contains(t.actual)) << c.number << ", s = " << s;
            }
            // The tick with s = MidLine shows the finished picture; the next only finishes.
            if (at.x() >= 0) {
                EXPECT_TRUE(ticks[size_t(c.drawingTicks - 1)].map.complete()) << c.number;
            }
            EXPECT_TRUE(ticks.back().finished);
            EXPECT_TRUE(ticks.back().changed.isEmpty());
        }
    }
}

} // namespace
