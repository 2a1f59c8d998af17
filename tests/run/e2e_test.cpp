// The real program on a private X server (Xvfb): full screen covering the screen with a staged
// picture on its background, Esc ends it, a second instance ends at once, and the preview
// runs as the child of a host window at its size and ends with it. Skips without Xvfb.
#include "TestPaths.h"
#include "run/RunFixture.h"
#include "support/XvfbHarness.h"

#include "platform/x11/ForeignWindow.h"
#include "platform/x11/ScreenSaverInhibit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
// Xlib last: its macros (None, Bool, Status) clash with the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace runtest;

namespace {

using namespace xvfb;

class EndToEnd : public ServerTest {
protected:
    void SetUp() override
    {
        App();
        ServerTest::SetUp();
        if (!Ready())
            return;
        FixtureShow fixture;
        fixture.Project["HoldTime"] = "60"; // hold long enough to look at it
        fixture.Items.resize(1);
        fixture.Items[0].EffectsOn = false;
        fixture.Items[0].Size = QSize(200, 150);
        show = fixture.Write(dir);
    }

    QProcess& Start(const QStringList& arguments)
    {
        players.push_back(std::make_unique<Player>());
        players.back()->Start(show, arguments, dir.path());
        EXPECT_TRUE(players.back()->Running());
        return players.back()->Process;
    }

    static bool finished(QProcess& p, int timeoutMs)
    {
        return waitFor([&] { return p.state() == QProcess::NotRunning || p.waitForFinished(10); }, timeoutMs);
    }

    QString show;
    std::vector<std::unique_ptr<Player>> players;
};

TEST_F(EndToEnd, TheDesktopBackgroundIsTheScreenBeforeTheShow)
{
    Display* x = XvfbServer::Shared().X();
    // Paint the bare screen magenta, then play an item whose background is the desktop.
    const Window root = DefaultRootWindow(x);
    XSetWindowBackground(x, root, 0xFF00FF);
    XClearWindow(x, root);
    XSync(x, False);
    FixtureShow fixture;
    fixture.Project["HoldTime"] = "60";
    fixture.Items.resize(1);
    fixture.Items[0].EffectsOn = false;
    fixture.Items[0].BackKinds = "1;";
    fixture.Items[0].BackSources = "0;";
    show = fixture.Write(dir, "desktop.scr");
    QProcess& run = Start({"/S"});
    const bool shown = waitFor([&] {
        return rootPixel(x, kWidth / 2, kHeight / 2) == 0xFF0000 && rootPixel(x, 2, 2) == 0xFF00FF;
    }, 20000);
    XSetWindowBackground(x, root, 0);
    XClearWindow(x, root);
    XSync(x, False);
    EXPECT_TRUE(shown) << std::hex << rootPixel(x, 2, 2);
    run.terminate(); // as screen-saver daemons end a saver
    ASSERT_TRUE(finished(run, 10000));
    // After its clean-up the player ends by the daemon's signal itself.
    EXPECT_EQ(run.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(run.exitCode(), SIGTERM);
}

TEST_F(EndToEnd, PlatformHelpersOnARealServer)
{
    App();
    Display* x = XvfbServer::Shared().X();
    qputenv("DISPLAY", XvfbServer::Shared().Name().toLatin1()); // the helpers' own connection
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");

    const Window w = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 123, 45, 0, 0, 0);
    XSync(x, False);
    QSize size;
    ASSERT_TRUE(gf::ForeignWindowSize(w, size));
    EXPECT_EQ(size, QSize(123, 45));
    XDestroyWindow(x, w);
    XSync(x, False);
    EXPECT_FALSE(gf::ForeignWindowExists(w)); // an X error, trapped: no exit
    EXPECT_FALSE(gf::ForeignWindowExists(0));

    gf::ScreenSaverInhibit inhibit;
    EXPECT_TRUE(inhibit.Inhibit("glintforge-test", "testing")); // no session bus: X11 alone
    EXPECT_TRUE(inhibit.X11Suspended());
    EXPECT_FALSE(inhibit.SessionInhibited());
    inhibit.Release();
    EXPECT_FALSE(inhibit.X11Suspended());
}

TEST_F(EndToEnd, FullScreenShowsThePictureAndEscEndsIt)
{
    Display* x = XvfbServer::Shared().X();
    QProcess& run = Start({"/S"});
    // The red picture, centred, on the item's blue background over the whole screen.
    const bool shown = waitFor([&] {
        return rootPixel(x, kWidth / 2, kHeight / 2) == 0xFF0000 && rootPixel(x, 2, 2) == 0x0000FF &&
               rootPixel(x, kWidth - 3, kHeight - 3) == 0x0000FF;
    }, 20000);
    ASSERT_TRUE(shown) << std::hex << rootPixel(x, kWidth / 2, kHeight / 2) << " " << rootPixel(x, 2, 2);
    EXPECT_EQ(rootPixel(x, kWidth / 2 - 99, kHeight / 2 - 74), 0xFF0000u);
    EXPECT_EQ(rootPixel(x, kWidth / 2 - 110, kHeight / 2), 0x0000FFu);

    // A second instance ends at once and silently, whatever it is asked to do.
    for (const QStringList& arguments : {QStringList{"/S"}, QStringList{"/X"}, QStringList{"--bogus"}}) {
        QProcess& second = Start(arguments);
        ASSERT_TRUE(finished(second, 10000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << arguments.join(' ').toStdString();
        EXPECT_TRUE(second.readAllStandardError().isEmpty()) << arguments.join(' ').toStdString();
    }
    EXPECT_EQ(run.state(), QProcess::Running);

    ASSERT_TRUE(FakeInput::Available()) << "libXtst is not available";
    FakeInput::Key(x, XK_Escape);
    ASSERT_TRUE(finished(run, 10000)) << "Esc did not end the show";
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0);
}

TEST_F(EndToEnd, PreviewRunsInsideTheHostAndEndsWithIt)
{
    Display* x = XvfbServer::Shared().X();
    const Window host = XCreateSimpleWindow(x, DefaultRootWindow(x), 20, 30, 152, 112, 0, 0, 0);
    XMapWindow(x, host);
    XSync(x, False);
    QProcess& run = Start({"/p", QString::number(host)});

    Window child = 0;
    const bool embedded = waitFor([&] {
        for (Window w : children(x, host)) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(x, w, &a) && a.map_state == IsViewable) {
                child = w;
                return true;
            }
        }
        return false;
    }, 20000);
    ASSERT_TRUE(embedded) << "no mapped child window inside the host";
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(x, child, &a));
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 0);
    EXPECT_EQ(a.width, 152);
    EXPECT_EQ(a.height, 112);
    // The picture (200 x 150 fitted into 148 x 108) sits on the blue background inside it.
    EXPECT_TRUE(waitFor([&] { return rootPixel(x, 20 + 76, 30 + 56) == 0xFF0000; }, 10000));
    EXPECT_EQ(rootPixel(x, 21, 31), 0x0000FFu);

    // Keys close nothing in the preview.
    FakeInput::Key(x, XK_Escape);
    EXPECT_FALSE(finished(run, 600));

    XDestroyWindow(x, host);
    XSync(x, False);
    ASSERT_TRUE(finished(run, 10000)) << "the preview outlived its host";
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0);
}

TEST_F(EndToEnd, AFileWithoutAShowSaysSoAndFails)
{
    const QString plain = dir.filePath("plain");
    gf::test::writeFile(plain, QByteArray("\x7F" "ELF nothing behind it"));
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", dir.path());
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    process.setProcessEnvironment(env);
    // The preview reports on stderr only, so nothing waits for a click.
    process.start(QString(GLINTFORGE_BINARY_DIR) + "/glintforge", {"--show", plain, "/P", "12345"});
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().contains("carries no show"));
}

} // namespace
