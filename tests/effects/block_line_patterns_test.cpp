// Block and line patterns: the one cell or line each tick reveals (spirals, interlaced lines,
// snakes), random blocks and the dot dissolve replayed from a seeded generator, and the 1 ms
// rows.
#include "support/EffectKit.h"

#include "effects/EffectTable.h"
#include "effects/ShowPictureVar.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>

using namespace effectkit;

namespace {

constexpr std::uint32_t Seed = 777;
const QPoint At(5, 3);

std::vector<Tick> run(int number, QSize size, int speed = 10)
{
    EffectStage stage(UniqueOptions(number, size, speed, size + QSize(9, 7), At));
    stage.Random.Seed(Seed);
    return RunEffect(stage, 5000);
}

RevealMap nothingShown(QSize size)
{
    return {size.width(), size.height(), std::vector<std::uint8_t>(size_t(size.width() * size.height()), 0)};
}

// "" when the tick showed exactly `expected` (clipped to the picture) anew, reported it as the
// changed rectangle and hid nothing.
std::string revealsExactly(const RevealMap& before, const RevealMap& after, const Tick& t, QRect expected)
{
    expected &= QRect(0, 0, after.width, after.height);
    for (int y = 0; y < after.height; ++y)
        for (int x = 0; x < after.width; ++x) {
            const bool fresh = after.at(x, y) && !before.at(x, y);
            if (before.at(x, y) && !after.at(x, y))
                return "hid (" + std::to_string(x) + ", " + std::to_string(y) + ")";
            if (fresh != expected.contains(x, y))
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    if (expected.isEmpty() ? !t.changed.isEmpty() : t.changed != expected.translated(At))
        return "reported another rectangle";
    return {};
}

// Runs the member and checks that tick k reveals exactly pieces[k] and the last piece's tick
// finishes.
void expectPieces(const std::string& what, int number, QSize size, const std::vector<QRect>& pieces)
{
    const auto ticks = run(number, size);
    ASSERT_EQ(ticks.size(), pieces.size()) << what;
    EXPECT_TRUE(ticks.back().finished) << what;
    EXPECT_TRUE(ticks.back().map.complete()) << what;
    RevealMap before = nothingShown(size);
    for (size_t k = 0; k < pieces.size(); ++k) {
        EXPECT_EQ(revealsExactly(before, ticks[k].map, ticks[k], pieces[k]), "") << what << ", tick " << k + 1;
        before = ticks[k].map;
    }
}

QRect cell(int c, int r, int cw, int ch) { return exRect(c * cw, r * ch, (c + 1) * cw, (r + 1) * ch); }

TEST(BlockSpirals, OutwardFromTheCentreCellInwardFromTheCorner)
{
    // 64 x 64: cells of 9 x 9; the last column and row reach past the picture.
    const std::vector<std::pair<int, int>> start = {{3, 3}, {3, 4}, {4, 4}, {4, 3}, {4, 2},
                                                    {3, 2}, {2, 2}, {2, 3}, {2, 4}, {2, 5}};
    const auto ticks = run(20, {64, 64});
    ASSERT_EQ(ticks.size(), 65u);
    EXPECT_TRUE(ticks[63].map.complete());
    EXPECT_TRUE(ticks[64].changed.isEmpty());
    RevealMap before = nothingShown({64, 64});
    std::set<std::pair<int, int>> seen;
    std::pair<int, int> previous = start[0];
    for (size_t k = 0; k < 64; ++k) {
        // Every tick shows one new cell beside the one before; the order's head is as listed.
        std::pair<int, int> at{-1, -1};
        for (int c = 0; c < 8; ++c)
            for (int r = 0; r < 8; ++r)
                if (ticks[k].map.at(c * 9, r * 9) && !before.at(c * 9, r * 9))
                    at = {c, r};
        EXPECT_EQ(revealsExactly(before, ticks[k].map, ticks[k], cell(at.first, at.second, 9, 9)), "") << k + 1;
        if (k < start.size()) {
            EXPECT_EQ(at, start[k]) << "tick " << k + 1;
        }
        if (k > 0) {
            EXPECT_EQ(std::abs(at.first - previous.first) + std::abs(at.second - previous.second), 1) << k + 1;
        }
        EXPECT_TRUE(seen.insert(at).second) << k + 1;
        previous = at;
        before = ticks[k].map;
    }
    EXPECT_EQ(previous, std::make_pair(7, 0));
}

TEST(BlockSpirals, InwardIsTheOutwardOrderBackwards)
{
    // 44 x 30: cells of 6 x 4, the last column clipped to 2 pixels, the last row to 2.
    const auto out = run(20, {44, 30});
    const auto in = run(21, {44, 30});
    ASSERT_EQ(in.size(), 65u);
    // 21's first cell is 20's last: (7, 0), clipped from (42, 0, 48, 4) to the picture.
    EXPECT_EQ(in[0].map.differsFrom(QRegion(exRect(42, 0, 44, 4))), "");
    EXPECT_EQ(in[63].map.differsFrom(QRegion(0, 0, 44, 30)), "");
    for (size_t k = 0; k + 1 < 64; ++k) {
        // After k + 1 ticks of 21 the screen shows what 20 has not yet shown after 63 - k.
        const RevealMap& a = in[k].map;
        const RevealMap& b = out[62 - k].map;
        for (size_t i = 0; i < a.shown.size(); ++i)
            ASSERT_NE(a.shown[i], b.shown[i]) << "tick " << k + 1;
    }
}

std::vector<QRect> lines(bool rows, QSize size, const std::vector<int>& order)
{
    std::vector<QRect> out;
    for (int g : order)
        out.push_back(rows ? exRect(0, g, size.width(), g + 1) : exRect(g, 0, g + 1, size.height()));
    return out;
}

struct LineCase {
    int number;
    int length;             // picture height (rows) or width (columns)
    std::vector<int> order; // lines drawn, one per tick; the last tick finishes
};

TEST(InterlacedLines, FirstPassThenTheLinesBetween)
{
    // Lines at the picture's length are past it and copy nothing.
    const LineCase cases[] = {
        {48, 5, {0, 2, 4, 1, 3, 5}},    {48, 6, {0, 2, 4, 6, 1, 3, 5}},
        {49, 6, {0, 2, 4, 6, 5, 3, 1}}, {49, 5, {0, 2, 4, 3, 1}},
        {54, 5, {4, 2, 0, 3, 1}},       {54, 6, {5, 3, 1, 4, 2, 0}},
        {55, 5, {4, 2, 0, 1, 3, 5}},    {55, 6, {5, 3, 1, 0, 2, 4, 6}},
        {52, 5, {0, 2, 4, 1, 3, 5}},    {53, 6, {0, 2, 4, 6, 5, 3, 1}},
        {50, 6, {5, 3, 1, 4, 2, 0}},    {51, 5, {4, 2, 0, 1, 3, 5}},
        {54, 1, {0, -1}},               {48, 1, {0, 1}},
    };
    for (const LineCase& c : cases) {
        const bool rows = c.number == 48 || c.number == 49 || c.number == 54 || c.number == 55;
        const QSize size = rows ? QSize(7, c.length) : QSize(c.length, 7);
        expectPieces(std::to_string(c.number) + " over " + std::to_string(c.length), c.number, size,
                     lines(rows, size, c.order));
    }
}

// The snake's k-th cell: lines taken one after another from the start edge, each run from
// cell 0 or back to it in turn.
QPoint snakeCell(int number, int k)
{
    const int line = k / 20;
    const int along = line % 2 == 0 ? k % 20 : 19 - k % 20;
    switch (number) {
    case 157: return {along, line};        // rows, downward
    case 160: return {along, 19 - line};   // rows, upward
    case 159: return {line, along};        // columns, rightward
    default: return {19 - line, along};    // 158: columns, leftward
    }
}

TEST(Snakes, OneCellPerTickAlongTheReversingPath)
{
    // 59 x 62: cells of 3 x 4; the last column is clipped to 2 pixels, row 15 to 2 and rows
    // 16 to 19 lie wholly past the picture and copy nothing.
    for (int n : {157, 158, 159, 160}) {
        std::vector<QRect> pieces;
        for (int k = 0; k < 400; ++k) {
            const QPoint c = snakeCell(n, k);
            pieces.push_back(cell(c.x(), c.y(), 3, 4));
        }
        expectPieces("snake " + std::to_string(n), n, {59, 62}, pieces);
    }
    EXPECT_EQ(snakeCell(159, 20), QPoint(1, 19));
    EXPECT_EQ(snakeCell(159, 399), QPoint(19, 0));
    EXPECT_EQ(snakeCell(157, 399), QPoint(0, 19));
}

// Random blocks: Random(count) picks the block among those left, the list kept in its order
// (i outer, j inner) with the drawn entry removed.
std::vector<QRect> randomBlocks(QSize size)
{
    const int bw = size.width() / 20 + 1;
    const int bh = size.height() / 20 + 1;
    std::vector<QPoint> left;
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j)
            left.emplace_back(i * bw, j * bh);
    gf::RandomSource random(Seed);
    std::vector<QRect> pieces;
    while (!left.empty()) {
        const int k = random(int(left.size()));
        pieces.push_back(QRect(left[size_t(k)], QSize(bw, bh)));
        left.erase(left.begin() + k);
    }
    return pieces;
}

TEST(RandomBlocks, FourHundredTicksInTheDrawnOrder)
{
    // On 10 x 10 every block is one pixel and blocks at i or j of 10 or more copy nothing.
    for (QSize size : {QSize(10, 10), QSize(47, 31)})
        expectPieces("random blocks " + std::to_string(size.width()), 58, size, randomBlocks(size));
}

// The dot dissolve's screen after each tick: for each column pass s and row pass SubStep the
// dots are drawn in the documented order; every seventh tick only moves on.
std::vector<std::vector<std::uint8_t>> dotModel(QSize size, std::vector<QRect>& bounds)
{
    const int w = size.width(), h = size.height();
    std::vector<std::uint8_t> shown(size_t(w * h), 0);
    std::vector<std::vector<std::uint8_t>> after;
    gf::RandomSource random(Seed);
    for (int s = 0; s <= 5; ++s) {
        for (int sub = 0; sub <= 5; ++sub) {
            QRect box;
            for (int x = s; x < w; x += random(6))
                for (int y = sub; y < h; y += random(6)) {
                    const int px = x + random(6);
                    if (px < w) {
                        shown[size_t(y * w + px)] = 1;
                        box |= QRect(px, y, 1, 1);
                    }
                }
            after.push_back(shown);
            bounds.push_back(box);
        }
        after.push_back(shown);
        bounds.push_back({});
    }
    return after;
}

TEST(DotDissolve, ThirtySixDotTicksSixPausesThenThePicture)
{
    const QSize size(23, 17);
    std::vector<QRect> bounds;
    const auto model = dotModel(size, bounds);
    for (int speed : {1, 40}) {
        const auto ticks = run(47, size, speed);
        ASSERT_EQ(ticks.size(), 43u) << "speed " << speed;
        for (size_t k = 0; k < 42; ++k) {
            EXPECT_EQ(ticks[k].map.shown, model[k]) << "tick " << k + 1;
            EXPECT_EQ(ticks[k].changed, bounds[k].isEmpty() ? QRect() : bounds[k].translated(At)) << "tick " << k + 1;
            EXPECT_FALSE(ticks[k].finished);
        }
        EXPECT_FALSE(ticks[41].map.complete());
        EXPECT_TRUE(ticks[42].finished);
        EXPECT_TRUE(ticks[42].map.complete());
    }
}

TEST(BlockLinePatterns, DotDissolveAndSnakesKeepTheirOneMillisecondRows)
{
    for (int n : {47, 157, 158, 159, 160}) {
        EXPECT_EQ(EffectRowOf(n).rules.interval, 1) << n;
        EffectStage stage(UniqueOptions(n, {20, 20}, 5));
        EXPECT_EQ(stage.Start().ShowTimerInterval, 10) << n;
    }
}

} // namespace
