// Opposed halves: both halves come in at once from opposite sides, wiped in place or sliding
// in; the cut lies at size div 2 + 1.
#include "support/EffectKit.h"

#include <gtest/gtest.h>

using namespace effectkit;

namespace {

QRect R(int l, int t, int r, int b) { return exRect(l, t, r, b); }

// What one rectangle of the screen shows: the picture's rectangle `from` (same size).
struct Shows {
    QRect at;     // picture coordinates on screen
    QRect from;   // picture coordinates in the source
};

struct Case {
    const char* what;
    int number;
    QSize size;
    int speed;
    int tick;
    std::vector<Shows> shows;     // the parts of the picture rectangle that show the picture
    int ticks;                    // including the finishing tick
};

const std::vector<Case> cases = {
    {"top wipes right, bottom wipes left", 140, {10, 5}, 4, 2,
     {{R(0, 0, 4, 3), R(0, 0, 4, 3)}, {R(6, 3, 10, 5), R(6, 3, 10, 5)}}, 5},
    {"top wipes left, bottom wipes right", 139, {10, 5}, 4, 2,
     {{R(6, 0, 10, 3), R(6, 0, 10, 3)}, {R(0, 3, 4, 5), R(0, 3, 4, 5)}}, 5},
    {"left wipes down, right wipes up", 135, {5, 10}, 4, 2,
     {{R(0, 0, 3, 4), R(0, 0, 3, 4)}, {R(3, 6, 5, 10), R(3, 6, 5, 10)}}, 5},
    {"left wipes up, right wipes down", 136, {5, 10}, 4, 2,
     {{R(0, 6, 3, 10), R(0, 6, 3, 10)}, {R(3, 0, 5, 4), R(3, 0, 5, 4)}}, 5},
    {"top slides in from left, bottom from right", 138, {10, 5}, 4, 2,
     {{R(0, 0, 4, 3), R(6, 0, 10, 3)}, {R(6, 3, 10, 5), R(0, 3, 4, 5)}}, 5},
    {"top slides in from right, bottom from left", 137, {10, 5}, 4, 2,
     {{R(6, 0, 10, 3), R(0, 0, 4, 3)}, {R(0, 3, 4, 5), R(6, 3, 10, 5)}}, 5},
    {"left slides in from top, right from bottom", 133, {5, 10}, 4, 2,
     {{R(0, 0, 3, 4), R(0, 6, 3, 10)}, {R(3, 6, 5, 10), R(3, 0, 5, 4)}}, 5},
    {"left slides in from bottom, right from top", 134, {5, 10}, 4, 2,
     {{R(0, 6, 3, 10), R(0, 0, 3, 4)}, {R(3, 0, 5, 4), R(3, 6, 5, 10)}}, 5},
    // The first tick draws nothing; a slide past the end is held at the full length.
    {"first tick", 138, {10, 5}, 4, 1, {}, 5},
    {"slide held at the end", 138, {10, 5}, 4, 4, {{R(0, 0, 10, 5), R(0, 0, 10, 5)}}, 5},
    // A speed beyond the length: an empty frame, then the whole picture, then the end.
    {"speed beyond the picture", 133, {5, 10}, 50, 2, {{R(0, 0, 5, 10), R(0, 0, 5, 10)}}, 3},
    // One row: the second half is empty; the top half alone comes in.
    {"one row", 137, {10, 1}, 4, 2, {{R(6, 0, 10, 1), R(0, 0, 4, 1)}}, 5},
};

} // namespace

TEST(OpposedHalves, HalvesComeInFromOppositeSides)
{
    const QPoint at(3, 2);
    for (const Case& c : cases) {
        EffectStageOptions o = UniqueOptions(c.number, c.size, c.speed, c.size + QSize(6, 4), at);
        EffectStage stage(o);
        const auto ticks = RunEffect(stage, 100, true);
        ASSERT_EQ(int(ticks.size()), c.ticks) << c.what;
        const QImage& canvas = ticks[size_t(c.tick - 1)].canvas;
        QRegion covered;
        for (const Shows& s : c.shows) {
            covered |= s.at;
            for (int y = 0; y < s.at.height(); ++y)
                for (int x = 0; x < s.at.width(); ++x)
                    ASSERT_EQ(canvas.pixel(at + s.at.topLeft() + QPoint(x, y)),
                              o.picture.pixel(s.from.topLeft() + QPoint(x, y)))
                        << c.what << " at " << x << "," << y;
        }
        // Everything else of the picture rectangle still shows the background.
        for (int y = 0; y < c.size.height(); ++y)
            for (int x = 0; x < c.size.width(); ++x)
                if (!covered.contains(QPoint(x, y))) {
                    ASSERT_EQ(canvas.pixel(at + QPoint(x, y)), 0xFF000000u) << c.what << " at " << x << "," << y;
                }
        EXPECT_EQ(stage.Images.pbShow.copy(QRect(at, c.size)), o.picture.convertToFormat(QImage::Format_RGB32))
            << c.what;
    }
}
