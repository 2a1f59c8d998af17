// Hostile movies: a few hundred kilobytes that ask the reader or the player for gigabytes (a
// glyph table pointing 65,535 times at one large outline, sprites placed into millions of
// display objects, 64 million frames, style layers of 65,535 fills, texts of zero-bit glyphs).
// Each is refused with one "SWF: " line or plays, in the reader and player here and in
// `glintforge-tool swf` as its own process, whose peak memory and time are taken from the
// kernel rather than guessed.
#include "TestPaths.h"
#include "support/SwfWriter.h"

#include "flash/FlashPlayer.h"
#include "flash/format/SwfBudget.h"
#include "flash/format/SwfReader.h"
#include "flash/player/SwfPlayer.h"
#include "platform/Errors.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace gf::test;

namespace {

// The error reading and starting the movie gives; empty when it plays.
QString refusalOf(const QByteArray& bytes)
{
    try {
        gf::swf::SwfPlayer player(std::make_shared<const gf::swf::Movie>(gf::swf::ReadSwf(bytes)));
        for (int tick = 0; tick < 3; ++tick)
            player.advance(true);
        return player.refusal();
    } catch (const gf::Error& error) {
        return QString::fromUtf8(error.what());
    }
}

struct Measured {
    int exitCode = -1;
    long peakKb = 0;
    qint64 ms = 0;
    QByteArray err;
};

// The peak resident memory of a stopped process, from the kernel; -1 if unknown.
long peakKbOf(pid_t pid)
{
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Runs glintforge-tool with args. Its peak memory is read when it is about to exit, stopped
// there by ptrace (its rusage would count this process's memory too: a child starts out with
// its parent's). LeakSanitizer cannot run under a tracer, so the run checks no leaks.
Measured runTool(const QStringList& args, const QString& errFile)
{
    std::vector<QByteArray> storage{QByteArray(GLINTFORGE_BINARY_DIR "/glintforge-tool")};
    for (const QString& a : args)
        storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envStorage;
    for (char** e = environ; *e; ++e)
        if (!QByteArray(*e).startsWith("ASAN_OPTIONS="))
            envStorage.push_back(*e);
    envStorage.push_back("ASAN_OPTIONS=detect_leaks=0");
    std::vector<char*> env;
    for (QByteArray& e : envStorage)
        env.push_back(e.data());
    env.push_back(nullptr);

    const int outFd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int errFd = ::open(errFile.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Measured m;
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outFd, STDOUT_FILENO);
        ::dup2(errFd, STDERR_FILENO);
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::execve(argv[0], argv.data(), env.data());
        ::_exit(127);
    }
    ::close(outFd);
    ::close(errFd);
    if (pid < 0)
        return m;
    int status = 0;
    bool first = true;
    while (::waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
        int deliver = 0;
        if (first) {
            // Stopped at its exec: from here on, stop it once more as it exits.
            ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT));
            first = false;
        } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            m.peakKb = peakKbOf(pid);
        } else {
            deliver = WSTOPSIG(status);
        }
        ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(std::intptr_t(deliver)));
    }
    m.ms = clock.elapsed();
    m.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    QFile err(errFile);
    if (err.open(QIODevice::ReadOnly))
        m.err = err.readAll();
    return m;
}

} // namespace

TEST(SwfHostile, EachMovieIsRefusedForItsBudgetOrPlays)
{
    for (const HostileMovie& movie : HostileMovies()) {
        SCOPED_TRACE(movie.name.toStdString());
        const QString refusal = refusalOf(movie.bytes);
        if (movie.refusal.isEmpty()) {
            EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
        } else {
            EXPECT_TRUE(refusal.startsWith("SWF: ")) << refusal.toStdString();
            EXPECT_TRUE(refusal.contains(movie.refusal)) << refusal.toStdString();
        }
    }
}

TEST(SwfHostile, BudgetsSitAtTheirEdges)
{
    // Frames: 65,535 read, one more refused; on the root and in a sprite alike.
    for (const bool inSprite : {false, true}) {
        for (const int frames : {gf::swf::MaxFrames, gf::swf::MaxFrames + 1}) {
            SCOPED_TRACE(std::to_string(frames) + (inSprite ? " in a sprite" : " on the root"));
            SwfWriter movie(QSize(100, 100), 12);
            if (inSprite) {
                SwfTags inner;
                inner.showFrame(frames);
                movie.defineSprite(1, inner);
                movie.showFrame();
            } else {
                movie.showFrame(frames);
            }
            const QString refusal = refusalOf(movie.finish('F'));
            EXPECT_EQ(refusal.isEmpty(), frames == gf::swf::MaxFrames) << refusal.toStdString();
        }
    }
    // Display objects on one timeline: the last one allowed, then one more.
    for (const int objects : {gf::swf::MaxObjectsPerTimeline, gf::swf::MaxObjectsPerTimeline + 1}) {
        SwfShape square;
        square.rectangle(QRect(0, 0, 20, 20), square.solidFill(Qt::red));
        SwfWriter movie(QSize(100, 100), 12);
        movie.defineShape(1, square);
        for (int depth = 1; depth <= objects; ++depth)
            movie.place(depth, 1);
        movie.showFrame();
        const QString refusal = refusalOf(movie.finish('F'));
        EXPECT_EQ(refusal.isEmpty(), objects == gf::swf::MaxObjectsPerTimeline) << refusal.toStdString();
    }
}

TEST(SwfHostile, ObjectsRemovedAndSpritesReplacedGiveTheirBudgetBack)
{
    // Every frame places a sprite of 50 objects at the same 100 depths, replacing the last
    // ones, and the movie jumps back to frame 0 once: 500 frames would place 2.5 million
    // objects, of which never more than 5,050 are on the stage.
    SwfShape square;
    square.rectangle(QRect(0, 0, 20, 20), square.solidFill(Qt::red));
    SwfWriter movie(QSize(100, 100), 12);
    movie.defineShape(1, square);
    SwfTags inner;
    for (int depth = 1; depth <= 50; ++depth)
        inner.place(depth, 1);
    inner.showFrame();
    movie.defineSprite(2, inner);
    for (int frame = 0; frame < 500; ++frame) {
        for (int depth = 1; depth <= 100; ++depth)
            movie.place(depth, 2);
        movie.showFrame();
    }
    gf::swf::SwfPlayer player(ReadMovie(movie));
    player.play();
    for (int tick = 0; tick < 700; ++tick)
        player.advance(true);
    EXPECT_TRUE(player.refusal().isEmpty()) << player.refusal().toStdString();
    EXPECT_GT(player.currentFrame(), 0);
}

TEST(SwfHostile, AMovieThatOutgrowsItsBudgetWhilePlayingStopsAndSaysWhy)
{
    // 1,000 new objects a frame: the timeline's budget runs out in frame 16.
    SwfShape square;
    square.rectangle(QRect(0, 0, 20, 20), square.solidFill(Qt::red));
    SwfWriter movie(QSize(100, 100), 12);
    movie.defineShape(1, square);
    for (int frame = 0; frame < 20; ++frame) {
        for (int depth = 1; depth <= 1000; ++depth)
            movie.place(frame * 1000 + depth, 1);
        movie.showFrame();
    }
    gf::FlashPlayer flash;
    flash.Loop = false;
    flash.LoadMovie(movie.finish('C'));
    ASSERT_TRUE(flash.IsLoaded()) << flash.LoadError().toStdString();
    EXPECT_TRUE(flash.LoadError().isEmpty());
    flash.Play();
    for (int tick = 0; tick < 30; ++tick)
        flash.Advance();
    EXPECT_TRUE(flash.LoadError().startsWith("SWF: ")) << flash.LoadError().toStdString();
    EXPECT_TRUE(flash.LoadError().contains("display objects on one timeline")) << flash.LoadError().toStdString();
    EXPECT_FALSE(flash.Playing());
    EXPECT_EQ(flash.CurrentFrame(), 16);
    flash.Play();
    EXPECT_FALSE(flash.Playing()) << "a refused movie plays no more";
}

TEST(SwfHostile, TheToolRefusesOrPlaysEachWithinItsMemory)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const HostileMovie& movie : HostileMovies()) {
        SCOPED_TRACE(movie.name.toStdString());
        const QString file = dir.filePath(movie.name + ".swf");
        ASSERT_TRUE(WriteSwfFile(file, movie.bytes));
        const Measured m = runTool({"swf", file, "--gif", dir.filePath("out.gif"), "--size", "100x100"},
                                   dir.filePath("err.txt"));
        RecordProperty(movie.name.toStdString() + "_ms", int(m.ms));
        RecordProperty(movie.name.toStdString() + "_peak_kb", int(m.peakKb));
        std::printf("%s: %lld ms, peak %ld MB, %d bytes\n", qPrintable(movie.name), m.ms, m.peakKb >> 10,
                    int(movie.bytes.size()));
        // Far below what these movies asked for before (4 to 8 GB), even with the sanitizers'
        // own share of the memory.
        EXPECT_LT(m.peakKb, 1L << 20);
        if (movie.refusal.isEmpty()) {
            EXPECT_EQ(m.exitCode, 0) << m.err.toStdString();
        } else {
            EXPECT_EQ(m.exitCode, 1);
            EXPECT_EQ(m.err.count('\n'), 1) << m.err.toStdString();
            EXPECT_TRUE(m.err.startsWith("glintforge-tool swf: SWF: ")) << m.err.toStdString();
            EXPECT_TRUE(m.err.contains(movie.refusal.toUtf8())) << m.err.toStdString();
        }
    }
}

// Writes the movies into $GLINTFORGE_SWF_OUT, to time them by hand against a release build
// (the figures in the README); disabled: run it with --gtest_also_run_disabled_tests.
TEST(SwfHostile, DISABLED_WriteTheMovies)
{
    const QString out = qEnvironmentVariable("GLINTFORGE_SWF_OUT");
    if (out.isEmpty())
        GTEST_SKIP() << "GLINTFORGE_SWF_OUT names no folder";
    for (const HostileMovie& movie : HostileMovies())
        EXPECT_TRUE(WriteSwfFile(out + "/" + movie.name + ".swf", movie.bytes)) << movie.name.toStdString();
}
