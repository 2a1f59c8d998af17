// Music and video on a private X server: a show packed by the real glintforge-tool with two
// music files and a red clip between two pictures that play music. The real glintforge
// plays it with --trace; the trace must show the music paused for the clip and resumed where
// it stopped by the next picture, and the screen must show the clip at its natural size,
// centred. A second show puts a flash movie between two pictures: the trace must show it
// opened, played at its own rate (by the flash window's traced frame clock), reported every
// second, ended by the end rule and the next item chosen, with the music paused for it; the
// screen shows it over the item's colour.
// Skips without Xvfb or ffmpeg.
#include "TestPaths.h"
#include "support/SwfWriter.h"
#include "support/XvfbHarness.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <functional>
#include <csignal>
#include <gtest/gtest.h>

namespace {

using namespace xvfb;

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "media_e2e_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Decoded video is YUV: red comes back close to, not exactly, 0xFF0000.
bool reddish(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }

bool runTool(const QString& program, const QStringList& arguments, QString& output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    const bool done = p.waitForFinished(60000);
    output = QString::fromLocal8Bit(p.readAll());
    return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

qint64 msIn(const QString& line)
{
    const QRegularExpressionMatch m = QRegularExpression(" at (\\d+) ms").match(line);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

class MediaEndToEnd : public ServerTest {
protected:
    void SetUp() override
    {
        ffmpeg = QStandardPaths::findExecutable("ffmpeg");
        if (ffmpeg.isEmpty())
            GTEST_SKIP() << "ffmpeg is not installed";
        App();
        ServerTest::SetUp();
    }

    void Make(const QString& file, const QStringList& arguments)
    {
        QString output;
        ASSERT_TRUE(runTool(ffmpeg, QStringList{"-nostdin", "-y", "-loglevel", "error"} + arguments +
                                        QStringList{dir.filePath(file)}, output))
            << output.toStdString();
    }

    static QJsonObject picture(const QString& file, bool playMusic)
    {
        return QJsonObject{{"File", file}, {"ItemKind", 0}, {"PlayMusic", playMusic}, {"EffectsOn", false},
                           {"BackKinds", "0;"}, {"BackColor", "#0000FF"}, {"RandomBackColor", false},
                           {"ShowCaption", false}, {"ShowNotes", false}};
    }

    // The show of these items with the two music files, packed bare; answers its path.
    QString Pack(const QJsonArray& items)
    {
        const QJsonObject manifest{
            {"ProjectName", "MediaE2E"}, {"ShowMode", 2}, {"HoldTime", 1}, {"RandomOrder", false},
            {"RandomPosition", false}, {"LoopMusic", true}, {"RandomMusic", false}, {"MusicPause", 1},
            {"MusicFiles", QJsonArray{"theme.ogg", "short.wav"}}, {"Items", items}};
        QFile file(dir.filePath("show.json"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(manifest).toJson());
        file.close();
        const QString show = dir.filePath("media.scr");
        QString output;
        EXPECT_TRUE(runTool(QString(GLINTFORGE_BINARY_DIR) + "/glintforge-tool",
                            {"pack", file.fileName(), "-o", show, "--bare"}, output))
            << output.toStdString();
        return show;
    }

    // The two music files and the two pictures every show here uses.
    void MakeMusicAndPictures()
    {
        Make("theme.ogg", {"-f", "lavfi", "-i", "sine=frequency=440:duration=30", "-c:a", "libvorbis"});
        Make("short.wav", {"-f", "lavfi", "-i", "sine=frequency=660:duration=2"});
        for (const auto& [name, colour] : {std::pair{"green.png", Qt::green}, std::pair{"yellow.png", Qt::yellow}}) {
            QImage image(200, 150, QImage::Format_RGB32);
            image.fill(colour);
            EXPECT_TRUE(image.save(dir.filePath(name)));
        }
    }

    // Pictures around a clip, two music files; returns the packed show's path.
    QString PackShow()
    {
        MakeMusicAndPictures();
        Make("clip.avi", {"-f", "lavfi", "-i", "color=c=red:s=320x240:r=10:d=4", "-c:v", "mjpeg",
                          "-q:v", "2", "-pix_fmt", "yuvj420p"});
        QJsonObject clip = picture("clip.avi", false);
        clip["ItemKind"] = 2;
        clip["VideoSize"] = 0;
        return Pack({picture("green.png", true), clip, picture("yellow.png", true)});
    }

    void Start(const QString& show)
    {
        trace.Start(show, {"--trace", "/S"}, dir.path());
        ASSERT_TRUE(trace.Running());
    }

    QString ffmpeg;
    Player trace;
    QProcess& run = trace.Process;
};

TEST_F(MediaEndToEnd, TheClipPausesTheMusicAndShowsCentredAtItsOwnSize)
{
    const QString show = PackShow();
    ASSERT_FALSE(HasFailure());
    Start(show);
    Display* x = XvfbServer::Shared().X();

    // The clip: 320 x 240 centred on 640 x 480.
    ASSERT_TRUE(trace.WaitFor("natural 320x240", 0, 20000)) << trace.Lines().join('\n').toStdString();
    const int videoLine = trace.Find("natural 320x240");
    EXPECT_TRUE(trace.Lines()[videoLine].contains("shown 320x240 at (160,120)")) << trace.Lines()[videoLine].toStdString();

    const QPoint inside[] = {{320, 240}, {163, 123}, {476, 123}, {163, 356}, {476, 356}};
    const QPoint outside[] = {{156, 240}, {483, 240}, {320, 116}, {320, 363}};
    const auto onScreen = [&] {
        for (const QPoint& p : inside)
            if (!reddish(rootPixel(x, p.x(), p.y())))
                return false;
        for (const QPoint& p : outside)
            if (rootPixel(x, p.x(), p.y()) != 0x0000FF)
                return false;
        return true;
    };
    const bool shown = waitFor(onScreen, 4000);
    std::string seen;
    for (const QPoint& p : inside)
        seen += QString(" in(%1,%2)=%3").arg(p.x()).arg(p.y()).arg(rootPixel(x, p.x(), p.y()), 6, 16, QChar('0')).toStdString();
    for (const QPoint& p : outside)
        seen += QString(" out(%1,%2)=%3").arg(p.x()).arg(p.y()).arg(rootPixel(x, p.x(), p.y()), 6, 16, QChar('0')).toStdString();
    EXPECT_TRUE(shown) << seen;

    // The clip ends by itself and the next picture asks for music again.
    ASSERT_TRUE(trace.WaitFor("video: ended", videoLine, 15000)) << trace.Lines().join('\n').toStdString();
    ASSERT_TRUE(waitFor([&] {
        run.waitForReadyRead(20);
        const int chosen = trace.Find("item chosen: index 2");
        return chosen >= 0 && trace.Find("music: resumed at", chosen) >= 0;
    }, 10000)) << trace.Lines().join('\n').toStdString();

    const QStringList lines = trace.Lines();
    const std::string all = lines.join('\n').toStdString();
    const int opened = trace.Find("music: opened file 0 (");
    const int first = trace.Find("item chosen: index 0");
    const int played = trace.Find("music: resumed at", first);
    const int chosenClip = trace.Find("item chosen: index 1, kind 2");
    const int paused = trace.Find("music: paused at", chosenClip);
    const int ended = trace.Find("video: ended");
    const int chosenNext = trace.Find("item chosen: index 2");
    const int resumed = trace.Find("music: resumed at", chosenNext);
    // Opened once the first picture is in and heard with it, paused before the clip starts,
    // silent through the clip, resumed by the picture after it.
    const int firstIn = trace.Find("hold started", first); // the picture is in (effects off)
    ASSERT_TRUE(first < firstIn && firstIn < opened && opened < played && played < chosenClip) << all;
    ASSERT_TRUE(chosenClip < paused && paused < videoLine && videoLine < ended && ended < chosenNext) << all;
    EXPECT_EQ(trace.Find("music: resumed at", paused + 1), resumed) << all;
    EXPECT_EQ(trace.Find("music: opened", opened + 1), -1) << all;

    // Resumed where it stopped, after the first picture had played some of it.
    const qint64 pausedAt = msIn(lines[paused]);
    const qint64 resumedAt = msIn(lines[resumed]);
    EXPECT_GT(pausedAt, 500) << all;
    EXPECT_GE(resumedAt, pausedAt) << all;
    EXPECT_LT(resumedAt - pausedAt, 500) << all;

    run.terminate();
    EXPECT_TRUE(run.waitForFinished(10000));
    EXPECT_EQ(run.exitStatus(), QProcess::CrashExit); // ended by the SIGTERM, after its clean-up
    EXPECT_EQ(run.exitCode(), SIGTERM);
}

TEST_F(MediaEndToEnd, AFlashMoviePlaysAtItsRateAndEndsByItself)
{
    // 36 frames at 12 a second on a 160 x 120 stage: a red square crosses the lower half, to
    // a stream sound of a tone, with an event sound at its start.
    gf::test::SwfWriter movie(QSize(160, 120), 12);
    movie.setBackground(Qt::yellow);
    movie.defineSound(2, gf::test::PcmMono44k, 44100 / 4, gf::test::PcmTone(250));
    movie.soundStreamHead(gf::test::PcmMono44k);
    movie.startSound(2);
    gf::test::SwfShape square;
    square.rectangle(QRect(0, 1600, 400, 400), square.solidFill(Qt::red));
    movie.defineShape(1, square);
    movie.place(1, 1);
    for (int frame = 0; frame < 36; ++frame) {
        if (frame > 0)
            movie.move(1, QTransform::fromTranslate(frame * 80, 0));
        movie.soundStreamBlock(gf::test::PcmMono44k, gf::test::PcmTone(1000 / 12));
        movie.showFrame();
    }
    ASSERT_TRUE(gf::test::WriteSwfFile(dir.filePath("movie.swf"), movie.finish('C')));
    MakeMusicAndPictures();
    QJsonObject flash = picture("movie.swf", false);
    flash["ItemKind"] = 1;
    flash["FlashBackColor"] = "#204080";
    const QString show = Pack({picture("green.png", true), flash, picture("yellow.png", true)});
    ASSERT_FALSE(HasFailure());
    Start(show);
    Display* x = XvfbServer::Shared().X();

    ASSERT_TRUE(trace.WaitFor("flash opened: 36 frames at 12 fps, stage 160x120", 0, 20000))
        << trace.Lines().join('\n').toStdString();
    // The sound is handed to the media engine, which reads it.
    EXPECT_TRUE(trace.WaitFor("flash stream sound: frames 0 to 35, ", 0, 5000)) << trace.Lines().join('\n').toStdString();
    // Full screen over the item's colour (stored blue-green-red), not the movie's yellow.
    EXPECT_TRUE(waitFor([&] { return rootPixel(x, 20, 20) == 0x204080; }, 3000))
        << QString::number(rootPixel(x, 20, 20), 16).toStdString();
    ASSERT_TRUE(trace.WaitFor("item chosen: index 2", 0, 20000)) << trace.Lines().join('\n').toStdString();
    ASSERT_TRUE(trace.WaitFor("music: resumed at", trace.Find("item chosen: index 2"), 5000))
        << trace.Lines().join('\n').toStdString();

    const QStringList lines = trace.Lines();
    const std::string all = lines.join('\n').toStdString();
    const int chosen = trace.Find("item chosen: index 1, kind 1 (flash)");
    const int paused = trace.Find("music: paused at", chosen);
    const int playing = trace.Find("flash playing from frame 0", chosen);
    const int ended = trace.Find("flash ended", chosen);
    const int next = trace.Find("item chosen: index 2");
    ASSERT_TRUE(chosen >= 0 && chosen < paused && chosen < playing && playing < ended && ended < next) << all;
    std::vector<int> reports;
    struct Tick {
        long long number, frame, dueMs, skipped;
    };
    std::vector<Tick> ticks;
    const QRegularExpression tickLine("^flash tick (\\d+): frame (\\d+) due at (\\d+) ms(?:, (\\d+) ticks skipped)?$");
    int idle = 0;
    for (int i = playing; i < ended; ++i) {
        const QRegularExpressionMatch m = QRegularExpression("^flash frame (\\d+)$").match(lines[i]);
        if (m.hasMatch())
            reports.push_back(m.captured(1).toInt());
        if (const QRegularExpressionMatch t = tickLine.match(lines[i]); t.hasMatch())
            ticks.push_back({t.captured(1).toLongLong(), t.captured(2).toLongLong(), t.captured(3).toLongLong(),
                             t.captured(4).toLongLong()});
        idle += lines[i].contains(", idle ");
    }
    // Playing: a report a second, moving on; then 5 idle ticks.
    ASSERT_GE(reports.size(), 2u) << all;
    EXPECT_GT(reports[1], reports[0]) << all;
    EXPECT_EQ(idle, 5) << all;
    // The rate, from the window's own frame clock rather than this test's: its ticks are due
    // every twelfth of a second, and the movie moves on one frame a tick (bar ticks a stalled
    // machine made it skip) until it stops at its last frame.
    ASSERT_GE(ticks.size(), 9u) << all; // 35 frames, at most 4 a tick
    EXPECT_EQ(ticks.back().frame, 35) << all;
    for (size_t i = 0; i < ticks.size(); ++i) {
        SCOPED_TRACE(QString("tick %1").arg(ticks[i].number).toStdString());
        EXPECT_EQ(ticks[i].dueMs, std::llround(ticks[i].number * 1000.0 / 12)) << all;
        if (i == 0)
            continue;
        const long long moved = ticks[i].number - ticks[i - 1].number - ticks[i].skipped;
        EXPECT_GE(moved, 1) << all;
        EXPECT_EQ(ticks[i].frame, std::min(35LL, ticks[i - 1].frame + moved)) << all;
    }
    EXPECT_EQ(trace.Find("cannot be"), -1) << all;

    run.terminate();
    EXPECT_TRUE(run.waitForFinished(10000));
}

} // namespace
