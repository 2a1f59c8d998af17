// Video items with a fake player: the size table, placement, the end rule, stopping as the
// cycle's media item and a clip without a picture.
#include "FakeMediaPlayer.h"
#include "MediaTestSupport.h"
#include "platform/Trace.h"
#include "show/Video.h"

#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

TEST(VideoSize, Table)
{
    struct Case {
        int mode;
        bool preview;
        int nw, nh, screen;
        QSize expected;
    };
    const Case cases[] = {
        {0, false, 320, 240, 1024, {320, 240}},
        {1, false, 320, 240, 1024, {640, 480}},
        {2, false, 320, 240, 1024, {256, 191}},
        {3, false, 320, 240, 1024, {512, 383}},
        {4, false, 320, 240, 1024, {724, 542}},    // 1024 / 1.4142 = 724.08; 543 - 1
        {5, false, 320, 240, 1024, {1024, 767}},
        {5, false, 640, 360, 1366, {1366, 767}},   // 768.375 rounds to 768
        {2, false, 100, 50, 1002, {250, 124}},     // 125 exactly
        {5, false, 4, 1, 10, {10, 1}},             // 2.5 rounds to even: 2
        {5, false, 4, 3, 14, {14, 9}},             // 10.5 rounds to even: 10, minus 1
        {3, true, 320, 240, 1024, {300, 224}},     // the preview rule wins
        {9, true, 640, 480, 1024, {300, 224}},
        {6, false, 320, 240, 1024, {320, 240}},    // unknown mode: natural size
        {-1, false, 176, 144, 1024, {176, 144}},
        {5, false, 0, 0, 1024, {0, 0}},            // no picture
        {5, true, 320, 0, 1024, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " preview " << c.preview << " " << c.nw << "x" << c.nh);
        EXPECT_EQ(VideoShownSize(c.mode, c.preview, c.nw, c.nh, c.screen), c.expected);
    }
}

struct Rig {
    bool appReady = (mediatest::App(), true);   // before any widget
    FakeMediaPlayer player;
    QWidget plBK;
    QWidget* panel;
    QStringList trace;
    gf::RandomSource random;
    int ended = 0;
    std::unique_ptr<VideoPlayer> video;

    explicit Rig(QSize area, int screenWidth = 1024)
    {
        plBK.resize(area);
        panel = new QWidget(&plBK);
        panel->show();
        random.Scripted = [](int n) { return n > 0 ? n - 1 : 0; };
        gf::SetTraceSink([this](const QString& l) { trace << l; });
        video = std::make_unique<VideoPlayer>(player, *panel, random);
        video->ScreenWidth = [screenWidth] { return screenWidth; };
        video->Ended = [this] { ++ended; };
    }
    ~Rig() { gf::SetTraceSink({}); }
};

TEST(VideoItem, CentredOrRandomPlacement)
{
    struct Case {
        QSize area;
        VideoParams params;
        QRect expected;
    };
    const Case cases[] = {
        {{1024, 768}, {0, false, false, 0}, {352, 264, 320, 240}},
        {{1024, 768}, {5, false, false, 0}, {0, 0, 1024, 767}},
        // Preview: always 300 wide, even in a narrower host, so it may start left of 0.
        {{152, 112}, {0, false, true, 0}, {-74, -56, 300, 224}},
        // Random placement takes Random(free space); this source answers its largest value.
        {{1024, 768}, {0, true, false, 0}, {703, 527, 320, 240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.expected.x() << "," << c.expected.y());
        Rig rig(c.area);
        rig.video->StartVideo("clip.avi", c.params);
        EXPECT_EQ(rig.panel->geometry(), c.expected);
        EXPECT_EQ(QRect(rig.video->PictureLeft, rig.video->PictureTop, rig.video->VideoWidth, rig.video->VideoHeight),
                  c.expected);
        EXPECT_EQ(rig.player.DisplayRect(), QRect(QPoint(0, 0), c.expected.size()));
        EXPECT_TRUE(rig.video->VideoPlaying);
        EXPECT_TRUE(rig.video->VidioTimer.isActive());
        EXPECT_TRUE(rig.player.Playing);
    }
}

TEST(VideoItem, EndsOnlyWhenPositionEqualsLength)
{
    Rig rig({1024, 768});
    rig.video->StartVideo("clip.avi", {0, false, false, 2500});
    EXPECT_EQ(rig.player.Position(), 2500) << "starts at the resume position";
    rig.player.Advance(1000);
    rig.video->VidioTimerTimer();
    EXPECT_EQ(rig.video->VideoResumePos, 3500);
    EXPECT_EQ(rig.ended, 0);

    // A clip whose position stops short of its length stays on.
    rig.player.At = rig.player.FileLength - 1;
    rig.player.Playing = false;
    for (int i = 0; i < 5; ++i)
        rig.video->VidioTimerTimer();
    EXPECT_EQ(rig.ended, 0);
    EXPECT_FALSE(rig.panel->isHidden());

    rig.player.ToEnd();
    rig.video->VidioTimerTimer();
    EXPECT_EQ(rig.ended, 1);
    EXPECT_EQ(rig.video->VideoResumePos, 0);
    EXPECT_FALSE(rig.video->VideoPlaying);
    EXPECT_FALSE(rig.video->VidioTimer.isActive());
    EXPECT_TRUE(rig.panel->isHidden());
    EXPECT_FALSE(rig.player.IsOpen());
}

TEST(VideoItem, StopKeepsTheResumePositionForTheNextClip)
{
    Rig rig({1024, 768});
    MediaItem& media = *rig.video;   // as the cycle holds it
    rig.video->StartVideo("a.avi", {0, false, false, 0});
    rig.player.Advance(4000);
    rig.video->VidioTimerTimer();
    media.Stop();   // the cycle moved on before the end
    EXPECT_FALSE(rig.video->VideoPlaying);
    EXPECT_TRUE(rig.panel->isHidden());
    EXPECT_EQ(rig.player.Log.mid(rig.player.Log.size() - 2), QStringList({"stop", "close"}));
    const qsizetype logged = rig.player.Log.size();
    media.Stop();   // nothing is open any more: nothing happens
    EXPECT_EQ(rig.player.Log.size(), logged);
    EXPECT_EQ(rig.video->VideoResumePos, 4000);
    rig.video->StartVideo("b.avi", {0, false, false, rig.video->VideoResumePos});
    EXPECT_EQ(rig.player.Position(), 4000);
    EXPECT_EQ(rig.ended, 0);
}

TEST(VideoItem, ClipWithoutPicturePlaysHiddenToItsEnd)
{
    for (bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "open fails" : "sound only");
        Rig rig({1024, 768});
        rig.player.Natural = QSize(0, 0);
        if (broken)
            rig.player.Broken << "sound.mp3";
        rig.video->StartVideo("sound.mp3", {5, false, false, 0});
        EXPECT_TRUE(rig.panel->isHidden());
        EXPECT_EQ(rig.video->VideoWidth, 0);
        EXPECT_EQ(rig.video->VideoHeight, 0);
        if (!broken) {
            rig.video->VidioTimerTimer();
            EXPECT_EQ(rig.ended, 0);
            rig.player.ToEnd();
        }
        rig.video->VidioTimerTimer();
        EXPECT_EQ(rig.ended, 1) << "the show goes on";
    }
}

// The panel of a playing clip: presses reach the run window's close rule, moves go nowhere
// (they would otherwise reach plBK, whose move rule closes the show).
TEST(VideoSurface, PressesReportedMovesSwallowed)
{
    mediatest::App();
    struct Area : QWidget {
        int moves = 0;
        void mouseMoveEvent(QMouseEvent*) override { ++moves; }
    } plBK;
    plBK.setMouseTracking(true);
    auto* surface = new gf::VideoSurface(&plBK);
    int presses = 0;
    surface->MouseDown = [&](QMouseEvent* e) { presses += e->button() == Qt::RightButton ? 10 : 1; };
    const QPointF at(5, 5);
    QMouseEvent move(QEvent::MouseMove, at, surface->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &move);
    EXPECT_EQ(plBK.moves, 0);
    QMouseEvent press(QEvent::MouseButtonPress, at, surface->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(surface, &press);
    EXPECT_EQ(presses, 10);
}

} // namespace
