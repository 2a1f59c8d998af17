// Stripe sweeps and combs: which lines show after chosen ticks, and tick counts that do not
// depend on the item's speed.
#include "support/EffectKit.h"

#include <gtest/gtest.h>

using namespace effectkit;

namespace {

QRect R(int l, int t, int r, int b) { return exRect(l, t, r, b); }

struct Checkpoint {
    int tick;                     // 1-based
    std::vector<QRect> revealed;  // everything shown after that tick
};

struct Case {
    const char* what;
    int number;
    QSize size;
    int ticks;                    // including the finishing tick
    std::vector<Checkpoint> checks;
};

const std::vector<Case> cases = {
    // 131: the 1-pixel stripe leads at s + 380 and enters on the second tick; the next tick
    // brings the 2-pixel stripe at the edge and the 1-pixel one 20 further on.
    {"stripe sweep right", 131, {40, 6}, 23,
     {{1, {}}, {2, {R(0, 0, 1, 6)}}, {3, {R(0, 0, 2, 6), R(20, 0, 21, 6)}}, {22, {R(0, 0, 40, 6)}}}},
    {"stripe sweep down", 129, {6, 40}, 23, {{2, {R(0, 0, 6, 1)}}, {22, {R(0, 0, 6, 40)}}}},
    // 130: the first 22 ticks draw nothing; tick 23 shows the line 20 in from the far edge.
    {"stripe sweep left", 130, {40, 6}, 44, {{22, {}}, {23, {R(20, 0, 21, 6)}}, {43, {R(0, 0, 40, 6)}}}},
    {"stripe sweep up", 132, {6, 40}, 44, {{22, {}}, {23, {R(0, 20, 6, 21)}}}},
    {"comb right", 147, {45, 4}, 21,
     {{1, {R(0, 0, 1, 4), R(20, 0, 21, 4), R(40, 0, 41, 4)}}, {20, {R(0, 0, 45, 4)}}}},
    {"comb left", 146, {45, 4}, 21, {{1, {R(19, 0, 20, 4), R(39, 0, 40, 4)}}}},
    {"comb down", 145, {4, 45}, 21, {{2, {R(0, 0, 4, 2), R(0, 20, 4, 22), R(0, 40, 4, 42)}}}},
    {"comb up", 148, {4, 45}, 21, {{1, {R(0, 19, 4, 20), R(0, 39, 4, 40)}}}},
    // A picture narrower than the pitch still takes the whole comb time.
    {"narrow comb", 147, {8, 3}, 21, {{8, {R(0, 0, 8, 3)}}, {20, {R(0, 0, 8, 3)}}}},
};

} // namespace

TEST(StripeSweepsCombs, RevealLinesTickByTickWhateverTheSpeed)
{
    for (const Case& c : cases)
        for (int speed : {1, 37}) {
            EffectStage stage(UniqueOptions(c.number, c.size, speed, c.size + QSize(10, 10), {4, 3}));
            const auto ticks = RunEffect(stage, 1000);
            ASSERT_EQ(int(ticks.size()), c.ticks) << c.what;
            for (const Checkpoint& check : c.checks) {
                QRegion expected;
                for (const QRect& r : check.revealed)
                    expected |= r;
                EXPECT_EQ(ticks[size_t(check.tick - 1)].map.differsFrom(expected), "")
                    << c.what << ", tick " << check.tick;
            }
            EXPECT_TRUE(ticks.back().map.complete()) << c.what;
        }
}
