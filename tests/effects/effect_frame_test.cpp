// The effect frame: number choice, skipped and missing numbers, effects off, the images of in
// and out effects in both show modes, the show-mode-1 remap, timer intervals and extra
// values, corrected speeds and empty pictures, and the pair test over every built number.
#include "support/EffectKit.h"

#include "effects/EffectTable.h"
#include "effects/families/RectangleWipes.h"
#include "platform/Random.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <map>

using namespace effectkit;

namespace {

// Runs effects through EffectRunner on small in-memory images and compares the screen, pbShow,
// with pictures painted separately by QPainter. A test sets up a Show, an item and a list of
// effect numbers, calls StartEffect, and then steps until the effect reports that it has finished.
// The runner works on the Show's own images and random source, so a test can stage or seed them
// between calls and read the results there. StartEffect picks the number and prepares the images,
// so seeds and reference pictures that depend on the earlier state must be set up before it.
const QRgb Back = 0xFF204060;

// The background, the screen and the work image start with equal pixels, so a later difference
// comes from the effect or from the test itself. The default 30 x 20 picture at (10, 12) leaves
// background on all four sides of the 80 x 60 screen, which exposes drawing outside the picture.
struct Show {
    explicit Show(QSize area = {80, 60}, QSize picture = {30, 20}, QPoint at = {10, 12})
    {
        QImage back(area, QImage::Format_RGB32);
        back.fill(Back);
        images.imgBK = back;
        images.pbShow = back.copy();
        images.imgTemp = back.copy();
        images.imgPicture = UniqueSource(picture);
        images.ShowWidth = area.width();
        images.ShowHeight = area.height();
        images.PictureLeft = at.x();
        images.PictureTop = at.y();
    }
    ShowImages images;
    gf::RandomSource random;
};

TPictureInfo makeItem(bool randomEffects, int speed = 25)
{
    // A source of its own, so that building an item takes no draws from the seeded source of the
    // show.
    gf::RandomSource defaults;
    TPictureInfo item(defaults);
    item.EffectsOn = true;
    item.RandomEffects = randomEffects;
    item.EffectSpeed = speed;
    item.PlayMusic = true;
    return item;
}

TSSBArray makeList(const char* text)
{
    TSSBArray list;
    list.LoadFromText(text);
    return list;
}

// Counts the StepEffect calls, the finishing one included, and returns 0 if nothing is running. An
// effect that never ends gives up at 100001, so it shows up as a wrong count or picture instead of
// a hang.
int runToEnd(EffectRunner& frame)
{
    int ticks = 0;
    while (frame.Running()) {
        ++ticks;
        if (frame.StepEffect().finished)
            break;
        if (ticks > 100000)
            break;
    }
    return ticks;
}

// Paints over a copy of the current imgBK. In show mode 1 StartEffect replaces imgBK with the
// previous screen, so there the expected picture has to be made before the start.
QImage withPicture(const ShowImages& images, QPoint at)
{
    QImage expected = images.imgBK.copy();
    QPainter p(&expected);
    p.drawImage(at, images.imgPicture);
    return expected;
}

TEST(EffectFrame, SequentialChoiceContinuesThroughTheList)
{
    Show show;
    EffectRunner frame(show.images, show.random, 0);
    TPictureInfo item = makeItem(false);
    TSSBArray list = makeList("5;7;");
    const int expected[] = {5, 7, 5};
    for (int i = 0; i < 3; ++i) {
        // The direction alternates in, out, in, while the list moves on by one at every start: the
        // out effect takes 7, and the third start wraps round to 5.
        frame.StartEffect(item, list, i % 2 == 0);
        EXPECT_EQ(frame.CurrentEffect, expected[i]);
        runToEnd(frame);
    }
}

TEST(EffectFrame, RandomChoiceDrawsAnIndexAndMakesItCurrent)
{
    for (std::uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
        Show show;
        EffectRunner frame(show.images, show.random, 0);
        TPictureInfo item = makeItem(true);
        TSSBArray list = makeList("104;105;106;111;");
        // A second source with the same seed foretells the draw. This holds only while the choice
        // is the first draw StartEffect makes and its bound is the list length, 4.
        const int index = gf::RandomSource(seed)(4);
        show.random.Seed(seed);
        frame.StartEffect(item, list, true);
        EXPECT_EQ(frame.CurrentEffect, list.Numbers[size_t(index)]);
        EXPECT_EQ(list.Current, index);
    }
}

// Returns -1 when every number can run; the list in the next test then leaves that entry out.
int firstUnbuilt()
{
    for (int n = 0; n < EffectCount; ++n)
        if (!EffectBuilt(n))
            return n;
    return -1;
}

TEST(EffectFrame, NumbersItCannotRunAreSkipped)
{
    const int unbuilt = firstUnbuilt();
    // 500 lies above the table and -3 below it, so 106 is the only entry left, whichever index is
    // drawn or reached.
    const QByteArray text = "500;-3;" + (unbuilt >= 0 ? QByteArray::number(unbuilt) + ";" : "") + "106;";
    for (bool random : {false, true}) {
        for (std::uint32_t seed : {1u, 2u, 3u}) {
            Show show;
            EffectRunner frame(show.images, show.random, 0);
            TPictureInfo item = makeItem(random);
            TSSBArray list = makeList(text.constData());
            show.random.Seed(seed);
            const EffectStartOutcome start = frame.StartEffect(item, list, true);
            EXPECT_EQ(start.kind, EffectStartKind::Running);
            EXPECT_EQ(frame.CurrentEffect, 106);
        }
    }
}

TEST(EffectFrame, RandomChoiceIsEvenAmongTheNumbersThatRun)
{
    // Drawing an index and walking on past unrunnable entries would give 105 five chances
    // in six here.
    Show show({20, 20}, {10, 10});
    EffectRunner frame(show.images, show.random, 0);
    TPictureInfo item = makeItem(true);
    TSSBArray list = makeList("104;500;501;502;503;105;");
    // Seeded once, before the loop, so the 600 choices are successive draws of one repeatable
    // sequence.
    show.random.Seed(7);
    std::map<int, int> counts;
    for (int i = 0; i < 600; ++i) {
        frame.StartEffect(item, list, true);
        ++counts[frame.CurrentEffect];
        runToEnd(frame);
    }
    EXPECT_EQ(counts[104] + counts[105], 600);
    // An even choice gives about 300 each with a standard deviation near 12, so 240 leaves wide
    // room. Walking on past unrunnable entries would leave 104 with only about 100.
    EXPECT_GT(counts[104], 240);
    EXPECT_GT(counts[105], 240);
}

TEST(EffectFrame, EffectsOffAndListsWithoutANumberShowAndHideAtOnce)
{
    // Effects off must win over a number that could run. With effects on, an empty list and a list
    // whose numbers all lie outside the table must end the same way.
    struct Case {
        bool effectsOn;
        const char* list;
        bool playMusic; // makes no difference to the frame: the run window decides the music
    } cases[] = {{false, "104;", false}, {true, "", true}, {true, "500;161;", true}};
    for (const Case& c : cases) {
        Show show;
        EffectRunner frame(show.images, show.random, 0);
        TPictureInfo item = makeItem(false);
        item.EffectsOn = c.effectsOn;
        item.PlayMusic = c.playMusic;
        TSSBArray list = makeList(c.list);
        const EffectStartOutcome in = frame.StartEffect(item, list, true);
        EXPECT_EQ(in.kind, EffectStartKind::ShownAtOnce) << c.list;
        EXPECT_FALSE(frame.Running());
        EXPECT_EQ(show.images.pbShow, withPicture(show.images, {10, 12})) << c.list;
        // Only the picture's rectangle is reported as changed, not the whole screen.
        EXPECT_EQ(in.changed, QRect(10, 12, 30, 20));

        const EffectStartOutcome out = frame.StartEffect(item, list, false);
        EXPECT_EQ(out.kind, EffectStartKind::HiddenAtOnce);
        // Hiding puts back the background, which the showing before it must therefore have left
        // untouched.
        EXPECT_EQ(show.images.pbShow, show.images.imgBK);
    }
}

TEST(EffectFrame, EffectsOffInShowModeOneShowsTheComposedScreen)
{
    Show show;
    EffectRunner frame(show.images, show.random, 1);
    int composed = 0;
    // Stands in for the caller that lays out the next screen: it paints into imgTemp, and the
    // counter shows that one start composes once.
    frame.SetComposeNextScreen([&](TPictureInfo&, ShowImages& images) {
        ++composed;
        QPainter p(&images.imgTemp);
        p.drawImage(images.PictureLeft, images.PictureTop, images.imgPicture);
        p.fillRect(0, 0, 5, 5, Qt::red); // the caption
    });
    TPictureInfo item = makeItem(false);
    item.EffectsOn = false;
    TSSBArray list = makeList("104;");
    EXPECT_EQ(frame.StartEffect(item, list, true).kind, EffectStartKind::ShownAtOnce);
    EXPECT_EQ(composed, 1);
    // The composed screen is now the picture to show, so its origin moves to the top left corner.
    EXPECT_EQ(show.images.PictureLeft, 0);
    EXPECT_EQ(show.images.PictureTop, 0);
    EXPECT_EQ(show.images.pbShow, show.images.imgTemp);
    // The pixel (2, 2) is in the caption and outside the picture's place at (10, 12), so it turns
    // red only if the whole composed screen was copied.
    EXPECT_EQ(show.images.pbShow.pixel(2, 2), QColor(Qt::red).rgb());
}

TEST(EffectFrame, InAndOutImagesInShowModeZero)
{
    Show show;
    EffectRunner frame(show.images, show.random, 0);
    TPictureInfo item = makeItem(false, 7);
    TSSBArray list = makeList("104;111;");
    const EffectStartOutcome in = frame.StartEffect(item, list, true);
    EXPECT_EQ(in.kind, EffectStartKind::Running);
    EXPECT_EQ(in.ShowTimerInterval, 10);
    // A reference to the runner's live state: the checks after the second start read the out
    // effect's values through it.
    const EffectState& v = frame.State();
    EXPECT_EQ(v.ShowSource, &show.images.imgPicture);
    EXPECT_EQ(v.ShowBack, &show.images.imgBK);
    EXPECT_EQ(v.ShowCanvas, &show.images.pbShow);
    EXPECT_EQ(QRect(v.PicLeft, v.PicTop, v.PicWidth, v.PicHeight), QRect(10, 12, 30, 20));
    EXPECT_EQ(v.StepSize, 7);
    EXPECT_TRUE(v.EffectIn);
    // The patch of background under the picture is cut out at the in effect's start; the out
    // effect later draws it as its source.
    EXPECT_EQ(show.images.imgClearPicture, show.images.imgBK.copy(10, 12, 30, 20));
    runToEnd(frame);
    EXPECT_EQ(show.images.pbShow, withPicture(show.images, {10, 12}));

    // The out effect keeps the in effect's position even when the staging moved on.
    show.images.PictureLeft = 0;
    show.images.PictureTop = 0;
    // Taken before the out effect starts, because imgClearBK must hold the screen as it was then,
    // with the picture on it.
    const QImage screen = show.images.pbShow.copy();
    const EffectStartOutcome out = frame.StartEffect(item, list, false);
    EXPECT_EQ(frame.CurrentEffect, 111);
    // Hiding is drawn like showing with other images: the clean patch is the source and the screen
    // with the picture is the back.
    EXPECT_EQ(v.ShowSource, &show.images.imgClearPicture);
    EXPECT_EQ(v.ShowBack, &show.images.imgClearBK);
    EXPECT_EQ(show.images.imgClearBK, screen);
    EXPECT_EQ(QPoint(v.PicLeft, v.PicTop), QPoint(10, 12));
    EXPECT_FALSE(v.EffectIn);
    runToEnd(frame);
    EXPECT_EQ(show.images.pbShow, show.images.imgBK);
}

TEST(EffectFrame, ShowModeOneTurnsTheWholeScreen)
{
    Show show;
    const QImage next = withPicture(show.images, {10, 12}); // staged background + picture
    // A colour unlike the staged background, so the check on imgBK can tell the previous screen
    // from the staged one.
    show.images.pbShow.fill(0xFF999999); // the previous screen
    const QImage previous = show.images.pbShow.copy();
    EffectRunner frame(show.images, show.random, 1);
    TPictureInfo item = makeItem(false, 9);
    TSSBArray list = makeList("22;");
    frame.StartEffect(item, list, true);
    const EffectState& v = frame.State();
    EXPECT_EQ(QRect(v.PicLeft, v.PicTop, v.PicWidth, v.PicHeight), QRect(0, 0, 80, 60));
    EXPECT_EQ(v.ShowSource, &show.images.imgTemp);
    EXPECT_EQ(show.images.imgBK, previous);
    EXPECT_EQ(show.images.PictureLeft, 0);
    // No composer is set here, so the runner itself has to build the next screen from the staged
    // background and the picture.
    EXPECT_EQ(show.images.imgTemp, next);
    runToEnd(frame);
    EXPECT_EQ(show.images.pbShow, next);
}

TEST(EffectFrame, ShowModeOneRemapsStretchNumbers)
{
    // The stretch numbers 120 to 128 move up by ten in this mode, so 124 has to start as 134.
    for (int n = 120; n <= 128; ++n) {
        Show show;
        EffectRunner frame(show.images, show.random, 1);
        TPictureInfo item = makeItem(false);
        const QByteArray text = QByteArray::number(n) + ";";
        TSSBArray list = makeList(text.constData());
        const EffectStartOutcome start = frame.StartEffect(item, list, true);
        // Until the remapped number's family exists, the item runs with its effects off.
        if (EffectBuilt(n + 10)) {
            EXPECT_EQ(frame.CurrentEffect, n + 10);
        } else {
            EXPECT_EQ(start.kind, EffectStartKind::ShownAtOnce);
        }
    }
}

TEST(EffectFrame, TimerIntervalsAndExtraValues)
{
    for (int n = 0; n < EffectCount; ++n) {
        int interval = 10;
        if ((n >= 24 && n <= 31) || n == 74 || n == 81 || (n >= 145 && n <= 148))
            interval = 30;
        else if (n >= 129 && n <= 132)
            interval = 50;
        else if (n == 47 || n == 116 || n == 117 || n >= 157)
            interval = 1;
        EXPECT_EQ(EffectRowOf(n).rules.interval, interval) << n;
        // Catches a row added, dropped or moved in the table, which would give effects the rules
        // of a neighbour.
        EXPECT_EQ(EffectRowOf(n).number, n);
        EXPECT_TRUE(EffectBuilt(n)) << n;
    }
    using X = EffectExtra;
    const std::pair<int, X> extras[] = {{32, X::PointBottomLeft}, {33, X::PointTopLeft},
                                        {34, X::PointBottomRight}, {35, X::PointTopRight},
                                        {36, X::PointCentre}, {37, X::PointRandom},
                                        {44, X::PointRandom}, {118, X::StripCountRows},
                                        {119, X::StripCountColumns}, {38, X::None}};
    for (const auto& [n, extra] : extras)
        EXPECT_EQ(EffectRowOf(n).rules.extra, extra) << n;
    // Band sizes of the ragged boxes: 15 for the even member of each pair, 5 for the odd.
    for (int n : {2, 4, 6, 8, 10, 16})
        EXPECT_EQ(EffectRowOf(n).params.band, 15) << n;
    for (int n : {3, 5, 7, 9, 11, 17})
        EXPECT_EQ(EffectRowOf(n).params.band, 5) << n;

    // A height of 25 is no multiple of ten, so the count must drop the remainder. The list runs in
    // order: 118 divides the height, then 119 the width.
    Show show({80, 60}, {30, 25});
    EffectRunner frame(show.images, show.random, 0);
    TPictureInfo item = makeItem(false);
    TSSBArray list = makeList("118;119;");
    frame.StartEffect(item, list, true);
    EXPECT_EQ(frame.State().Fields<effects::rectangleWipes::Fields>().StripCount, 2);   // 25 div 10
    runToEnd(frame);
    frame.StartEffect(item, list, false);
    EXPECT_EQ(frame.State().Fields<effects::rectangleWipes::Fields>().StripCount, 3);   // 30 div 10
}

TEST(EffectFrame, SpeedsAreCorrectedAndEmptyPicturesFinishAtOnce)
{
    struct Case {
        int speed;
        int stepSize;
        // Step 1 shows the 3 rows in three ticks and needs a fourth to finish. Step 2 takes two
        // rows, then finishes with the last one. The largest speed is cut to 1 << 24 and finishes
        // at once.
        int ticks;   // 104 on a 30 x 3 picture
    } cases[] = {{0, 1, 4}, {-5, 1, 4}, {2, 2, 2}, {2147483647, 1 << 24, 1}};
    for (const Case& c : cases) {
        Show show({80, 60}, {30, 3});
        EffectRunner frame(show.images, show.random, 0);
        TPictureInfo item = makeItem(false, c.speed);
        TSSBArray list = makeList("104;");
        frame.StartEffect(item, list, true);
        EXPECT_EQ(frame.State().StepSize, c.stepSize);
        EXPECT_EQ(runToEnd(frame), c.ticks) << c.speed;
        EXPECT_EQ(show.images.pbShow, withPicture(show.images, {10, 12}));
    }
    // One zero side is enough to make a picture empty. The start still reports Running, so the
    // caller steps once and gets the finish with no changed area.
    for (QSize empty : {QSize(0, 0), QSize(0, 10), QSize(10, 0)}) {
        Show show({80, 60}, empty);
        EffectRunner frame(show.images, show.random, 0);
        TPictureInfo item = makeItem(false);
        TSSBArray list = makeList("15;");
        EXPECT_EQ(frame.StartEffect(item, list, true).kind, EffectStartKind::Running);
        const EffectStepOutcome step = frame.StepEffect();
        EXPECT_TRUE(step.finished);
        EXPECT_TRUE(step.changed.isEmpty());
        EXPECT_FALSE(frame.Running());
        EXPECT_EQ(show.images.pbShow, show.images.imgBK);
    }
}

// Every built effect B runs the same after another effect A as it runs alone: no routine
// reads state that its start routine did not set.
TEST(EffectFrame, PairRunsMatchSingleRuns)
{
    std::vector<int> built;
    for (int n = 0; n < EffectCount; ++n)
        if (EffectBuilt(n))
            built.push_back(n);
    ASSERT_FALSE(built.empty());
    for (size_t i = 0; i < built.size(); ++i) {
        // Each effect runs after the next built number, and the last after the first, so every
        // effect takes both parts once without trying every possible pair.
        const int a = built[(i + 1) % built.size()];
        const int b = built[i];
        // Each call builds a new show and runner, so the effect run beforehand is the only
        // difference between the two recordings.
        auto frames = [&](bool afterA) {
            Show show({50, 40}, {33, 21}, {6, 9});
            EffectRunner frame(show.images, show.random, 0);
            TPictureInfo item = makeItem(false, 6);
            const QByteArray text = QByteArray::number(a) + ";" + QByteArray::number(b) + ";";
            // The temporary byte array lives until the end of this statement, so the text is still
            // valid while makeList reads it.
            TSSBArray list = makeList(afterA ? text.constData() : (QByteArray::number(b) + ";").constData());
            if (afterA) {
                frame.StartEffect(item, list, true);
                runToEnd(frame);
                // The picture left by A is wiped so that B starts from the same screen as when it
                // runs alone.
                show.images.pbShow = show.images.imgBK.copy();
            }
            // Must come after A, which may have drawn from the same source; otherwise B could get
            // other random values than in the run alone.
            show.random.Seed(99);
            frame.StartEffect(item, list, true);
            EXPECT_EQ(frame.CurrentEffect, b);
            std::vector<QImage> out;
            // The limit also bounds memory: 5000 frames of 50 x 40 pixels at four bytes take about
            // 40 MB.
            while (frame.Running() && out.size() < 5000) {
                const EffectStepOutcome step = frame.StepEffect();
                out.push_back(show.images.pbShow.copy());
                if (step.finished)
                    break;
            }
            return out;
        };
        const auto alone = frames(false);
        const auto paired = frames(true);
        // Stops the test on unequal lengths, which keeps the index into paired within range below.
        ASSERT_EQ(alone.size(), paired.size()) << a << " then " << b;
        for (size_t k = 0; k < alone.size(); ++k)
            ASSERT_EQ(alone[k], paired[k]) << a << " then " << b << ", tick " << k + 1;
    }
}

} // namespace
