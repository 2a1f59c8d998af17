// The flash control's frame clock: after a stall it catches up a few frames, but not once the
// frames it moves on have taken a tenth of a second, so frame scripts that run long cost frames
// instead of keeping the viewer's input, the window's timers and an ending signal waiting.
#include "run/RunFixture.h"
#include "show/NewFlash.h"
#include "support/SwfWriter.h"

#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

TEST(FlashClock, LongFrameScriptsCostFramesRatherThanHoldingUpTheWindow)
{
    runtest::App();
    QTemporaryDir dir;
    const QString file = dir.filePath("busy.swf");
    // Every frame's script spins 60 ms of wall time: two frames pass the catch-up limit.
    ASSERT_TRUE(gf::test::WriteSwfFile(file, gf::test::BusyScriptMovie(60)));
    TMyShockwaveFlash flash;
    flash.Sound = false;
    flash.SetMovie(file);
    ASSERT_TRUE(flash.Player.IsLoaded()) << flash.Player.LoadError().toStdString();
    flash.FrameClock.stop(); // this test ticks the clock itself
    flash.Player.Play();
    QThread::msleep(450); // more than the 4 frames a tick may catch up are due at 12 a second
    const int before = flash.Player.CurrentFrame();
    flash.FrameClockTimer();
    const int moved = flash.Player.CurrentFrame() - before;
    EXPECT_GE(moved, 1);
    EXPECT_LE(moved, 2) << "caught up frames past the limit";
}

} // namespace
