// Slides: the screen after chosen ticks, as the blocks of the picture it shows, for every
// member; the last drawing ticks, corner rounding and odd halves.
#include "support/BlockMoves.h"

#include "effects/ShowPictureVar.h"

#include <gtest/gtest.h>

#include <string>

using namespace effectkit;

namespace {

QRect R(int l, int t, int r, int b) { return exRect(l, t, r, b); }

const std::vector<MoveCase> cases = {
    // Travel 10 at speed 3: s = 0, 3, ..., 12 draw (the first nothing), s = 15 > 10 + 3 ends.
    {"slide in from right", 69, {10, 4}, 3, 6,
     {{1, {}}, {2, {{R(0, 0, 3, 4), R(7, 0, 10, 4)}}}, {4, {{R(0, 0, 9, 4), R(1, 0, 10, 4)}}}, {5, {Whole({10, 4})}}}},
    {"slide in from left", 76, {10, 4}, 3, 6, {{2, {{R(7, 0, 10, 4), R(0, 0, 3, 4)}}}, {5, {Whole({10, 4})}}}},
    {"slide in from bottom", 82, {4, 10}, 3, 6, {{2, {{R(0, 0, 4, 3), R(0, 7, 4, 10)}}}, {5, {Whole({4, 10})}}}},
    {"slide in from top", 59, {4, 10}, 3, 6, {{2, {{R(0, 7, 4, 10), R(0, 0, 4, 3)}}}, {5, {Whole({4, 10})}}}},
    // s = 10 and s = 15 both lie past the travel: the whole picture twice, then the end.
    {"whole picture on two ticks", 69, {10, 4}, 5, 5, {{3, {Whole({10, 4})}}, {4, {Whole({10, 4})}}}},
    {"speed beyond the travel: empty, whole, end", 59, {4, 10}, 11, 3, {{1, {}}, {2, {Whole({4, 10})}}}},
    // Aspect 0.5: s = 3 brings nearest(1.5) = 2 rows, s = 9 nearest(4.5) = 4 (halves to even).
    {"slide in from top-left", 67, {20, 10}, 3, 9,
     {{2, {{R(17, 8, 20, 10), R(0, 0, 3, 2)}}}, {4, {{R(11, 6, 20, 10), R(0, 0, 9, 4)}}}, {8, {Whole({20, 10})}}}},
    {"slide in from top-right", 68, {20, 10}, 3, 9, {{4, {{R(0, 6, 9, 10), R(11, 0, 20, 4)}}}}},
    {"slide in from bottom-left", 65, {20, 10}, 3, 9, {{4, {{R(11, 0, 20, 4), R(0, 6, 9, 10)}}}}},
    {"slide in from bottom-right", 66, {20, 10}, 3, 9, {{4, {{R(0, 0, 9, 4), R(11, 6, 20, 10)}}}}},
    // A tall picture shows three rows for its first column; a wide one no row for a while.
    {"corner slide, tall", 67, {4, 12}, 1, 7, {{2, {{R(3, 9, 4, 12), R(0, 0, 1, 3)}}}, {5, {Whole({4, 12})}}}},
    {"corner slide, wide", 67, {30, 3}, 2, 18, {{2, {}}, {3, {}}, {4, {{R(24, 2, 30, 3), R(0, 0, 6, 1)}}}}},
    // H = 11: the bottom half has 6 rows; the tick with s = 6 covers it all.
    {"halves from top and bottom, odd height", 88, {4, 11}, 2, 5,
     {{2, {{R(0, 3, 4, 5), R(0, 0, 4, 2)}, {R(0, 5, 4, 7), R(0, 9, 4, 11)}}},
      {3, {{R(0, 1, 4, 5), R(0, 0, 4, 4)}, {R(0, 5, 4, 9), R(0, 7, 4, 11)}}},
      {4, {Whole({4, 11})}}}},
    {"halves from left and right, odd width", 75, {11, 4}, 2, 5,
     {{2, {{R(3, 0, 5, 4), R(0, 0, 2, 4)}, {R(5, 0, 7, 4), R(9, 0, 11, 4)}}}, {4, {Whole({11, 4})}}}},
};

class Slides : public ::testing::TestWithParam<MoveCase> {};

TEST_P(Slides, ShowTheDescribedBlocks) { CheckMoves(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Members, Slides, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<MoveCase>& info) {
                             return "effect" + std::to_string(info.param.number) + "_case" +
                                    std::to_string(info.index);
                         });

} // namespace
