// Rolls: every tick's screen equals the frame composed whole, as a sheet being rolled out
// would look (background, flat picture behind the roll, the 30-line band mirrored).
#include "support/EffectKit.h"

#include <gtest/gtest.h>

using namespace effectkit;

namespace {

// The frame at trailing side s, composed whole from the background and the picture.
QImage Composed(const QImage& back, const QImage& picture, QPoint at, int number, int s)
{
    QImage frame = back.copy();
    const bool rows = number == 100 || number == 103;
    const bool far = number == 101 || number == 103;
    const int length = rows ? picture.height() : picture.width();
    const int across = rows ? picture.width() : picture.height();
    const int lo = far ? std::max(s - 30, 0) : s;
    const int hi = far ? s : std::min(s + 30, length);
    auto put = [&](int line, int fromLine) {
        for (int k = 0; k < across; ++k) {
            const QPoint dst = rows ? QPoint(k, line) : QPoint(line, k);
            const QPoint src = rows ? QPoint(k, fromLine) : QPoint(fromLine, k);
            frame.setPixel(at + dst, picture.pixel(src));
        }
    };
    for (int line = 0; line < length; ++line) {
        if (line >= lo && line < hi)
            put(line, lo + hi - 1 - line);
        else if (far ? line >= hi : line < lo)
            put(line, line);
    }
    return frame;
}

} // namespace

TEST(Rolls, EachTickShowsTheWholeComposedFrame)
{
    struct Case {
        int number;
        QSize size;
        int ticks;
    } cases[] = {{102, {40, 4}, 15}, {101, {40, 4}, 15}, {100, {4, 40}, 15}, {103, {4, 40}, 15},
                 {102, {10, 3}, 5}, {103, {3, 10}, 5}};   // narrower than the band
    for (const Case& c : cases) {
        const QPoint at(2, 3);
        EffectStageOptions o = UniqueOptions(c.number, c.size, 17, c.size + QSize(5, 6), at);
        o.background = QImage(c.size + QSize(5, 6), QImage::Format_RGB32);
        o.background.fill(0xFF4080C0);
        EffectStage stage(o);
        const auto ticks = RunEffect(stage, 100, true);
        ASSERT_EQ(int(ticks.size()), c.ticks) << c.number;
        const bool far = c.number == 101 || c.number == 103;
        const int length = (c.number == 100 || c.number == 103) ? c.size.height() : c.size.width();
        for (int k = 0; k + 1 < c.ticks; ++k) {
            const int s = far ? length - 3 * k : 3 * k;
            EXPECT_EQ(ticks[size_t(k)].canvas, Composed(o.background, o.picture, at, c.number, s))
                << c.number << ", tick " << k + 1;
        }
        EXPECT_TRUE(ticks.back().map.complete());
    }
}
