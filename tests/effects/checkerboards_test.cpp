// Checkerboards: the grid line each tick draws in both passes, the finishing tick of every
// member, the checkerboard after the first pass, and grid lines that miss a small picture.
#include "support/EffectKit.h"

#include "effects/ShowPictureVar.h"

#include <gtest/gtest.h>

using namespace effectkit;

namespace {

constexpr int Lines = 20;

struct Member {
    int number;
    bool columns;
    bool firstForward;    // the first pass runs 0 -> 19
    bool secondForward;
    int ticks;            // including the finishing tick
};

const Member members[] = {
    {24, false, true, true, 40},   {25, false, true, false, 40},  {26, true, true, true, 41},
    {27, true, true, false, 40},   {28, true, false, false, 40},  {29, true, false, true, 40},
    {30, false, false, false, 40}, {31, false, false, true, 40},
};

// The grid line a tick draws and whether it draws the even or the odd cells.
struct Line {
    int k;
    bool even;
};

std::vector<Line> lineOrder(const Member& m)
{
    std::vector<Line> order;
    for (int pass = 0; pass < 2; ++pass) {
        const bool forward = pass == 0 ? m.firstForward : m.secondForward;
        for (int i = 0; i < Lines; ++i)
            order.push_back({forward ? i : Lines - 1 - i, pass == 0});
    }
    return order;
}

QRegion lineCells(const Member& m, Line line, QSize cell)
{
    QRegion cells;
    for (int other = 0; other < Lines; ++other) {
        if (((line.k + other) % 2 == 0) != line.even)
            continue;
        const int c = m.columns ? line.k : other;
        const int r = m.columns ? other : line.k;
        cells |= QRect(c * cell.width(), r * cell.height(), cell.width(), cell.height());
    }
    return cells;
}

std::vector<Tick> run(int number, QSize size)
{
    EffectStage stage(UniqueOptions(number, size, 25, size + QSize(8, 6), {5, 3}));
    return RunEffect(stage, 100);
}

TEST(Checkerboards, EachTickDrawsOneGridLineOfItsPass)
{
    // Cells of 3 x 2: grid columns 15 to 19 and row 19 lie outside the picture, column 14
    // and row 18 partly.
    const QSize size(44, 37);
    const QSize cell((size.width() + 20) / 20, (size.height() + 20) / 20);
    const QRegion picture(QRect(QPoint(), size));
    for (const Member& m : members) {
        const auto ticks = run(m.number, size);
        ASSERT_EQ(int(ticks.size()), m.ticks) << m.number;
        QRegion shown;
        const std::vector<Line> order = lineOrder(m);
        for (size_t t = 0; t < order.size(); ++t) {
            shown |= lineCells(m, order[t], cell).intersected(picture);
            EXPECT_EQ(ticks[t].map.differsFrom(shown), "") << m.number << ", tick " << t + 1;
            EXPECT_EQ(ticks[t].finished, int(t) + 1 == m.ticks) << m.number << ", tick " << t + 1;
        }
        EXPECT_TRUE(ticks.back().map.complete()) << m.number;
        if (m.ticks == 41) {
            EXPECT_TRUE(ticks.back().changed.isEmpty()) << m.number << ": the extra tick draws";
        }
    }
}

TEST(Checkerboards, TheFirstPassLeavesTheEvenCells)
{
    const QSize size(61, 43);
    const int cw = (61 + 20) / 20, ch = (43 + 20) / 20;
    for (const Member& m : members) {
        const auto ticks = run(m.number, size);
        ASSERT_GE(ticks.size(), 20u);
        const RevealMap& map = ticks[19].map;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                ASSERT_EQ(map.at(x, y), (x / cw + y / ch) % 2 == 0) << m.number << " at " << x << ", " << y;
    }
}

TEST(Checkerboards, TickEvery30ms)
{
    for (const Member& m : members) {
        EffectStage stage(UniqueOptions(m.number, {30, 20}, 25));
        EXPECT_EQ(stage.Start().ShowTimerInterval, 30) << m.number;
    }
}

// Cells of 1 x 1 on a 7 x 5 picture: only grid columns 0..6 and rows 0..4 touch it.
TEST(Checkerboards, LinesPastASmallPictureDrawNothing)
{
    for (const Member& m : members) {
        const auto ticks = run(m.number, {7, 5});
        ASSERT_EQ(int(ticks.size()), m.ticks) << m.number;
        const std::vector<Line> order = lineOrder(m);
        for (size_t t = 0; t < order.size(); ++t) {
            const bool past = order[t].k >= (m.columns ? 7 : 5);
            EXPECT_EQ(ticks[t].changed.isEmpty(), past) << m.number << ", tick " << t + 1;
        }
        EXPECT_TRUE(ticks.back().map.complete()) << m.number;
    }
}

} // namespace
