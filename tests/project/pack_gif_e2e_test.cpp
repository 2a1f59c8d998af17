// An animated GIF in the real player on a virtual screen: packed from a folder, it comes in on
// its first frame, moves through its frames while it is held, and goes out on its first frame.
#include "TestPaths.h"
#include "project/ToolRunner.h"
#include "support/ContainerBuilder.h"
#include "support/XvfbHarness.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>
#include <set>
#include <gtest/gtest.h>

namespace {

using namespace xvfb;

QGuiApplication& app()
{
    static int argc = 1;
    static char name[] = "pack_gif_e2e_test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* instance = new QGuiApplication(argc, argv);
    return *instance;
}

enum class Seen { Black, Red, Blue, Other };

Seen colourAt(Display* x, int px, int py)
{
    const unsigned rgb = rootPixel(x, px, py);
    const int r = int(rgb >> 16) & 0xFF, g = int(rgb >> 8) & 0xFF, b = int(rgb) & 0xFF;
    if (r < 40 && g < 40 && b < 40)
        return Seen::Black;
    if (r > 200 && g < 60 && b < 60)
        return Seen::Red;
    if (b > 200 && r < 60 && g < 60)
        return Seen::Blue;
    return Seen::Other;
}

TEST(PackGif, AnAnimatedGifMovesWhileItIsHeld)
{
    app();
    if (!XvfbServer::Installed())
        GTEST_SKIP() << "no Xvfb";
    XvfbServer& server = XvfbServer::Shared();
    ASSERT_TRUE(server.Ok());
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("in"));
    // Two frames, red then blue, 0.2 s each, looping.
    gf::test::writeFile(dir.filePath("red.png"), gf::test::encoded(gf::test::solid(200, 150, Qt::red), "PNG"));
    gf::test::writeFile(dir.filePath("blue.png"), gf::test::encoded(gf::test::solid(200, 150, Qt::blue), "PNG"));
    QProcess convert;
    convert.start("convert", {"-delay", "20", dir.filePath("red.png"), dir.filePath("blue.png"), "-loop", "0",
                              dir.filePath("in/moving.gif")});
    ASSERT_TRUE(convert.waitForFinished(60000));
    ASSERT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().toStdString();
    const gf::test::ToolRun packed =
        gf::test::tool({"pack", "--folder", dir.filePath("in"), "-o", dir.filePath("show.bin"), "--bare", "--hold", "2"});
    ASSERT_EQ(packed.exitCode, 0) << packed.err.toStdString();

    Player player;
    player.Start(dir.filePath("show.bin"), {"/S", "--trace"}, dir.path());
    const int cx = kWidth / 2, cy = kHeight / 2; // the picture is centred
    Display* x = server.X();

    // Coming in: the first frame only.
    std::set<Seen> comingIn;
    QElapsedTimer clock;
    clock.start();
    while (player.Find("hold started") < 0 && clock.elapsed() < 60000) {
        comingIn.insert(colourAt(x, cx, cy));
        app().processEvents(); // the player's lines come through the event loop
    }
    ASSERT_TRUE(player.WaitFor("animation started: 2 frames", 0, 5000)) << player.All().toStdString();
    EXPECT_EQ(comingIn.count(Seen::Blue), 0u) << "the in effect brings the first frame";

    // Held: two screenshots 0.2 s apart differ, and both frames are seen.
    std::set<Seen> held;
    clock.restart();
    while (player.Find("effect started", player.Find("hold started")) < 0 && clock.elapsed() < 1500) {
        held.insert(colourAt(x, cx, cy));
        app().processEvents();
        QThread::msleep(20);
    }
    EXPECT_TRUE(held.count(Seen::Red) && held.count(Seen::Blue)) << "the picture moves while it is held";

    // Going out: the first frame again.
    ASSERT_TRUE(player.WaitFor(" out,", player.Find("hold started"), 30000)) << player.All().toStdString();
    QThread::msleep(100); // the first frame's repaint reaches the screen
    std::set<Seen> goingOut;
    clock.restart();
    const int out = player.Find(" out,", player.Find("hold started"));
    while (player.Find("effect finished", out) < 0 && clock.elapsed() < 30000) {
        goingOut.insert(colourAt(x, cx, cy));
        app().processEvents();
    }
    EXPECT_EQ(goingOut.count(Seen::Blue), 0u) << "the out effect takes the first frame";
    player.Process.kill();
    player.Process.waitForFinished(5000);
}

} // namespace
