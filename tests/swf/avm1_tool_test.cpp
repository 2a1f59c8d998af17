// glintforge-tool swf --trace-actions [--play-frames N], run as the real program: stdout
// holds exactly the movie's trace lines, script problems go to stderr, the clock advances
// one frame interval a frame, and --play-frames keeps sprites and scripts going after the
// root timeline stops, also while writing frames.
#include "support/SwfWriter.h"
#include "support/ToolRun.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gf::test;

namespace {

enum { Stop = 0x07, Trace = 0x26, Add2 = 0x47, GetTime = 0x34, CallFunction = 0x3D, Pop = 0x17 };

// Frame 1 traces and sets an interval of 100 ms; frame 3 traces and stops the root. At 20
// frames a second the interval fires every other frame, after the frame scripts.
QByteArray scriptedMovie()
{
    SwfWriter movie(QSize(40, 30), 20, 8);
    SwfAsm first;
    first.trace("start");
    first.defineFunction("tick", {}, SwfAsm().push({"tick at "}).op(GetTime).op(Add2).op(Trace));
    first.push({100}).get("tick").push({2, "setInterval"}).op(CallFunction).op(Pop);
    first.getUrl("http://example.org/", "_blank");
    movie.doAction(first);
    movie.showFrame();
    movie.showFrame();
    movie.doAction(SwfAsm().trace("stopping").op(Stop));
    movie.showFrame();
    movie.showFrame();
    return movie.finish();
}

} // namespace

TEST(Avm1Tool, TraceActionsPrintsOnlyTheTraceLines)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("scripted.swf");
    ASSERT_TRUE(WriteSwfFile(file, scriptedMovie()));

    // Until the root stops: frames 1 to 3.
    const ToolRun run = tool({"swf", file, "--trace-actions"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "start\nstopping\ntick at 100\n");
    EXPECT_TRUE(run.err.contains("getURL")) << run.err.toStdString();

    // Six frames: the interval goes on after the root stopped.
    const ToolRun longer = tool({"swf", file, "--trace-actions", "--play-frames", "6"});
    ASSERT_EQ(longer.exitCode, 0) << longer.err.toStdString();
    EXPECT_EQ(longer.out, "start\nstopping\ntick at 100\ntick at 200\n");

    // With --frames: six frames written, the trace lines still alone on stdout.
    const QString frames = dir.filePath("frames");
    const ToolRun drawn = tool({"swf", file, "--trace-actions", "--play-frames", "6", "--frames", frames});
    ASSERT_EQ(drawn.exitCode, 0) << drawn.err.toStdString();
    EXPECT_EQ(drawn.out, longer.out);
    EXPECT_EQ(QDir(frames).entryList(QDir::Files).size(), 6);

    const ToolRun bad = tool({"swf", file, "--play-frames", "0"});
    EXPECT_NE(bad.exitCode, 0);
}
