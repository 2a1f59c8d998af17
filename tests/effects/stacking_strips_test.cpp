// Stacking strips: the screen after chosen ticks, as the strips it shows; how many ticks each
// strip takes; single-line strips on small pictures; the members' timer intervals.
#include "support/BlockMoves.h"
#include "support/EffectKit.h"

#include <gtest/gtest.h>

#include <string>

using namespace effectkit;

namespace {

struct StripCase {
    const char* what;
    int number;
    bool rows;                       // strips of rows (falling, rising) or of columns
    QSize picture;
    int speed;
    int finishTick;
    std::vector<std::pair<int, std::vector<Lines>>> checks;
};

void PrintTo(const StripCase& c, std::ostream* os) { *os << c.what; }

MoveCase ToMoves(const StripCase& c)
{
    MoveCase m{c.what, c.number, c.picture, c.speed, c.finishTick, {}};
    for (const auto& [tick, lines] : c.checks)
        m.checks.push_back({tick, LineMoves(c.rows, c.picture, lines)});
    return m;
}

// 30 lines: strips of 3, speed 3. Strip k takes 12 − k ticks (the 10th settles flush with the
// near edge on tick 65), strips 11 to 15 one tick each at the near edge, then the finishing
// tick: 71.
const std::vector<std::pair<int, std::vector<Lines>>> towardFarEdge = {
    {1, {{27, 30, 0, 3}}}, {2, {{27, 30, 3, 6}}}, {11, {{27, 30, 27, 30}}}, {12, {{27, 30, 27, 30}, {24, 27, 0, 3}}},
    {13, {{27, 30, 27, 30}, {24, 27, 3, 6}}}, {21, {{24, 30, 24, 30}}}, {65, {{0, 30, 0, 30}}}, {70, {{0, 30, 0, 30}}}};
const std::vector<std::pair<int, std::vector<Lines>>> towardNearEdge = {
    {1, {{0, 3, 27, 30}}}, {2, {{0, 3, 24, 27}}}, {11, {{0, 3, 0, 3}}}, {12, {{0, 3, 0, 3}, {3, 6, 27, 30}}},
    {13, {{0, 3, 0, 3}, {3, 6, 24, 27}}}, {21, {{0, 6, 0, 6}}}, {65, {{0, 30, 0, 30}}}, {70, {{0, 30, 0, 30}}}};

const std::vector<StripCase> cases = {
    {"strips fall and stack from bottom", 64, true, {4, 30}, 3, 71, towardFarEdge},
    {"strips slide right and stack from right", 81, false, {30, 4}, 3, 71, towardFarEdge},
    {"strips rise and stack from top", 87, true, {4, 30}, 3, 71, towardNearEdge},
    {"strips slide left and stack from left", 74, false, {30, 4}, 3, 71, towardNearEdge},
    // Fewer than 15 rows: single-row strips, the speed lowered to 1; strips 11 to 15 repeat
    // the row at the near edge.
    {"single rows falling", 64, true, {4, 10}, 5, 71,
     {{1, {{9, 10, 0, 1}}}, {2, {{9, 10, 1, 2}}}, {10, {{9, 10, 9, 10}}}, {11, {{9, 10, 9, 10}}},
      {65, {{0, 10, 0, 10}}}, {70, {{0, 10, 0, 10}}}}},
    {"single rows rising", 87, true, {4, 10}, 5, 71,
     {{1, {{0, 1, 9, 10}}}, {2, {{0, 1, 8, 9}}}, {11, {{0, 1, 0, 1}}}, {65, {{0, 10, 0, 10}}}, {70, {{0, 10, 0, 10}}}}},
};

class StackingStrips : public ::testing::TestWithParam<StripCase> {};

TEST_P(StackingStrips, ShowTheDescribedStrips) { CheckMoves(ToMoves(GetParam())); }

INSTANTIATE_TEST_SUITE_P(Members, StackingStrips, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<StripCase>& info) {
                             return "effect" + std::to_string(info.param.number) + "_case" +
                                    std::to_string(info.index);
                         });

// At the speed of one strip size, strip k takes max(H div S − k + 2, 1) ticks: about 16 − k
// only while 14·S ≤ H.
TEST(StackingStrips, EachStripTakesTicksUntilItReachesItsPlace)
{
    for (int n : {64, 87, 74, 81})
        for (int length : {16, 30, 100, 240}) {
            const bool rows = n == 64 || n == 87;
            const int size = length / 15 + 1;
            int expected = 1;        // the finishing tick
            for (int k = 1; k <= 15; ++k)
                expected += std::max(length / size - k + 2, 1);
            const QSize picture = rows ? QSize(3, length) : QSize(length, 3);
            EffectStage stage(UniqueOptions(n, picture, size));
            const std::vector<Tick> ticks = RunEffect(stage, 1000);
            EXPECT_EQ(int(ticks.size()), expected) << n << ", length " << length;
            EXPECT_TRUE(ticks.back().map.complete()) << n << ", length " << length;
        }
}

TEST(StackingStrips, SidewaysMembersTickEvery30Milliseconds)
{
    for (auto [n, interval] : {std::pair{64, 10}, {87, 10}, {74, 30}, {81, 30}}) {
        EffectStage stage(UniqueOptions(n, {20, 20}, 5));
        EXPECT_EQ(stage.Start().ShowTimerInterval, interval) << n;
    }
}

} // namespace
