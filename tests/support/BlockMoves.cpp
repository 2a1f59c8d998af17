/*
 * Builds the screen an effect should show at chosen ticks and compares it with the one it really
 * showed. A case lists block copies, which LineMoves and Whole can build; CheckMoves runs the
 * effect through RunEffect with its frames kept, and ExpectedScreen paints the listed copies onto
 * the same patterned background. FirstDifference turns a mismatch into readable text.
 */
#include "support/BlockMoves.h"

#include "support/EffectKit.h"

#include "effects/ShowPictureVar.h"

#include <gtest/gtest.h>

#include <sstream>

namespace effectkit {

std::vector<Move> LineMoves(bool rows, QSize picture, const std::vector<Lines>& lines)
{
    std::vector<Move> moves;
    const int w = picture.width();
    const int h = picture.height();
    for (const Lines& l : lines) {
        if (rows)
            moves.push_back({exRect(0, l.lo, w, l.hi), exRect(0, l.dstLo, w, l.dstHi)});
        else
            moves.push_back({exRect(l.lo, 0, l.hi, h), exRect(l.dstLo, 0, l.dstHi, h)});
    }
    return moves;
}

Move Whole(QSize picture) { return {QRect(QPoint(), picture), QRect(QPoint(), picture)}; }

QImage PatternArea(QSize size)
{
    // Red at 128 and above never occurs in the unique source of a small picture.
    QImage image(size, QImage::Format_RGB32);
    // Red stays within 128 to 255; pixel (1, 0) gets 135, 40, 0. The unique source counts up from
    // 1, so its red byte would reach 128 only at its pixel number 8388608 (0x800000).
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(128 + (x * 7 + y * 3) % 128, (x * 40) % 256, (y * 40) % 256));
    return image;
}

std::string FirstDifference(const QImage& got, const QImage& want)
{
    if (got.size() != want.size())
        return "the sizes differ";
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            if (got.pixel(x, y) != want.pixel(x, y)) {
                std::ostringstream s;
                s << std::hex << "pixel (" << std::dec << x << ", " << y << ") is " << std::hex
                  << got.pixel(x, y) << ", should be " << want.pixel(x, y);
                return s.str();
            }
    return {};
}

QImage ExpectedScreen(const QImage& background, const QImage& source, QPoint at, const std::vector<Move>& moves)
{
    QImage screen = background.copy();
    // Copies run in list order, so where two destinations overlap the later one stays on top.
    for (const Move& m : moves) {
        EXPECT_EQ(m.src.size(), m.dst.size()) << "a move changes size";
        CopyPixels(source, m.src, screen, m.dst.topLeft() + at);
    }
    return screen;
}

void CheckMoves(const MoveCase& c)
{
    // With 13 by 9 spare pixels this offset leaves a margin on each side: 6 left, 7 right, 4
    // above, 5 below. Drawing that spills over an edge then lands on the background, where it can
    // be seen.
    const QPoint at(6, 4);
    EffectStageOptions o = UniqueOptions(c.number, c.picture, c.speed, c.picture + QSize(13, 9), at);
    o.background = PatternArea(o.canvasSize);
    EffectStage stage(o);
    const std::vector<Tick> ticks = RunEffect(stage, 5000, true);
    // Fatal, because the checkpoints index ticks by number: tick finishTick is ticks[finishTick -
    // 1].
    ASSERT_EQ(int(ticks.size()), c.finishTick) << c.what;
    EXPECT_TRUE(ticks.back().finished) << c.what;
    EXPECT_TRUE(ticks.back().map.complete()) << c.what;
    for (const MoveCheckpoint& check : c.checks) {
        ASSERT_LE(check.tick, c.finishTick) << c.what;
        const QImage want = ExpectedScreen(o.background, o.picture, at, check.moves);
        EXPECT_EQ(FirstDifference(ticks[size_t(check.tick - 1)].canvas, want), "")
            << c.what << ", tick " << check.tick << " (show-area coordinates)";
    }
    for (size_t k = 0; k < ticks.size(); ++k) {
        // The reported rectangle may be larger than the real change but must cover it; a tick that
        // changes nothing passes.
        const Tick& t = ticks[k];
        EXPECT_EQ(t.outside, 0) << c.what << ", tick " << k + 1;
        EXPECT_TRUE(t.actual.isEmpty() || t.changed.contains(t.actual)) << c.what << ", tick " << k + 1;
    }
}

} // namespace effectkit
