// The demo show's scripted movie in the real player on a private X server: it plays full
// screen, its snow (clips duplicated and moved by onEnterFrame) moves between two screenshots,
// and SIGTERM ends the player while its scripts run. Skips without Xvfb.
#include "run/RunFixture.h"
#include "support/SwfWriter.h"
#include "support/XvfbHarness.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>
// Xlib last: its macros (None, Bool, Status) clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace runtest;
using namespace xvfb;

namespace {

// The screen's pixels, row by row.
std::vector<unsigned long> screenshot(Display* x)
{
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(x, DefaultRootWindow(x), 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    pixels.reserve(std::size_t(kWidth) * kHeight);
    for (int py = 0; py < kHeight; ++py)
        for (int px = 0; px < kWidth; ++px)
            pixels.push_back(XGetPixel(image, px, py) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
}

class ScriptedMovieEndToEnd : public ServerTest {
protected:
    void SetUp() override
    {
        App();
        ServerTest::SetUp();
        if (!Ready())
            return;
        fixture.Items = {FixtureItem{Qt::black, {40, 30}, 1}};
        fixture.Items[0].MediaPayload = gf::test::SnowMovie();
    }

    FixtureShow fixture;
    Player player;
};

TEST_F(ScriptedMovieEndToEnd, TheSnowMovesAndSigtermEndsThePlayer)
{
    Display* x = XvfbServer::Shared().X();
    player.Start(fixture.Write(dir), QStringList{"--trace", "/S"}, dir.path());
    ASSERT_TRUE(player.Running());
    ASSERT_TRUE(player.WaitFor("flash playing from frame", 0, 20000)) << player.All().toStdString();
    // Flakes: white pixels above the snowy ground (the show gives the movie its own background).
    const auto flakes = [](const std::vector<unsigned long>& shot) {
        return std::count_if(shot.begin(), shot.begin() + long(shot.size() * 4 / 5),
                             [](unsigned long p) { return (p & 0xFF) > 0xC0 && (p >> 16) > 0xC0; });
    };
    ASSERT_TRUE(waitFor([&] { return flakes(screenshot(x)) > 60; }, 5000)) << "no snow";
    QThread::msleep(300);
    const auto first = screenshot(x);
    QThread::msleep(1000);
    const auto second = screenshot(x);
    ASSERT_EQ(first.size(), second.size());
    long moved = 0;
    for (std::size_t i = 0; i < first.size(); ++i)
        moved += first[i] != second[i];
    EXPECT_GT(moved, 200) << "the snow stood still";
    EXPECT_EQ(player.Find("flash script:"), -1) << player.All().toStdString();

    QElapsedTimer ending;
    ending.start();
    player.Process.terminate();
    EXPECT_TRUE(player.Ended(5000)) << player.All().toStdString();
    EXPECT_LT(ending.elapsed(), 2000) << "SIGTERM took long";
}

} // namespace
