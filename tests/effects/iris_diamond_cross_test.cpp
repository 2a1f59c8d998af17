// Iris, diamond and cross: what each tick shows, against shapes worked out from the member
// descriptions (regions take a pixel whose top-left point is inside; polygons by winding).
#include "support/EffectKit.h"

#include "effects/ShowPictureVar.h"
#include "platform/Random.h"

#include <QPolygon>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace effectkit;

namespace {

QRect R(int l, int t, int r, int b) { return exRect(l, t, r, b); }
QRegion Ellipse(int l, int t, int r, int b) { return QRegion(R(l, t, r, b), QRegion::Ellipse); }
QRegion Diamond(std::initializer_list<QPoint> corners)
{
    return QRegion(QPolygon(QList<QPoint>(corners)), Qt::WindingFill);
}
QRegion Picture(QSize size) { return QRegion(QRect(QPoint(), size)); }

struct Checkpoint {
    int tick;           // 1-based
    QRegion shown;      // picture coordinates, before clipping to the picture
};

struct Case {
    const char* what;
    int number;
    QSize size;
    int speed;
    int finishTick;
    std::vector<Checkpoint> checks;
};

const std::vector<Case> cases = {
    {"cross out: bars 20 wide and 10 high at s = 10; ends when s >= 101", 38, {200, 100}, 10, 12,
     {{1, {}}, {2, QRegion(R(91, 0, 111, 100)).united(R(0, 46, 200, 56))}}},
    {"cross out: e = 2 at s = 5 (2.5 to even)", 38, {200, 100}, 5, 22,
     {{2, QRegion(R(96, 0, 106, 100)).united(R(0, 49, 200, 53))}}},
    {"cross out: e = 4 at s = 7 (3.5 to even)", 38, {200, 100}, 7, 16,
     {{2, QRegion(R(94, 0, 108, 100)).united(R(0, 47, 200, 55))}}},
    {"cross in", 39, {200, 100}, 50, 4,
     {{1, {}},
      {2, QRegion(R(0, 0, 50, 25)).united(R(152, 0, 200, 25)).united(R(0, 77, 50, 100)).united(R(152, 77, 200, 100))},
      {3, Picture({200, 100}).subtracted(R(100, 0, 102, 100))}}},
    {"diamond out: corners (81, 51), (101, 61), (121, 51), (101, 41) at s = 20; ends at s = 200", 40,
     {200, 100}, 20, 11,
     {{1, {}}, {2, Diamond({{81, 51}, {101, 61}, {121, 51}, {101, 41}})}}},
    {"diamond in", 41, {200, 100}, 50, 5,
     {{1, Picture({200, 100}).subtracted(Diamond({{-99, 51}, {101, 151}, {301, 51}, {101, -49}}))},
      {3, Picture({200, 100}).subtracted(Diamond({{1, 51}, {101, 101}, {201, 51}, {101, 1}}))}}},
    {"iris open: (135, 90) to (165, 110) at s = 10", 42, {300, 200}, 10, 20,
     {{1, {}}, {2, Ellipse(135, 90, 165, 110)}, {19, Ellipse(-120, -80, 420, 280)}}},
    {"iris open: s = 181 still draws through the ellipse", 42, {300, 200}, 181, 3,
     {{2, Ellipse(-121, -81, 421, 281)}}},
    {"iris open, tall", 42, {200, 300}, 10, 20, {{2, Ellipse(90, 135, 110, 165)}}},
    {"iris close: first the corners", 43, {300, 200}, 50, 3,
     {{1, Picture({300, 200}).subtracted(Ellipse(0, 0, 300, 200))},
      {2, Picture({300, 200}).subtracted(Ellipse(75, 50, 225, 150))}}},
};

class IrisDiamondCross : public ::testing::TestWithParam<Case> {};

TEST_P(IrisDiamondCross, ShowsTheShapeOfEachTick)
{
    const Case& c = GetParam();
    EffectStage stage(UniqueOptions(c.number, c.size, c.speed, c.size + QSize(16, 12), {5, 8}));
    const auto ticks = RunEffect(stage, 1000);
    ASSERT_EQ(int(ticks.size()), c.finishTick) << c.what;
    EXPECT_TRUE(ticks.back().map.complete()) << c.what;
    for (const Checkpoint& check : c.checks)
        EXPECT_EQ(ticks[size_t(check.tick - 1)].map.differsFrom(check.shown.intersected(Picture(c.size))), "")
            << c.what << ", tick " << check.tick;
    for (size_t k = 0; k < ticks.size(); ++k) {
        EXPECT_EQ(ticks[k].misplaced, 0) << c.what << ", tick " << k + 1;
        if (k > 0) {
            EXPECT_TRUE(ticks[k - 1].map.within(ticks[k].map)) << c.what << ", tick " << k + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Members, IrisDiamondCross, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return "effect" + std::to_string(info.param.number) + "_case" +
                                    std::to_string(info.index);
                         });

// Under the region rule the ellipse inscribed in the picture leaves out the top row and the
// left column (but for its leftmost point) as well as the corners, so the first tick of 43
// draws them; the right column and bottom row stay inside near their middles.
TEST(IrisClose, FirstTickDrawsCornersTopRowAndLeftColumn)
{
    EffectStage stage(UniqueOptions(43, {300, 200}, 50));
    const auto ticks = RunEffect(stage, 10);
    const RevealMap& first = ticks.at(0).map;
    for (int x = 0; x < 300; ++x)
        EXPECT_TRUE(first.at(x, 0)) << x;
    for (int y = 0; y < 200; ++y)
        EXPECT_EQ(first.at(0, y), y != 100) << y;
    EXPECT_TRUE(first.at(1, 1) && first.at(298, 198));
    EXPECT_FALSE(first.at(150, 100) || first.at(150, 1) || first.at(1, 100) || first.at(299, 100) ||
                 first.at(150, 199));
}

// The centre comes from the frame: Random(H) first, then Random(W).
TEST(CircleFromARandomPoint, CentreDrawnHeightFirst)
{
    const QSize size(120, 90);
    EffectStage stage(UniqueOptions(44, size, 10));
    gf::RandomSource random(777);
    const int y = random(size.height());
    const int x = random(size.width());
    stage.Random.Seed(777);
    const auto ticks = RunEffect(stage, 100);
    // CircleLimit = nearest(150) = 150: fifteen drawing ticks.
    ASSERT_EQ(ticks.size(), 16u);
    EXPECT_EQ(ticks[1].map.differsFrom(Ellipse(x - 10, y - 10, x + 10, y + 10).intersected(Picture(size))), "");
    EXPECT_EQ(ticks[3].map.differsFrom(Ellipse(x - 30, y - 30, x + 30, y + 30).intersected(Picture(size))), "");
}

// From a corner the circle reaches the opposite corner only when s is the diagonal, which is
// the finishing tick.
TEST(CircleFromARandomPoint, FromACornerReachesTheFarCornerOnTheFinishingTick)
{
    EffectStage stage(UniqueOptions(44, {30, 40}, 10));
    stage.Frame->State().ScriptedRandom = [](int) { return 0; };
    const auto ticks = RunEffect(stage, 100);
    ASSERT_EQ(ticks.size(), 6u);   // s = 0 .. 40, then s = 50 = the diagonal
    EXPECT_FALSE(ticks[4].map.at(29, 39));
    EXPECT_TRUE(ticks[4].map.at(0, 39) && ticks[4].map.at(29, 0));
    EXPECT_TRUE(ticks[5].map.complete());
}

// Every tick against the member drawn with Qt's own regions: the union of what the ticks so
// far drew through (the shape, or the picture minus it), at odd sizes and proportions.
TEST(IrisDiamondCross, EveryTickMatchesQtRegions)
{
    using ShapeAt = std::function<QRegion(int s)>;
    struct Member {
        int number;
        bool inward;
        int start;
        int limit;     // opening: finished when s >= limit
        ShapeAt shape;
    };
    for (const QSize size : {QSize(37, 23), QSize(23, 41), QSize(30, 30)}) {
        const int w = size.width(), h = size.height();
        const float aspect = float(h) / float(w);
        auto e = [=](int s) { return int(std::nearbyint(double(s) * double(aspect))); };
        const int hw = (w + 2) / 2, hh = (h + 2) / 2;
        auto box = [=](int s) {
            return w >= h ? R(w / 2 - s * w / h, h / 2 - s, w / 2 + s * w / h, h / 2 + s)
                          : R(w / 2 - s, h / 2 - s * h / w, w / 2 + s, h / 2 + s * h / w);
        };
        const int irisLimit = int(std::nearbyint(std::sqrt(double((w / 2) * (w / 2) + (h / 2) * (h / 2))))) + 2;
        const int diagonal = int(std::nearbyint(std::sqrt(double(w * w + h * h))));
        auto diamond = [=](int s) { return Diamond({{hw - s, hh}, {hw, hh + e(s)}, {hw + s, hh}, {hw, hh - e(s)}}); };
        auto cross = [=](int s) { return QRegion(R(hw - s, 0, hw + s, h)).united(R(0, hh - e(s), w, hh + e(s))); };
        const std::vector<Member> members = {
            {38, false, 0, hw, cross},
            {39, true, hw, 0, cross},
            {40, false, 0, w, diamond},
            {41, true, w, 0, diamond},
            {42, false, 0, irisLimit, [=](int s) { return QRegion(box(s), QRegion::Ellipse); }},
            {43, true, std::min(w, h) / 2, 0, [=](int s) { return QRegion(box(s), QRegion::Ellipse); }},
            {44, false, 0, diagonal, [=](int s) { return Ellipse(w / 3 - s, 2 - s, w / 3 + s, 2 + s); }},
        };
        for (const Member& m : members) {
            EffectStage stage(UniqueOptions(m.number, size, 3, size + QSize(4, 4), {2, 1}));
            // The random centre of 44: its row is drawn first (2), then its column (w div 3).
            int draws = 0;
            stage.Frame->State().ScriptedRandom = [&](int) { return draws++ == 0 ? 2 : w / 3; };
            const auto ticks = RunEffect(stage, 1000);
            QRegion shown;
            int s = m.start;
            for (size_t k = 0; k < ticks.size(); ++k) {
                const bool last = k + 1 == ticks.size();
                shown |= last ? Picture(size) : m.inward ? Picture(size).subtracted(m.shape(s)) : m.shape(s);
                ASSERT_EQ(ticks[k].map.differsFrom(shown.intersected(Picture(size))), "")
                    << m.number << " " << w << "x" << h << ", tick " << k + 1;
                s += m.inward ? -3 : 3;
            }
            // The finishing tick is the first whose s has reached the end.
            const int finalS = s - (m.inward ? -3 : 3);
            if (m.inward)
                EXPECT_TRUE(finalS <= 0 && finalS + 3 > 0) << m.number;
            else
                EXPECT_TRUE(finalS >= m.limit && finalS - 3 < m.limit) << m.number;
        }
    }
}

} // namespace
