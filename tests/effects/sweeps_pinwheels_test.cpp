// Sweeps and pinwheels: after chosen ticks the screen shows the union of the polygons drawn so
// far (winding fill; a pixel is inside when its top-left point is), for every kind of member;
// the clock sweeps' empty first and stage-start ticks; the random centre of 37.
#include "support/EffectKit.h"

#include "effects/ShowPictureVar.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <string>

using namespace effectkit;

namespace {

using Polygon = std::vector<QPoint>;

struct Checkpoint {
    int tick;                        // 1-based
    std::vector<Polygon> shown;      // their union, clipped to the picture; none: nothing shown
};

struct Case {
    const char* what;
    int number;
    QSize size;
    int speed;
    int finishTick;
    std::vector<Checkpoint> checks;
};

QRegion unionOf(const std::vector<Polygon>& polygons, QSize size)
{
    QRegion g;
    for (const Polygon& p : polygons)
        g |= EffectState::PolygonRegion(p.data(), int(p.size()));
    return g.intersected(QRect(QPoint(0, 0), size));
}

// Clock sweeps on 200 x 100 at speed 25: the ray's end takes s = 100 .. 0 up the right edge
// (ticks 1-5), 200 .. 0 along the top (6-14), 0 .. 100 down the left edge (15-19) and
// 0 .. 200 along the bottom (20-28); tick 28 finishes with the whole picture.
const std::vector<Case> cases = {
    {"clock sweep from centre", 36, {200, 100}, 25, 28,
     {{1, {}},
      {2, {{{100, 50}, {200, 100}, {200, 75}}}},
      {5, {{{100, 50}, {200, 100}, {200, 0}}}},
      {6, {{{100, 50}, {200, 100}, {200, 0}}}},
      {7, {{{100, 50}, {200, 100}, {200, 0}, {175, 0}}}},
      {27, {{{100, 50}, {200, 100}, {200, 0}, {0, 0}, {0, 100}, {175, 100}}}}}},
    {"clock sweep from top-left", 33, {200, 100}, 25, 28,
     {{1, {}}, {2, {{{0, 0}, {200, 100}, {200, 75}}}}}},
    {"clock sweep from bottom-left", 32, {200, 100}, 25, 28,
     {{2, {{{0, 100}, {200, 100}, {200, 75}}}}}},
    {"clock sweep from bottom-right: nothing while the end runs up its own edge", 34, {200, 100}, 25, 28,
     {{5, {}}, {6, {}}, {7, {{{200, 100}, {200, 0}, {175, 0}}}}}},
    {"clock sweep from top-right: nothing until the end leaves the top", 35, {200, 100}, 25, 28,
     {{14, {}}, {15, {}}, {16, {{{200, 0}, {0, 0}, {0, 25}}}}}},
    // 200 x 100 at speed 10: hh = 51, C = (101, 51); phase 0 with s = 1 .. 51 (ticks 1-6),
    // phase 1 with s = 0 .. 200 (7-27), phase 2 with s = 51 .. 1 (28-33), tick 33 finishing.
    {"wedge sweep from left", 143, {200, 100}, 10, 33,
     {{1, {{{0, 50}, {0, 52}, {101, 51}}}},
      {6, {{{0, 0}, {0, 102}, {101, 51}}}},
      {7, {{{0, 0}, {0, 102}, {101, 51}}, {{0, 0}, {0, 0}, {0, 100}, {0, 100}, {101, 51}}}},
      {8, {{{0, 0}, {0, 102}, {101, 51}}, {{10, 0}, {0, 0}, {0, 100}, {10, 100}, {101, 51}}}},
      {32, {{{200, 0}, {0, 0}, {0, 100}, {200, 100}, {101, 51}},
            {{200, 40}, {200, 0}, {0, 0}, {0, 100}, {200, 100}, {200, 62}, {101, 51}}}}}},
    {"wedge sweep from right", 142, {200, 100}, 10, 33,
     {{1, {{{200, 52}, {101, 51}, {200, 50}}}},
      {7, {{{200, 102}, {101, 51}, {200, 0}}, {{200, 0}, {101, 51}, {200, 100}, {200, 100}, {200, 0}}}},
      {8, {{{200, 102}, {101, 51}, {200, 0}}, {{190, 0}, {101, 51}, {190, 100}, {200, 100}, {200, 0}}}},
      {32, {{{0, 0}, {101, 51}, {0, 100}, {200, 100}, {200, 0}},
            {{0, 40}, {101, 51}, {0, 62}, {0, 100}, {200, 100}, {200, 0}, {0, 0}}}}}},
    // 120 x 80 at speed 20: hw = 61, C = (61, 41); phase 0 s = 1 .. 61 (ticks 1-4), phase 1
    // over the height (5-9), phase 2 s = 61 .. 1 (10-13).
    {"wedge sweep from top", 141, {120, 80}, 20, 13,
     {{1, {{{62, 0}, {61, 41}, {60, 0}}}},
      {6, {{{122, 0}, {61, 41}, {0, 0}}, {{0, 20}, {61, 41}, {120, 20}, {120, 0}, {0, 0}}}},
      {12, {{{0, 80}, {61, 41}, {120, 80}, {120, 0}, {0, 0}},
            {{40, 80}, {61, 41}, {82, 80}, {120, 80}, {120, 0}, {0, 0}, {0, 80}}}}}},
    {"wedge sweep from bottom", 144, {120, 80}, 20, 13,
     {{1, {{{60, 80}, {61, 41}, {62, 80}}}},
      {6, {{{0, 80}, {61, 41}, {122, 80}}, {{0, 60}, {61, 41}, {120, 60}, {120, 80}, {0, 80}}}},
      {12, {{{0, 0}, {61, 41}, {120, 0}, {120, 80}, {0, 80}},
            {{40, 0}, {61, 41}, {82, 0}, {120, 0}, {120, 80}, {0, 80}, {0, 0}}}}}},
    // 40 x 30, speed 50 > hw = 21: C = (21, 16); one tick of triangles (s = 1, e = 2), one of
    // quadrilaterals (s = 0, e = 1), and the third finishes.
    {"pinwheel clockwise, speed past the half width", 45, {40, 30}, 50, 3,
     {{1, {{{21, 16}, {21, 0}, {22, 0}}, {{21, 16}, {0, 16}, {0, 14}},
           {{21, 16}, {21, 30}, {20, 30}}, {{21, 16}, {40, 16}, {40, 18}}}},
      {2, {{{21, 16}, {21, 0}, {22, 0}}, {{21, 16}, {0, 16}, {0, 14}},
           {{21, 16}, {21, 30}, {20, 30}}, {{21, 16}, {40, 16}, {40, 18}},
           {{21, 16}, {21, 0}, {40, 0}, {40, 1}}, {{21, 16}, {0, 16}, {0, 0}, {0, 0}},
           {{21, 16}, {21, 30}, {0, 30}, {0, 29}}, {{21, 16}, {40, 16}, {40, 30}, {40, 30}}}}}},
    // 40 x 20: Aspect 0.5, C = (21, 11); tick 3 has s = 5 and e = nearest(2.5) + 1 = 3 (halves
    // to even), and its blades hold those of ticks 1 and 2.
    {"pinwheel counter-clockwise, halves round to even", 46, {40, 20}, 2, 23,
     {{3, {{{21, 11}, {40, 11}, {40, 8}}, {{21, 11}, {21, 0}, {16, 0}},
           {{21, 11}, {0, 11}, {0, 14}}, {{21, 11}, {21, 20}, {26, 20}}}}}},
};

class SweepsPinwheels : public ::testing::TestWithParam<Case> {};

TEST_P(SweepsPinwheels, ShowTheUnionOfTheirPolygons)
{
    const Case& c = GetParam();
    const QPoint at(6, 4);
    EffectStage stage(UniqueOptions(c.number, c.size, c.speed, c.size + QSize(15, 10), at));
    const auto ticks = RunEffect(stage, 2000);
    ASSERT_EQ(int(ticks.size()), c.finishTick) << c.what;
    EXPECT_TRUE(ticks.back().finished);
    EXPECT_TRUE(ticks.back().map.complete()) << c.what;
    for (const Checkpoint& check : c.checks)
        EXPECT_EQ(ticks[size_t(check.tick - 1)].map.differsFrom(unionOf(check.shown, c.size)), "")
            << c.what << ", tick " << check.tick;
    for (size_t k = 0; k < ticks.size(); ++k) {
        const Tick& t = ticks[k];
        EXPECT_EQ(t.misplaced, 0) << c.what << ", tick " << k + 1;
        EXPECT_TRUE(t.changed.contains(t.actual) || t.actual.isEmpty()) << c.what << ", tick " << k + 1;
        if (k > 0) {
            EXPECT_TRUE(ticks[k - 1].map.within(t.map)) << c.what << ", tick " << k + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Members, SweepsPinwheels, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return "effect" + std::to_string(info.param.number) + "_case" +
                                    std::to_string(info.index);
                         });

// 37 turns about (Random(W), Random(H)), the row drawn first.
TEST(ClockSweepFromARandomPoint, TurnsAboutTheDrawnPoint)
{
    const QSize size(90, 70);
    EffectStage stage(UniqueOptions(37, size, 10));
    stage.Random.Seed(99);
    const auto ticks = RunEffect(stage, 2000);
    gf::RandomSource random(99);
    const int y = random(size.height());
    const int x = random(size.width());
    ASSERT_EQ(ticks.size(), 8u + 10 + 8 + 10);
    EXPECT_TRUE(ticks[0].map.empty());
    EXPECT_EQ(ticks[1].map.differsFrom(unionOf({{{x, y}, {90, 70}, {90, 60}}}, size)), "");
    EXPECT_TRUE(ticks.back().map.complete());
}

} // namespace
