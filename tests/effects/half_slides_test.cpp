// Half slides in turn: the screen after chosen ticks, as the blocks of the picture it shows.
// Members that cut lengthwise are the members that cut across with columns for rows, so each
// pair shares its list of spans; odd sizes, fast speeds and the carried phases get their own.
#include "support/BlockMoves.h"
#include "support/EffectKit.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace effectkit;

namespace {

// Spans (source lines → picture lines) shown after a tick, along the member's axis.
struct SpanCheckpoint {
    int tick;
    std::vector<Lines> lines;
};

struct SpanCase {
    const char* what;
    int number;
    bool rows;                       // cut across (spans are rows) or lengthwise (columns)
    QSize picture;
    int speed;
    int finishTick;
    std::vector<SpanCheckpoint> checks;
};

void PrintTo(const SpanCase& c, std::ostream* os) { *os << c.what; }

MoveCase ToMoves(const SpanCase& c)
{
    MoveCase m{c.what, c.number, c.picture, c.speed, c.finishTick, {}};
    for (const SpanCheckpoint& check : c.checks)
        m.checks.push_back({check.tick, LineMoves(c.rows, c.picture, check.lines)});
    return m;
}

// 10 lines cut at 5, speed 3: every slide phase draws at s = 0 (nothing), 3 and 6 (in place).
const std::vector<SpanCheckpoint> nearFromNearThenFarOutOfCut = {
    {2, {{2, 5, 0, 3}}}, {3, {{0, 5, 0, 5}}}, {4, {{0, 5, 0, 5}}}, {5, {{0, 5, 0, 5}, {7, 10, 5, 8}}}, {6, {{0, 10, 0, 10}}}};
const std::vector<SpanCheckpoint> nearFromNearThenFarFromFar = {
    {2, {{2, 5, 0, 3}}}, {5, {{0, 5, 0, 5}, {5, 8, 7, 10}}}, {6, {{0, 10, 0, 10}}}};
const std::vector<SpanCheckpoint> farFromFarThenNearOutOfCut = {
    {2, {{5, 8, 7, 10}}}, {3, {{5, 10, 5, 10}}}, {5, {{5, 10, 5, 10}, {0, 3, 2, 5}}}, {6, {{0, 10, 0, 10}}}};
const std::vector<SpanCheckpoint> farFromFarThenNearFromNear = {
    {2, {{5, 8, 7, 10}}}, {5, {{5, 10, 5, 10}, {2, 5, 0, 3}}}, {6, {{0, 10, 0, 10}}}};
// The far half enters at the near edge, is carried in two ticks (s + 3 > 5 ends the carry at
// s = 3), then the near part comes.
const std::vector<SpanCheckpoint> farCarriedThenNearOutOfCut = {
    {2, {{7, 10, 0, 3}}}, {3, {{5, 10, 0, 5}}}, {4, {{5, 10, 3, 8}}}, {5, {{5, 10, 5, 10}}},
    {6, {{5, 10, 5, 10}}}, {7, {{5, 10, 5, 10}, {0, 3, 2, 5}}}, {8, {{0, 10, 0, 10}}}};
const std::vector<SpanCheckpoint> farCarriedThenNearFromNear = {
    {4, {{5, 10, 3, 8}}}, {5, {{5, 10, 5, 10}}}, {7, {{5, 10, 5, 10}, {2, 5, 0, 3}}}, {8, {{0, 10, 0, 10}}}};
// The near half enters at the far edge and stays put on the carry's first tick; the carry's
// last tick (s = 6) puts the whole half at the near edge, with no band of background in it.
const std::vector<SpanCheckpoint> nearCarriedThenFarOutOfCut = {
    {2, {{0, 3, 7, 10}}}, {3, {{0, 5, 5, 10}}}, {4, {{0, 5, 5, 10}}}, {5, {{0, 5, 2, 7}}},
    {6, {{0, 5, 0, 5}}}, {7, {{0, 5, 0, 5}}}, {8, {{0, 5, 0, 5}, {7, 10, 5, 8}}}, {9, {{0, 10, 0, 10}}}};
const std::vector<SpanCheckpoint> nearCarriedThenFarFromFar = {
    {5, {{0, 5, 2, 7}}}, {6, {{0, 5, 0, 5}}}, {8, {{0, 5, 0, 5}, {5, 8, 7, 10}}}, {9, {{0, 10, 0, 10}}}};

const std::vector<SpanCase> cases = {
    {"top in from top, bottom out of middle", 60, true, {10, 10}, 3, 7, nearFromNearThenFarOutOfCut},
    {"left in from left, right out of middle", 77, false, {10, 10}, 3, 7, nearFromNearThenFarOutOfCut},
    {"top in from top, bottom in from bottom", 61, true, {10, 10}, 3, 7, nearFromNearThenFarFromFar},
    {"left in from left, right in from right", 78, false, {10, 10}, 3, 7, nearFromNearThenFarFromFar},
    {"bottom in from bottom, top out of middle", 83, true, {10, 10}, 3, 7, farFromFarThenNearOutOfCut},
    {"right in from right, left out of middle", 70, false, {10, 10}, 3, 7, farFromFarThenNearOutOfCut},
    {"bottom in from bottom, top in from top", 84, true, {10, 10}, 3, 7, farFromFarThenNearFromNear},
    {"right in from right, left in from left", 71, false, {10, 10}, 3, 7, farFromFarThenNearFromNear},
    {"bottom carried down, top out of middle", 62, true, {10, 10}, 3, 9, farCarriedThenNearOutOfCut},
    {"right carried right, left out of middle", 79, false, {10, 10}, 3, 9, farCarriedThenNearOutOfCut},
    {"bottom carried down, top in from top", 63, true, {10, 10}, 3, 9, farCarriedThenNearFromNear},
    {"right carried right, left in from left", 80, false, {10, 10}, 3, 9, farCarriedThenNearFromNear},
    {"top carried up (erase before the block), bottom out of middle", 85, true, {10, 10}, 3, 10,
     nearCarriedThenFarOutOfCut},
    {"left carried left, right out of middle", 72, false, {10, 10}, 3, 10, nearCarriedThenFarOutOfCut},
    {"top carried up (erase before the block), bottom in from bottom", 86, true, {10, 10}, 3, 10,
     nearCarriedThenFarFromFar},
    {"left carried left, right in from right", 73, false, {10, 10}, 3, 10, nearCarriedThenFarFromFar},
    // Odd sizes: the carried far half is the last 5 of 11 lines and ends at 6; the near part
    // left for the last phase is 6 lines. 62 squeezes 6 rows into 5 as it enters (tick 3).
    {"bottom carried down, odd height", 62, true, {6, 11}, 3, 11,
     {{2, {{8, 11, 0, 3}}}, {4, {{6, 11, 3, 8}}}, {5, {{6, 11, 6, 11}}}, {6, {{6, 11, 6, 11}}},
      {8, {{6, 11, 6, 11}, {0, 3, 3, 6}}}, {9, {{0, 11, 0, 11}}}, {10, {{0, 11, 0, 11}}}}},
    {"right carried right, odd width", 79, false, {11, 6}, 3, 11,
     {{3, {{6, 11, 0, 5}}}, {4, {{6, 11, 3, 8}}}, {6, {{6, 11, 6, 11}}}, {8, {{6, 11, 6, 11}, {0, 3, 3, 6}}},
      {10, {{0, 11, 0, 11}}}}},
    // On an odd height the carry's last tick (s = 9) erases rows 2..4 under the arrived half.
    {"top carried up, odd height", 85, true, {6, 11}, 3, 11,
     {{2, {{0, 3, 8, 11}}}, {3, {{0, 5, 6, 11}}}, {5, {{0, 5, 3, 8}}}, {6, {{0, 5, 0, 5}}}, {7, {{0, 5, 0, 5}}},
      {8, {{0, 5, 0, 5}}}}},
    {"left carried left, odd width", 72, false, {11, 6}, 3, 12,
     {{7, {{0, 5, 0, 5}}}, {9, {{0, 5, 0, 5}, {8, 11, 5, 8}}}, {10, {{0, 11, 0, 11}}}, {11, {{0, 11, 0, 11}}}}},
    // A carry longer than the speed allows ends on its first tick.
    {"carry done in one tick", 63, true, {10, 10}, 6, 6,
     {{2, {{5, 10, 0, 5}}}, {3, {{5, 10, 5, 10}}}, {4, {{5, 10, 5, 10}}}, {5, {{0, 10, 0, 10}}}}},
    {"speed beyond a half: two ticks a phase", 61, true, {10, 10}, 7, 5,
     {{1, {}}, {2, {{0, 5, 0, 5}}}, {3, {{0, 5, 0, 5}}}, {4, {{0, 10, 0, 10}}}}},
};

class HalfSlides : public ::testing::TestWithParam<SpanCase> {};

TEST_P(HalfSlides, ShowTheDescribedBlocks) { CheckMoves(ToMoves(GetParam())); }

INSTANTIATE_TEST_SUITE_P(Members, HalfSlides, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<SpanCase>& info) {
                             return "effect" + std::to_string(info.param.number) + "_case" +
                                    std::to_string(info.index);
                         });

// The source row a screen row shows whole, or -1.
int SourceRowShown(const QImage& canvas, const QImage& source, QPoint at, int y)
{
    for (int row = 0; row < source.height(); ++row) {
        bool same = true;
        for (int x = 0; x < source.width() && same; ++x)
            same = canvas.pixel(at.x() + x, at.y() + y) == source.pixel(x, row);
        if (same)
            return row;
    }
    return -1;
}

// With an odd height the last phase of 85 spreads the bottom's last 5 rows over its 6: row 5
// of the picture never comes and one row shows twice, until the finishing tick completes it.
TEST(HalfSlides, SpreadOnOddHeightIsCompletedByTheFinishingTick)
{
    const QSize size(6, 11);
    EffectStage stage(UniqueOptions(85, size, 3, size + QSize(4, 4), {2, 2}));
    const std::vector<Tick> ticks = RunEffect(stage, 100, true);
    ASSERT_EQ(ticks.size(), 11u);
    const Tick& spread = ticks[9];
    std::set<int> shown;
    int previous = -1;
    for (int y = 5; y < 11; ++y) {
        const int row = SourceRowShown(spread.canvas, UniqueSource(size), {2, 2}, y);
        EXPECT_GE(row, std::max(previous, 6)) << "screen row " << y;
        shown.insert(row);
        previous = row;
    }
    EXPECT_EQ(shown, (std::set<int>{6, 7, 8, 9, 10}));
    EXPECT_FALSE(spread.map.complete());
    EXPECT_TRUE(ticks[10].finished);
    EXPECT_TRUE(ticks[10].map.complete());
    EXPECT_FALSE(ticks[10].changed.isEmpty());
}

} // namespace
