// Rules every effect of the catalogue keeps, in and out, at awkward sizes and speeds: it
// finishes; it ends on the whole picture (in) or on the background the picture covered (out);
// it changes nothing outside the picture rectangle; each tick reports every pixel it changed;
// and a run right after another effect draws the same frames as a run alone.
#include "support/BlockMoves.h"
#include "support/EffectKit.h"

#include "effects/EffectTable.h"
#include "platform/Random.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <string>

using namespace effectkit;

namespace {

// One geometry for a run: the picture's size, the size of the area it is shown in, and the
// picture's top-left corner in area coordinates, which may be negative.
struct Placement {
    const char* what;
    QSize picture;
    QSize area;
    QPoint at;
};

// The last entry puts a 9 x 7 picture at (-3, 2) in a 12 x 8 area, so its three left columns and
// its bottom row fall off the canvas. The order matters: the run-after-another test picks its
// entry by index.
const Placement placements[] = {
    {"1x1", {1, 1}, {3, 3}, {1, 1}},
    {"2x1", {2, 1}, {4, 3}, {1, 1}},
    {"1x7", {1, 7}, {3, 9}, {1, 1}},
    {"7x3", {7, 3}, {9, 5}, {1, 1}},
    {"odd by odd", {13, 11}, {17, 14}, {3, 2}},
    {"partly outside the canvas", {9, 7}, {12, 8}, {-3, 2}},
};

std::vector<int> BuiltNumbers()
{
    std::vector<int> numbers;
    for (int n = 0; n < EffectCount; ++n)
        if (EffectBuilt(n))
            numbers.push_back(n);
    return numbers;
}

EffectStageOptions Options(int n, const Placement& p, int speed, bool out)
{
    EffectStageOptions o = UniqueOptions(n, p.picture, speed, p.area, p.at);
    // The background must be as large as the area, because Expected paints the picture into a copy
    // of it at the same offset.
    o.background = PatternArea(p.area);
    o.out = out;
    return o;
}

// The frame a finished run must leave: the bare background for out, the background with the
// picture over it for in. The painter clips whatever part of the picture lies outside the area.
QImage Expected(const EffectStageOptions& o)
{
    QImage image = o.background.copy();
    if (!o.out) {
        QPainter painter(&image);
        painter.drawImage(o.at, o.picture);
    }
    return image;
}

std::string Describe(int n, const Placement& p, int speed, bool out)
{
    return std::to_string(n) + (out ? " out, " : " in, ") + p.what + ", speed " + std::to_string(speed);
}

} // namespace

TEST(EffectCatalogue, EveryMemberFinishesWholeAndDrawsOnlyInsideThePicture)
{
    for (int n : BuiltNumbers())
        for (const Placement& p : placements)
            for (int speed : {1, 1000})
                for (bool out : {false, true}) {
                    const std::string what = Describe(n, p, speed, out);
                    const EffectStageOptions o = Options(n, p, speed, out);
                    EffectStage stage(o);
                    // The seed depends on the number alone, so a failing combination draws the
                    // same random sequence when repeated.
                    stage.Random.Seed(static_cast<std::uint64_t>(n + 1));
                    const std::vector<Tick> ticks = RunEffect(stage, 20000);
                    ASSERT_FALSE(ticks.empty()) << what;
                    ASSERT_TRUE(ticks.back().finished) << what << ": not finished";
                    // Comparing whole images also catches stray pixels left around the picture.
                    EXPECT_EQ(stage.Images.pbShow, Expected(o)) << what << ": wrong final frame";
                    const QRect inside = QRect(p.at, p.picture);
                    for (size_t k = 0; k < ticks.size(); ++k) {
                        const Tick& t = ticks[k];
                        // QRect::contains is false for a null rectangle, so a tick that changed
                        // nothing needs the second condition.
                        EXPECT_TRUE(inside.contains(t.actual) || t.actual.isEmpty())
                            << what << ", tick " << k + 1 << ": drew outside the picture";
                        // The reported rectangle may be larger than the real change, but never
                        // smaller.
                        EXPECT_TRUE(t.changed.contains(t.actual) || t.actual.isEmpty())
                            << what << ", tick " << k + 1 << ": change not reported";
                    }
                }
}

TEST(EffectCatalogue, AMemberRunAfterAnotherDrawsTheFramesItDrawsAlone)
{
    const std::vector<int> built = BuiltNumbers();
    const Placement& p = placements[4];
    for (size_t i = 0; i < built.size(); ++i) {
        // Adding the size before subtracting keeps the unsigned index from wrapping below zero;
        // the first member thus follows the last.
        const int before = built[(i + built.size() - 1) % built.size()];
        const int n = built[i];
        for (bool out : {false, true}) {
            const std::string what = std::to_string(n) + " after " + std::to_string(before);
            EffectStage alone(Options(n, p, 3, out));
            alone.Random.Seed(42);
            const std::vector<Tick> expected = RunEffect(alone, 20000, true);

            // The other effect runs first on the same frame; then the screen is reset.
            EffectStage pair(Options(before, p, 2, false));
            pair.Random.Seed(7);
            RunEffect(pair, 20000);
            pair.Restage(n, out, 3);
            // The first run has used up random numbers, so the generator is set back to the seed
            // of the lone run; speed and direction match it too.
            pair.Random.Seed(42);
            const std::vector<Tick> got = RunEffect(pair, 20000, true);
            // Equal lengths must be established first, since the loop indexes both vectors with
            // the same k.
            ASSERT_EQ(got.size(), expected.size()) << what;
            for (size_t k = 0; k < got.size(); ++k)
                ASSERT_EQ(got[k].canvas, expected[k].canvas) << what << ", tick " << k + 1;
        }
    }
}
