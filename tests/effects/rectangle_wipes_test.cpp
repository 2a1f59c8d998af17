// Rectangle wipes: reveal maps after chosen ticks and the finishing tick, for every member.
#include "support/EffectKit.h"

#include "effects/ShowPictureVar.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <string>

using namespace effectkit;

namespace {

// The rectangles are cumulative, not what the one tick added. An empty list means that nothing may
// be visible yet, as on the first tick of a corner wipe.
struct Checkpoint {
    int tick;                       // 1-based
    std::vector<QRect> revealed;    // union of everything shown after that tick
};

struct Case {
    const char* what;
    int number;
    QSize size;
    int speed;
    // Counts the finishing tick, even if the picture is already whole by then: 100 rows at speed
    // 25 are covered after tick 4, yet the wipe ends on tick 5. At speed 30, tick 3 reaches row 90
    // and the clamped tick 4 is also the last.
    int finishTick;
    std::vector<Checkpoint> checks;
};

QRect R(int l, int t, int r, int b) { return exRect(l, t, r, b); }

// Some expectations worked out: the middle column of a 100 wide picture is 100 / 2 + 1 = 51, so
// the first tick at speed 10 shows 41 to 61. Corners and the centre box advance the shorter side
// by the speed and scale the longer one: 400 x 100 gains 10 rows and 40 columns a tick, starting
// from nothing. For 25 interleaved rows, two strips of 12 leave row 24 to the last tick, and the
// second strip runs one step behind the first.
const std::vector<Case> cases = {
    {"wipe down, band ends on the edge", 104, {40, 100}, 25, 5,
     {{1, {R(0, 0, 40, 25)}}, {4, {R(0, 0, 40, 100)}}}},
    {"wipe down, clamped last band", 104, {40, 100}, 30, 4,
     {{3, {R(0, 0, 40, 90)}}, {4, {R(0, 0, 40, 100)}}}},
    {"wipe up", 111, {40, 100}, 30, 4,
     {{1, {R(0, 70, 40, 100)}}, {3, {R(0, 10, 40, 100)}}, {4, {R(0, 0, 40, 100)}}}},
    {"wipe right", 106, {100, 40}, 30, 4, {{1, {R(0, 0, 30, 40)}}, {3, {R(0, 0, 90, 40)}}}},
    {"wipe left", 105, {100, 40}, 30, 4, {{1, {R(70, 0, 100, 40)}}, {3, {R(10, 0, 100, 40)}}}},
    {"speed beyond the picture", 104, {40, 100}, 500, 1, {{1, {R(0, 0, 40, 100)}}}},
    {"speed beyond the picture, up", 111, {40, 100}, 500, 1, {{1, {R(0, 0, 40, 100)}}}},
    {"wipe in from left and right", 108, {9, 4}, 2, 4,
     {{1, {R(0, 0, 2, 4), R(7, 0, 9, 4)}}, {2, {R(0, 0, 4, 4), R(5, 0, 9, 4)}}, {3, {R(0, 0, 9, 4)}}}},
    {"wipe in from top and bottom", 107, {4, 9}, 2, 4,
     {{1, {R(0, 0, 4, 2), R(0, 7, 4, 9)}}, {2, {R(0, 0, 4, 4), R(0, 5, 4, 9)}}}},
    {"wipe out from the middle column", 110, {100, 20}, 10, 6,
     {{1, {R(41, 0, 61, 20)}}, {5, {R(1, 0, 100, 20)}}, {6, {R(0, 0, 100, 20)}}}},
    {"wipe out from the middle row", 109, {20, 100}, 10, 6,
     {{1, {R(0, 41, 20, 61)}}, {5, {R(0, 1, 20, 100)}}}},
    {"corner from top-left, wide", 114, {400, 100}, 10, 11,
     {{1, {}}, {2, {R(0, 0, 40, 10)}}, {10, {R(0, 0, 360, 90)}}, {11, {R(0, 0, 400, 100)}}}},
    {"corner from top-right, wide", 115, {400, 100}, 10, 11, {{10, {R(40, 0, 400, 90)}}}},
    {"corner from bottom-left, wide", 112, {400, 100}, 10, 11, {{10, {R(0, 10, 360, 100)}}}},
    {"corner from bottom-right, wide", 113, {400, 100}, 10, 11, {{10, {R(40, 10, 400, 100)}}}},
    {"corner on a square drives both extents alike", 114, {50, 50}, 10, 6, {{3, {R(0, 0, 20, 20)}}}},
    {"corner from top-left, tall", 114, {100, 400}, 10, 11, {{2, {R(0, 0, 10, 40)}}}},
    {"box out from centre, wide", 22, {300, 200}, 10, 11,
     {{1, {}}, {2, {R(135, 90, 165, 110)}}, {11, {R(0, 0, 300, 200)}}}},
    {"box out from centre, tall", 22, {200, 300}, 10, 11, {{2, {R(90, 135, 110, 165)}}}},
    {"interleaved rows, last row only at the end", 118, {30, 25}, 10, 6,
     {{2, {R(0, 0, 20, 12), R(20, 12, 30, 24)}}, {5, {R(0, 0, 30, 24)}}, {6, {R(0, 0, 30, 25)}}}},
    {"interleaved columns", 119, {25, 30}, 10, 5,
     {{1, {R(0, 0, 12, 10), R(12, 20, 24, 30)}}, {4, {R(0, 0, 24, 30)}}, {5, {R(0, 0, 25, 30)}}}},
    {"interleaved rows, picture under 10 rows uses one strip", 118, {20, 5}, 10, 5,
     {{1, {R(0, 0, 10, 5)}}, {2, {R(0, 0, 20, 5)}}}},
    {"interleaved columns, picture under 10 columns uses one strip", 119, {5, 20}, 10, 4,
     {{1, {R(0, 0, 5, 10)}}, {2, {R(0, 0, 5, 20)}}}},
    {"one-pixel picture", 22, {1, 1}, 10, 1, {{1, {R(0, 0, 1, 1)}}}},
    {"one-pixel corner", 113, {1, 1}, 10, 2, {{2, {R(0, 0, 1, 1)}}}},
};

class RectangleWipes : public ::testing::TestWithParam<Case> {};

TEST_P(RectangleWipes, RevealsTheDescribedRectangles)
{
    const Case& c = GetParam();
    // The picture sits off the origin of a larger show area, so clipping and offsets show.
    const QPoint at(7, 5);
    EffectStage stage(UniqueOptions(c.number, c.size, c.speed, c.size + QSize(20, 15), at));
    const auto ticks = RunEffect(stage, 1000);
    // Has to stop the test on a mismatch: the checkpoints below index by tick number, and a
    // shorter run would be read out of range.
    ASSERT_EQ(int(ticks.size()), c.finishTick) << c.what;
    EXPECT_TRUE(ticks.back().finished);
    EXPECT_TRUE(ticks.back().map.complete()) << c.what;
    for (const Checkpoint& check : c.checks) {
        QRegion expected;
        for (const QRect& r : check.revealed)
            expected |= r;
        EXPECT_EQ(ticks[size_t(check.tick - 1)].map.differsFrom(expected), "")
            << c.what << ", tick " << check.tick;
    }
    // These conditions hold for every tick, so faults between the checkpoints are caught too.
    for (size_t k = 0; k < ticks.size(); ++k) {
        const Tick& t = ticks[k];
        EXPECT_EQ(t.misplaced, 0) << c.what << ", tick " << k + 1;
        EXPECT_EQ(t.outside, 0) << c.what << ", tick " << k + 1;
        // The second operand lets through ticks that draw nothing, such as the first one of a
        // corner wipe.
        EXPECT_TRUE(t.changed.contains(t.actual) || t.actual.isEmpty()) << c.what << ", tick " << k + 1;
        // A wipe may only add to what is shown. Tick 1 has no predecessor to compare with.
        if (k > 0) {
            EXPECT_TRUE(ticks[k - 1].map.within(t.map)) << c.what << ", tick " << k + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Members, RectangleWipes, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // The index keeps the names unique, since several cases share an
                             // effect number, such as 104; gtest rejects duplicates.
                             return "effect" + std::to_string(info.param.number) + "_case" +
                                    std::to_string(info.index);
                         });

// The same routines take the picture out again: the out effect reveals the background that
// the picture covers and leaves the screen as it was before the picture came.
TEST(RectangleWipesOut, RemoveThePicture)
{
    for (int n : {22, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 118, 119}) {
        EffectStageOptions o = UniqueOptions(n, {37, 23}, 6, {60, 40}, {9, 4});
        // The background has the size of the whole show area, so the final comparison also covers
        // the margin around the picture at (9, 4).
        o.background = QImage(60, 40, QImage::Format_RGB32);
        o.background.fill(0xFF336699);
        o.out = true;
        EffectStage stage(o);
        const auto ticks = RunEffect(stage, 1000);
        // Guards the call to back() below, which is undefined on an empty vector.
        ASSERT_FALSE(ticks.empty());
        EXPECT_TRUE(ticks.back().finished) << n;
        EXPECT_EQ(stage.Images.pbShow, o.background) << n;
    }
}

} // namespace
