// Stretch in and shrink out: every tick's frame against the frame composed from the member's
// rectangles, in and out, at an offset and partly outside the show area.
#include "support/EffectKit.h"

#include "effects/ShowPictureVar.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <string>

using namespace effectkit;

namespace {

QRect R(int l, int t, int r, int b) { return exRect(l, t, r, b); }

struct Case {
    const char* what;
    int number;
    bool out;
    QSize size;
    int speed;
    std::vector<QRect> rects;   // the rectangle of each drawing tick; the next tick finishes
};

const std::vector<Case> cases = {
    {"top in: heights 0, 30, 60, 90", 126, false, {40, 100}, 30,
     {R(0, 0, 40, 0), R(0, 0, 40, 30), R(0, 0, 40, 60), R(0, 0, 40, 90)}},
    {"bottom in", 120, false, {40, 100}, 30,
     {R(0, 100, 40, 100), R(0, 70, 40, 100), R(0, 40, 40, 100), R(0, 10, 40, 100)}},
    {"left in", 124, false, {100, 40}, 30,
     {R(0, 0, 0, 40), R(0, 0, 30, 40), R(0, 0, 60, 40), R(0, 0, 90, 40)}},
    {"right in", 125, false, {100, 40}, 30,
     {R(100, 0, 100, 40), R(70, 0, 100, 40), R(40, 0, 100, 40), R(10, 0, 100, 40)}},
    {"centre in, wide", 123, false, {300, 200}, 50, {R(150, 100, 150, 100), R(75, 50, 225, 150)}},
    {"centre in, tall", 123, false, {200, 300}, 50, {R(100, 150, 100, 150), R(50, 75, 150, 225)}},
    {"top-left in, wide: ExtentY drives", 127, false, {400, 100}, 25,
     {R(0, 0, 0, 0), R(0, 0, 100, 25), R(0, 0, 200, 50), R(0, 0, 300, 75)}},
    {"top-right in", 128, false, {400, 100}, 25,
     {R(400, 0, 400, 0), R(300, 0, 400, 25), R(200, 0, 400, 50), R(100, 0, 400, 75)}},
    {"bottom-left in", 121, false, {400, 100}, 25,
     {R(0, 100, 0, 100), R(0, 75, 100, 100), R(0, 50, 200, 100), R(0, 25, 300, 100)}},
    {"bottom-right in, tall: ExtentX drives", 122, false, {100, 400}, 25,
     {R(100, 400, 100, 400), R(75, 300, 100, 400), R(50, 200, 100, 400), R(25, 100, 100, 400)}},
    {"top out", 126, true, {40, 100}, 30,
     {R(0, 0, 40, 100), R(0, 0, 40, 70), R(0, 0, 40, 40), R(0, 0, 40, 10)}},
    {"bottom out: rows 0, 30, 60, 90 to 100", 120, true, {40, 100}, 30,
     {R(0, 0, 40, 100), R(0, 30, 40, 100), R(0, 60, 40, 100), R(0, 90, 40, 100)}},
    {"left out", 124, true, {100, 40}, 30,
     {R(0, 0, 100, 40), R(0, 0, 70, 40), R(0, 0, 40, 40), R(0, 0, 10, 40)}},
    {"right out", 125, true, {100, 40}, 30,
     {R(0, 0, 100, 40), R(30, 0, 100, 40), R(60, 0, 100, 40), R(90, 0, 100, 40)}},
    {"centre out", 123, true, {300, 200}, 50, {R(0, 0, 300, 200), R(75, 50, 225, 150)}},
    {"top-left out", 127, true, {400, 100}, 25,
     {R(0, 0, 400, 100), R(0, 0, 300, 75), R(0, 0, 200, 50), R(0, 0, 100, 25)}},
    {"top-right out", 128, true, {400, 100}, 25,
     {R(0, 0, 400, 100), R(100, 0, 400, 75), R(200, 0, 400, 50), R(300, 0, 400, 25)}},
    {"bottom-left out, tall", 121, true, {100, 400}, 25,
     {R(0, 0, 100, 400), R(0, 100, 75, 400), R(0, 200, 50, 400), R(0, 300, 25, 400)}},
    {"bottom-right out", 122, true, {400, 100}, 25,
     {R(0, 0, 400, 100), R(100, 25, 400, 100), R(200, 50, 400, 100), R(300, 75, 400, 100)}},
};

// The frames the member must draw: an in tick stretches the picture into its rectangle on
// the screen; an out tick composes the background under the picture with the picture
// stretched into the rectangle in a bitmap of the picture's size, then draws that bitmap.
std::vector<QImage> expectedFrames(const Case& c, const EffectStageOptions& o)
{
    QImage screen = o.background.copy();
    if (c.out)
        QPainter(&screen).drawImage(o.at, o.picture);
    std::vector<QImage> frames;
    for (const QRect& g : c.rects) {
        if (c.out) {
            QImage t = o.background.copy(QRect(o.at, o.picture.size()));
            if (!g.isEmpty())
                QPainter(&t).drawImage(g, o.picture);
            QPainter(&screen).drawImage(o.at, t);
        } else if (!g.isEmpty()) {
            QPainter(&screen).drawImage(g.translated(o.at), o.picture);
        }
        frames.push_back(screen.copy());
    }
    frames.push_back(o.background.copy());
    if (!c.out)
        QPainter(&frames.back()).drawImage(o.at, o.picture);
    return frames;
}

class StretchShrink : public ::testing::TestWithParam<Case> {};

TEST_P(StretchShrink, DrawsTheMembersRectanglesTickByTick)
{
    const Case& c = GetParam();
    // Once inside a larger show area, once hanging over its top-left corner.
    for (const QPoint at : {QPoint(7, 5), QPoint(-13, -9)}) {
        const QSize area = c.size + QSize(20, 15);
        EffectStageOptions o = UniqueOptions(c.number, c.size, c.speed, area, at);
        o.background = EffectTestPattern(area);
        o.out = c.out;
        EffectStage stage(o);
        const auto ticks = RunEffect(stage, 100, true);
        const std::vector<QImage> expected = expectedFrames(c, o);
        ASSERT_EQ(ticks.size(), expected.size()) << c.what;
        for (size_t k = 0; k < ticks.size(); ++k) {
            EXPECT_EQ(ticks[k].finished, k + 1 == ticks.size()) << c.what << ", tick " << k + 1;
            EXPECT_TRUE(ticks[k].canvas == expected[k]) << c.what << " at " << at.x() << ", tick " << k + 1;
            EXPECT_TRUE(ticks[k].actual.isEmpty() || ticks[k].changed.contains(ticks[k].actual))
                << c.what << ", tick " << k + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Members, StretchShrink, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return "effect" + std::to_string(info.param.number) +
                                    (info.param.out ? "_out_case" : "_in_case") + std::to_string(info.index);
                         });

// The tick counts the member descriptions give at speed 10: the centre box reaches LimitPos
// 100 on the eleventh tick, and the corner out effect restores the background on its
// eleventh; the centre box at s = 10 is (135, 90, 165, 110).
TEST(StretchShrinkCounts, CentreAndCornerAtSpeedTen)
{
    EffectStage centre(UniqueOptions(123, {300, 200}, 10));
    const auto in = RunEffect(centre, 100, true);
    ASSERT_EQ(in.size(), 11u);
    QImage second(300, 200, QImage::Format_RGB32);
    second.fill(Qt::black);
    QPainter(&second).drawImage(R(135, 90, 165, 110), UniqueSource({300, 200}));
    EXPECT_TRUE(in[1].canvas == second);

    EffectStageOptions o = UniqueOptions(127, {400, 100}, 10);
    o.out = true;
    EffectStage corner(o);
    const auto out = RunEffect(corner, 100);
    ASSERT_EQ(out.size(), 11u);
    EXPECT_TRUE(out.back().map.empty());
}

} // namespace
