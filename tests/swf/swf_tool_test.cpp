// glintforge-tool swf, run as the real program: the header as JSON, the frames as played by a
// show item (up to the frame the movie stops at) as PNG files or one GIF, and a clear error
// for a damaged movie.
#include "support/SwfWriter.h"
#include "support/ToolRun.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gf::test;

namespace {

using gf::test::ToolRun;

// 5 frames at 20 a second; a red square moves right and the movie stops at frame 3.
QByteArray stoppingMovie()
{
    // The stage size is in pixels, but the shape and move coordinates below are in twips, 20 to a
    // pixel: 400 makes a square of 20 by 20 pixels.
    SwfWriter movie(QSize(100, 50), 20, 9);
    movie.setBackground(QColor(0x10, 0x20, 0x30));
    SwfShape square;
    square.rectangle(QRect(0, 0, 400, 400), square.solidFill(Qt::red));
    movie.defineShape(1, square);
    movie.place(1, 1);
    movie.frameLabel("start");
    movie.showFrame();
    // Frame 0 is already out, so this adds frames 1 to 4. Each puts the square at frame * 400
    // twips, 20 pixels further on; at frame 3 that is 1200, or pixels 60 to 80.
    for (int frame = 1; frame < 5; ++frame) {
        movie.move(1, QTransform::fromTranslate(frame * 400, 0));
        // The stop goes in before showFrame, so it belongs to frame 3: that frame is still shown
        // and frame 4 is never reached. The header count stays 5 while 4 frames are played.
        if (frame == 3)
            movie.doAction(swfaction::stop());
        movie.showFrame();
    }
    movie.tag(gf::swf::SwfTag::DefineButton, QByteArray(4, '\0')); // a button
    return movie.finish('C');
}

} // namespace

TEST(SwfTool, PrintsTheHeaderAndWritesTheFramesAsPlayed)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("movie.swf");
    ASSERT_TRUE(WriteSwfFile(file, stoppingMovie()));
    const ToolRun run = tool({"swf", file, "--frames", dir.filePath("frames"), "--size", "200x100"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(run.out).object();
    EXPECT_EQ(json["Signature"].toString(), "CWS");
    EXPECT_EQ(json["Version"].toInt(), 9);
    EXPECT_EQ(json["StageSize"].toArray(), (QJsonArray{100, 50}));
    EXPECT_EQ(json["FrameRate"].toDouble(), 20);
    EXPECT_EQ(json["FrameCount"].toInt(), 5);
    EXPECT_EQ(json["BackgroundColor"].toString(), "#102030");
    EXPECT_EQ(json["Characters"].toObject(), (QJsonObject{{"Shape", 1}}));
    EXPECT_EQ(json["Labels"].toArray(), (QJsonArray{QJsonObject{{"Label", "start"}, {"Frame", 0}}}));
    EXPECT_EQ(json["Skipped"].toArray(), (QJsonArray{"buttons"}));
    EXPECT_EQ(json["RenderedFrames"].toInt(), 4);
    const QStringList frames = QDir(dir.filePath("frames")).entryList({"*.png"}, QDir::Files, QDir::Name);
    ASSERT_EQ(frames.size(), 4);
    const QImage last(dir.filePath("frames/" + frames.last()));
    EXPECT_EQ(last.size(), QSize(200, 100));
    // The output is twice the stage, so x 130 is stage pixel 65, inside the square. In the next
    // check x 10 is stage pixel 5, which the square left after frame 0.
    EXPECT_EQ(last.pixel(130, 10), qRgb(255, 0, 0)) << "frame 3: the square at 60..80 stage pixels";
    EXPECT_EQ(last.pixel(10, 10), qRgb(0x10, 0x20, 0x30));
}

TEST(SwfTool, WritesAnAnimatedGif)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("movie.swf");
    ASSERT_TRUE(WriteSwfFile(file, stoppingMovie()));
    const ToolRun run = tool({"swf", file, "--gif", dir.filePath("movie.gif"), "--scale", "2", "--align", "5"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QImageReader gif(dir.filePath("movie.gif"));
    // Scaling does not enlarge the picture: the GIF keeps the stage size.
    EXPECT_EQ(gif.size(), QSize(100, 50));
    EXPECT_EQ(gif.imageCount(), 4);
}

TEST(SwfTool, BackShowsTheMovieOverTheItemsColour)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("movie.swf");
    ASSERT_TRUE(WriteSwfFile(file, stoppingMovie()));
    // Without --size one image pixel is one stage pixel. In frame 0 the square covers 0 to 20, so
    // (50, 40) lies outside it, where --back must replace the movie's own #102030.
    const ToolRun run = tool({"swf", file, "--frames", dir.path(), "--back", "#00C080", "--play-frames", "1"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QImage first(dir.filePath("frame-00000.png"));
    EXPECT_EQ(first.pixel(50, 40), qRgb(0x00, 0xC0, 0x80));
    EXPECT_EQ(first.pixel(10, 10), qRgb(255, 0, 0)) << "the movie drawn over it";
    // A colour name is refused with exit code 2, apart from the 1 that a damaged movie gives.
    EXPECT_EQ(tool({"swf", file, "--back", "green"}).exitCode, 2);
}

TEST(SwfTool, ADamagedMovieIsAClearError)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("broken.swf");
    // Forty bytes keep the signature and length but cut the compressed body, so the damage lies
    // past the part that identifies the file.
    ASSERT_TRUE(WriteSwfFile(file, stoppingMovie().left(40)));
    const ToolRun run = tool({"swf", file});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("SWF: ")) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
}
