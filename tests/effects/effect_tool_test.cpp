// glintforge-tool effect: tick lines, GIF output and refusals of bad arguments.
#include "TestPaths.h"
#include <QDir>
#include <algorithm>
#include <QProcess>
#include <QTemporaryDir>
#include <gif_lib.h>
#include <gtest/gtest.h>

namespace {

// Runs the glintforge-tool program as a child process and checks it from outside, by its exit
// status, its two output streams and the files it writes. Each test goes through tool(), which
// waits for the program and hands everything back in one Result. GIF files are read back with
// giflib, and the files go to temporary directories that are deleted with the test.
struct Result {
    int status;
    QString out;
    QString err;
};

Result tool(const QStringList& args)
{
    QProcess p;
    // The effect subcommand is put in front here, so tests pass only what follows it.
    p.start(QString(GLINTFORGE_BINARY_DIR) + "/glintforge-tool", QStringList{"effect"} + args);
    p.waitForFinished(120000);
    // A crash becomes -1, which cannot be confused with the statuses 0, 1 and 2 the tests expect.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

TEST(EffectTool, PrintsOneLinePerTick)
{
    // The rectangles read left, top, right, bottom with the last two exclusive. At 5,7 a width of
    // 40 ends at 45, and 30 rows a tick give 7 to 37; the fourth tick has only 10 of the 100 rows
    // left.
    const Result r = tool({"104", "--size", "40x100", "--speed", "30", "--canvas", "60x120", "--at", "5,7"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(),
              "tick 1 finished=0 changed=5,7,45,37\n"
              "tick 2 finished=0 changed=5,37,45,67\n"
              "tick 3 finished=0 changed=5,67,45,97\n"
              "tick 4 finished=1 changed=5,97,45,107\n");
}

TEST(EffectTool, WritesAnAnimatedGifWithAFramePerTick)
{
    QTemporaryDir dir;
    const QString gif = dir.filePath("e.gif");
    const Result r = tool({"13", "--size", "30x20", "--speed", "20", "--seed", "3", "--gif", gif});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // Each tick prints one line, so the line breaks count the ticks.
    const int ticks = int(r.out.count('\n'));
    EXPECT_EQ(ticks, 5); // (30 + 50) / 20 drawing ticks and the finishing one
    int error = 0;
    GifFileType* file = DGifOpenFileName(gif.toLocal8Bit().constData(), &error);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(DGifSlurp(file), GIF_OK);
    EXPECT_EQ(file->SWidth, 30);
    EXPECT_EQ(file->SHeight, 20);
    EXPECT_EQ(file->ImageCount, ticks + 2); // the screen before, each tick, the held end
    DGifCloseFile(file, &error);
}

TEST(EffectTool, RefusesBadArguments)
{
    // A command line it cannot run is a usage error (2); a picture it cannot read, a failure (1).
    const std::pair<QStringList, int> bad[] = {{{"104"}, 2},
                                               {{"104", "--size", "0x10"}, 2},
                                               {{"104", "--size", "99999x99999"}, 2},
                                               {{"104", "--size", "10x10", "--at", "x"}, 2},
                                               {{"161", "--size", "10x10"}, 2},
                                               {{"104", "--size", "10x10", "--source", "/nonexistent/none.png"}, 1}};
    for (const auto& [args, status] : bad) {
        const Result r = tool(args);
        EXPECT_EQ(r.status, status) << args.join(' ').toStdString();
        // A refusal must leave standard output empty, so that no tick line comes before the error.
        EXPECT_TRUE(r.out.isEmpty()) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("glintforge-tool effect:")) << args.join(' ').toStdString();
    }
}

TEST(EffectTool, GalleryWritesAGifPerBuiltEffectAndAnIndex)
{
    QTemporaryDir dir;
    const Result r = tool({"--gallery", dir.path()});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList gifs = QDir(dir.path()).entryList({"effect-*.gif"});
    // One for every effect number, 0 to 160.
    EXPECT_EQ(gifs.size(), 161);
    // With exactly 161 files, finding all 161 numbers also means that no number appears twice.
    for (int n = 0; n <= 160; ++n)
        EXPECT_TRUE(std::any_of(gifs.begin(), gifs.end(), [n](const QString& g) {
            // Takes the part after the first dash and before the dot, so effect-42.gif gives 42;
            // leading zeros would not matter.
            return g.section('-', 1).section('.', 0, 0).toInt() == n;
        })) << n;
    QFile index(dir.filePath("index.html"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(index.readAll());
    for (const QString& g : gifs)
        EXPECT_TRUE(html.contains(g)) << g.toStdString();
}

} // namespace
