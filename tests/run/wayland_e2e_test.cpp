// The real program on a Wayland compositor (sway, headless): full screen on the output with
// the picture on its background and the idle inhibitor on its surface, SIGTERM ends it; show
// mode 1's desktop is black; the preview says it is X11 only; --all-outputs covers every
// output; the idle watcher plays the show after the compositor tells it the viewer is idle.
// Skips where sway or grim is missing.
#include "TestPaths.h"
#include "run/RunFixture.h"
#include "support/SwayHarness.h"
#include "support/XvfbHarness.h"

#include <QElapsedTimer>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>

using namespace runtest;

namespace {

class WaylandEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        if (const QString missing = sway::SwayServer::Missing(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
    }

    static QString WriteShow(const sway::SwayServer& server, const QByteArray& showMode = "0")
    {
        FixtureShow fixture;
        fixture.Project["HoldTime"] = "60";
        fixture.Project["ShowMode"] = showMode;
        fixture.Items.resize(1);
        fixture.Items[0].EffectsOn = false;
        fixture.Items[0].Size = QSize(200, 150);
        const QString path = server.WorkDir() + "/show.scr";
        gf::test::writeFile(path, fixture.Build());
        return path;
    }

    static void Play(const sway::SwayServer& server, QProcess& player, const QStringList& arguments)
    {
        player.setProcessChannelMode(QProcess::SeparateChannels);
        server.Start(player, GLINTFORGE_BINARY_DIR "/glintforge", QStringList{"--trace"} + arguments,
                     {"QT_QPA_PLATFORM=wayland", "GLINTFORGE_AUDIO=null", "GLINTFORGE_SEED=12345",
                      "GLINTFORGE_REGISTRY=" + server.WorkDir() + "/registry.reg"});
    }

    static bool TraceSays(QProcess& player, QByteArray& text, const char* part, int timeoutMs)
    {
        return xvfb::waitFor([&] {
            player.waitForReadyRead(10);
            text += player.readAllStandardError();
            return text.contains(part);
        }, timeoutMs);
    }

    // The picture (red) in the middle of the output, its background (blue) in the corner.
    static bool ShowsThePicture(const QImage& shot)
    {
        return !shot.isNull() && shot.pixel(shot.width() / 2, shot.height() / 2) == qRgb(255, 0, 0) &&
               shot.pixel(3, 3) == qRgb(0, 0, 255);
    }
};

TEST_F(WaylandEndToEnd, FillsTheOutputKeepsItAwakeAndEndsOnSigterm)
{
    sway::SwayServer server(1, QSize(640, 480));
    ASSERT_TRUE(server.Ok()) << server.Log().toStdString();
    const QString show = WriteShow(server);
    QProcess player;
    Play(server, player, {"--show", show, "/S"});
    QByteArray trace;
    ASSERT_TRUE(TraceSays(player, trace, "hold started", 20000)) << trace.toStdString();
    EXPECT_TRUE(trace.contains("keep awake: idle inhibitor on the show's surface")) << trace.toStdString();

    QImage shot;
    EXPECT_TRUE(xvfb::waitFor([&] { return ShowsThePicture(shot = server.Screenshot()); }, 5000));
    EXPECT_EQ(shot.size(), QSize(640, 480));
    // The compositor counts the show's inhibitor.
    EXPECT_TRUE(server.Query("get_tree").contains("\"inhibit_idle\": true"));

    player.terminate(); // SIGTERM
    ASSERT_TRUE(player.waitForFinished(10000));
    EXPECT_EQ(player.exitStatus(), QProcess::CrashExit); // ended by the signal it was sent
    EXPECT_FALSE(ShowsThePicture(server.Screenshot()));
}

TEST_F(WaylandEndToEnd, DesktopIsBlackAndThePreviewIsX11Only)
{
    sway::SwayServer server(1, QSize(640, 480));
    ASSERT_TRUE(server.Ok()) << server.Log().toStdString();
    const QString show = WriteShow(server, "1");
    {
        QProcess player;
        Play(server, player, {"--show", show, "/S"});
        QByteArray trace;
        EXPECT_TRUE(TraceSays(player, trace, "hold started", 20000)) << trace.toStdString();
        EXPECT_EQ(trace.count("desktop capture: Wayland gives none; the desktop is black"), 1) << trace.toStdString();
        player.terminate();
        player.waitForFinished(10000);
    }
    const struct {
        QStringList arguments;
        const char* says;
    } x11Only[] = {
        {{"/P", "4321"}, "the preview (/P) plays only on X11"},
        {{"--window-id", "0x400007"}, "a screen-saver daemon's window (--window-id, --root) plays only on X11"},
    };
    for (const auto& c : x11Only) {
        QProcess player;
        Play(server, player, QStringList{"--show", show} + c.arguments);
        ASSERT_TRUE(player.waitForFinished(20000));
        const QByteArray err = player.readAllStandardError();
        EXPECT_EQ(player.exitCode(), 1) << err.toStdString();
        EXPECT_TRUE(err.contains(c.says)) << err.toStdString();
    }
}

TEST_F(WaylandEndToEnd, AllOutputsShowsThePictureOnEveryOutput)
{
    sway::SwayServer server(2, QSize(640, 480));
    ASSERT_TRUE(server.Ok()) << server.Log().toStdString();
    const QString show = WriteShow(server);
    QProcess player;
    Play(server, player, {"--show", show, "--all-outputs", "/S"});
    QByteArray trace;
    ASSERT_TRUE(TraceSays(player, trace, "hold started", 20000)) << trace.toStdString();
    EXPECT_TRUE(trace.contains("mirrored on 1 more")) << trace.toStdString();
    for (const char* output : {"HEADLESS-1", "HEADLESS-2"})
        EXPECT_TRUE(xvfb::waitFor([&] { return ShowsThePicture(server.Screenshot(output)); }, 5000)) << output;
    // Esc on the focused output closes the show by the viewer's rules.
    EXPECT_TRUE(server.Key("Escape"));
    EXPECT_TRUE(player.waitForFinished(10000));
    EXPECT_EQ(player.exitStatus(), QProcess::NormalExit);
}

} // namespace

TEST_F(WaylandEndToEnd, IdleWatcherPlaysWhenTheCompositorTellsIdleness)
{
    sway::SwayServer server(1, QSize(640, 480));
    ASSERT_TRUE(server.Ok()) << server.Log().toStdString();
    const QString show = WriteShow(server);
    QProcess watcher;
    QElapsedTimer sinceStart;
    sinceStart.start();
    Play(server, watcher, {"--show", show, "--idle", "0.1"});
    QByteArray trace;
    ASSERT_TRUE(TraceSays(watcher, trace, "idle watch: through", 15000)) << trace.toStdString();
    // A wlroots compositor tells it by one of the two Wayland protocols, not through X11.
    EXPECT_TRUE(trace.contains("through ext-idle-notify-v1") || trace.contains("through org_kde_kwin_idle")) << trace.toStdString();
    ASSERT_TRUE(TraceSays(watcher, trace, "idle: the show starts", 20000)) << trace.toStdString();
    EXPECT_GE(sinceStart.elapsed(), 5500);
    EXPECT_TRUE(xvfb::waitFor([&] { return ShowsThePicture(server.Screenshot()); }, 15000));

    EXPECT_TRUE(server.Key("Escape"));
    EXPECT_TRUE(TraceSays(watcher, trace, "the show ended (status 0); watching again", 10000)) << trace.toStdString();
    watcher.terminate();
    EXPECT_TRUE(watcher.waitForFinished(15000));
}
