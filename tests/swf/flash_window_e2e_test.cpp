// The flash window on a private X server, as a viewer and a screen-saver daemon meet it: a
// movie in a daemon's window plays inside that window and the viewer's mouse closes nothing;
// the run window's menu and its second password prompt stay above a full-screen movie; in the
// preview a click and the closing keys over the movie close nothing. Skips without Xvfb.
#include "run/RunFixture.h"
#include "settings/ReadWriteSetting.h"
#include "support/SwfWriter.h"
#include "support/XvfbHarness.h"

#include <QDir>
#include <QThread>
#include <gtest/gtest.h>
// Xlib last: its macros (None, Bool, Status) clash with the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace runtest;
using namespace xvfb;

namespace {

constexpr unsigned kMovieRed = 0xFF0000;

// A 160 x 120 movie of 1200 frames at 24 a second: a red stage with a white bar that moves,
// so it plays for the whole test.
QByteArray RedMovie()
{
    gf::test::SwfWriter movie(QSize(160, 120), 24);
    gf::test::SwfShape stage;
    stage.rectangle(QRect(0, 0, 3200, 2400), stage.solidFill(Qt::red));
    movie.defineShape(1, stage);
    gf::test::SwfShape bar;
    bar.rectangle(QRect(0, 0, 200, 200), bar.solidFill(Qt::white));
    movie.defineShape(2, bar);
    movie.place(1, 1);
    movie.place(2, 2);
    for (int frame = 0; frame < 1200; ++frame) {
        if (frame > 0)
            movie.move(2, QTransform::fromTranslate(frame % 150 * 20, 0));
        movie.showFrame();
    }
    return movie.finish('C');
}

class FlashWindowEndToEnd : public ServerTest {
protected:
    void SetUp() override
    {
        App();
        ServerTest::SetUp();
        if (!Ready())
            return;
        ASSERT_TRUE(FakeInput::Available()) << "libXtst is not available";
        fixture.Items = {FixtureItem{Qt::red, {40, 30}, 1}};
        fixture.Items[0].MediaPayload = RedMovie();
    }

    // The viewer's settings as the player will read them: a password and every closing event.
    void SaveSettings()
    {
        TRWSetting settings(fixture.Project["ProjectName"], dir.filePath("registry.reg"));
        settings.EnabledPassword = true;
        settings.SetPassword("ab");
        settings.MouseMove = settings.MouseLeftClick = settings.MouseRightClick = true;
        settings.MouseDoubleClick = settings.EscKey = settings.EnterKey = true;
        settings.MouseSensitivity = 0;
        ASSERT_TRUE(settings.Save()) << settings.SaveProblem.toStdString();
    }

    void Start(const QStringList& arguments)
    {
        player.Start(fixture.Write(dir), QStringList{"--trace"} + arguments, dir.path());
        ASSERT_TRUE(player.Running());
        ASSERT_TRUE(player.WaitFor("flash playing from frame", 0, 20000)) << player.All().toStdString();
    }

    void TypePassword(Display* x)
    {
        FakeInput::Key(x, XK_a);
        FakeInput::Key(x, XK_b);
        FakeInput::Key(x, XK_Return);
    }

    void EndBySigterm()
    {
        player.Process.terminate();
        EXPECT_TRUE(player.Ended(5000)) << player.All().toStdString();
    }

    FixtureShow fixture;
    Player player;
};

TEST_F(FlashWindowEndToEnd, AMovieInADaemonsWindowStaysInsideItAndTheMouseClosesNothing)
{
    Display* x = XvfbServer::Shared().X();
    SaveSettings();
    const Window host = XCreateSimpleWindow(x, DefaultRootWindow(x), 40, 30, 320, 240, 0, 0, 0x00FF00);
    XMapWindow(x, host);
    XSync(x, False);
    Start({"--window-id", QString::number(host)});

    // Inside the host the movie; outside it what was there (the host's own green border area
    // is covered, the rest of the screen is not the movie).
    EXPECT_TRUE(waitFor([&] { return rootPixel(x, 40 + 160, 30 + 200) == kMovieRed; }, 5000))
        << std::hex << rootPixel(x, 40 + 160, 30 + 200);
    for (QPoint outside : {QPoint(20, 20), QPoint(600, 400), QPoint(380, 300)})
        EXPECT_NE(rootPixel(x, outside.x(), outside.y()), kMovieRed) << outside.x() << "," << outside.y();

    for (int step = 0; step < 12; ++step)
        FakeInput::Move(x, 60 + step * 20, 50 + step * 15);
    FakeInput::Click(x, 40 + 160, 30 + 120, 1);
    EXPECT_FALSE(player.Ended(1500)) << player.All().toStdString();
    EXPECT_EQ(player.Find("close requested"), -1) << player.All().toStdString();
    EXPECT_EQ(windowTitled(x, "Screensaver Password"), 0u);
    EndBySigterm();
    XDestroyWindow(x, host);
    XSync(x, False);
}

TEST_F(FlashWindowEndToEnd, TheMenuAndTheRunWindowsSecondPromptStayAboveTheMovie)
{
    Display* x = XvfbServer::Shared().X();
    SaveSettings();
    fixture.Project["RightClickMenu"] = "1";
    Start({"/S"});
    ASSERT_TRUE(waitFor([&] { return rootPixel(x, kWidth / 2, kHeight - 20) == kMovieRed; }, 5000));

    // The right button opens the run window's menu over the movie; it stays there.
    FakeInput::Click(x, 100, 100, 3);
    ASSERT_TRUE(waitFor([&] { return rootPixel(x, 110, 106) != kMovieRed; }, 3000)) << "no menu";
    QThread::msleep(1500);
    EXPECT_NE(rootPixel(x, 110, 106), kMovieRed) << "the movie covered the menu";
    FakeInput::Key(x, XK_Escape);
    ASSERT_TRUE(waitFor([&] { return rootPixel(x, 110, 106) == kMovieRed; }, 3000)) << "the menu stayed";

    // A left click asks the flash window's password, then the run window's: the second prompt
    // stays above the movie and takes the keys.
    fixture.Project["RightClickMenu"] = "0";
    EndBySigterm();
    Start({"/S"});
    FakeInput::Click(x, 100, 100, 1);
    ASSERT_TRUE(waitFor([&] { return windowTitled(x, "Screensaver Password") != 0; }, 5000)) << player.All().toStdString();
    TypePassword(x);
    ASSERT_TRUE(player.WaitFor("close requested: close message", 0, 5000)) << player.All().toStdString();
    ASSERT_TRUE(waitFor([&] { return windowTitled(x, "Screensaver Password") != 0; }, 5000)) << "no second prompt";
    QThread::msleep(1500);
    EXPECT_NE(rootPixel(x, kWidth / 2, kHeight / 2), kMovieRed) << "the movie covered the prompt";
    TypePassword(x);
    EXPECT_TRUE(player.Ended(5000)) << player.All().toStdString();
}

TEST_F(FlashWindowEndToEnd, InThePreviewAClickAndTheClosingKeysOverAMovieCloseNothing)
{
    Display* x = XvfbServer::Shared().X();
    SaveSettings();
    const Window host = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 320, 240, 0, 0, 0);
    XMapWindow(x, host);
    XSync(x, False);
    Start({"/P", QString::number(host)});

    FakeInput::Click(x, 160, 120, 1);
    FakeInput::Key(x, XK_Escape);
    FakeInput::Key(x, XK_Return);
    EXPECT_FALSE(player.Ended(1500)) << player.All().toStdString();
    EXPECT_EQ(player.Find("close requested"), -1) << player.All().toStdString();
    EXPECT_EQ(windowTitled(x, "Screensaver Password"), 0u);
    EndBySigterm();
    XDestroyWindow(x, host);
    XSync(x, False);
}

} // namespace
