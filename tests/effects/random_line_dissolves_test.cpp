// Random line dissolves: the lines each tick draws, replayed from the seeded generator in the
// documented order (line index, then the accent row), and the short pictures.
#include "support/EffectKit.h"

#include "effects/EffectTable.h"
#include "effects/families/RandomLineDissolves.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace effectkit;
using namespace effects::randomLineDissolves;

namespace {

// The stage and the replay both start from this value, so the expected lines can be computed tick
// by tick instead of being stored.
constexpr std::uint32_t Seed = 977;

std::vector<Tick> run(int number, QSize size)
{
    EffectStage stage(UniqueOptions(number, size, 25, size + QSize(9, 6), {4, 2}));
    stage.Random.Seed(Seed);
    return RunEffect(stage, 1000);
}

struct Case {
    int number;
    bool rows;        // the lines are rows
    bool accent;      // each column is followed by a random row
};

TEST(RandomLineDissolves, EachTickDrawsTheNextRandomLineOfThoseLeft)
{
    const QSize size(23, 17);
    for (const Case c : {Case{56, true, false}, Case{57, false, false}, Case{99, false, true}}) {
        const auto ticks = run(c.number, size);
        const int lines = c.rows ? size.height() : size.width();
        ASSERT_EQ(int(ticks.size()), lines) << c.number;

        gf::RandomSource random(Seed);
        std::vector<int> left(static_cast<size_t>(lines));
        std::iota(left.begin(), left.end(), 0);
        QRegion shown;
        for (size_t k = 0; k < ticks.size(); ++k) {
            const auto at = left.begin() + random(int(left.size()));
            shown |= c.rows ? QRect(0, *at, size.width(), 1) : QRect(*at, 0, 1, size.height());
            // The accent row is drawn from the full height and not taken off a list, so rows may
            // repeat. Its draw must follow the column's, or the replay parts from the effect.
            if (c.accent)
                shown |= QRect(0, random(size.height()), size.width(), 1);
            // Erasing invalidates the iterator, so this comes after its last use. The rest keep
            // their order, on which the next position depends.
            left.erase(at);
            EXPECT_EQ(ticks[k].map.differsFrom(shown), "") << c.number << ", tick " << k + 1;
            // There is no separate closing tick: 17 rows take 17 ticks, and the last one both
            // draws and finishes.
            EXPECT_EQ(ticks[k].finished, k + 1 == ticks.size()) << c.number << ", tick " << k + 1;
        }
        EXPECT_TRUE(ticks.back().map.complete()) << c.number;
    }
}

TEST(RandomLineDissolves, AOneLinePictureFinishesOnTheFirstTick)
{
    for (const auto& [number, size] : {std::pair{56, QSize(12, 1)}, {57, QSize(1, 12)}, {99, QSize(1, 12)}}) {
        const auto ticks = run(number, size);
        ASSERT_EQ(ticks.size(), 1u) << number;
        EXPECT_TRUE(ticks[0].map.complete()) << number;
    }
}

// The frame never starts an effect on an empty picture, so the routines are called directly.
TEST(RandomLineDissolves, AnEmptyListFinishesAtOnceWithoutDrawing)
{
    QImage canvas(4, 4, QImage::Format_RGB32);
    canvas.fill(0);
    const QImage source(0, 4, QImage::Format_RGB32);
    for (const Case c : {Case{56, true, false}, Case{57, false, false}, Case{99, false, true}}) {
        EffectState v;
        int draws = 0;
        v.ScriptedRandom = [&draws](int) { return ++draws, 0; };
        v.ShowCanvas = &canvas;
        v.ShowSource = &source;
        // The zero goes on the axis along which the lines are counted: height for rows, width for
        // columns.
        v.PicWidth = c.rows ? 4 : 0;
        v.PicHeight = c.rows ? 0 : 4;
        const EffectParams& p = EffectRowOf(c.number).params;
        startLineDissolve(v, p, {});
        EXPECT_TRUE(stepLineDissolve(v, p)) << c.number;
        EXPECT_EQ(draws, 0) << c.number;
        EXPECT_TRUE(v.Changed.isEmpty()) << c.number;
    }
}

} // namespace
