// SIGTERM, as screen-saver daemons end a saver, while a flash movie holds the player up: the
// two hostile movies that take longest to read or refuse, a frame script that loops forever
// and one whose every frame spins nearly the script time limit. Each plays as the only item
// of a show in the real player on a private Xvfb and is signalled while it loads and while it
// plays. The player must end by its own SIGTERM path: the clean-up traced, the private
// temporary folder gone, ended by the signal itself, no SIGKILL needed. How soon is measured
// by bench/sigterm; the bound here only keeps a failing test from hanging.
#include "run/RunFixture.h"
#include "support/SwfWriter.h"
#include "support/XvfbHarness.h"

#include <QDir>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace runtest;
using namespace xvfb;

namespace {

struct Movie {
    QString name;
    QByteArray bytes;
    QString playing; // the trace line that says its hold-up is under way while it plays
};

std::vector<Movie> movies()
{
    std::vector<Movie> list;
    for (const gf::test::HostileMovie& hostile : gf::test::HostileMovies())
        if (hostile.name == "text-of-25-million-zero-bit-glyphs" || hostile.name == "64-million-frames")
            list.push_back({hostile.name, hostile.bytes, "flash playing from frame"});
    list.push_back({"a frame script that loops forever", gf::test::LoopingScriptMovie(), "flash trace: looping"});
    // 250 ms of the engine's 300 ms a frame: the window's thread is busy most of the time.
    list.push_back({"every frame script nearly at the time limit", gf::test::BusyScriptMovie(250), "flash tick "});
    return list;
}

class FlashSigterm : public ServerTest {
protected:
    void SetUp() override
    {
        App();
        ServerTest::SetUp();
    }
};

TEST_F(FlashSigterm, ThePlayerEndsByItsOwnPathWhileAMovieLoadsOrHoldsItUp)
{
    const std::vector<Movie> list = movies();
    ASSERT_EQ(list.size(), 4u) << "a hostile movie was renamed";
    for (const Movie& movie : list) {
        // Loading: signalled once the item is chosen, while the movie is read and its first
        // frame built; playing: once its hold-up is traced.
        for (const QString& when : {QStringLiteral("item chosen: index 0, kind 1"), movie.playing}) {
            SCOPED_TRACE((movie.name + ", signalled after: " + when).toStdString());
            QTemporaryDir tmp;
            FixtureShow fixture;
            FixtureItem flash;
            flash.Kind = 1;
            flash.MediaPayload = movie.bytes;
            fixture.Items = {flash};
            const QString show = fixture.Write(dir);

            Player player;
            player.Start(show, {"--trace", "/S"}, dir.path(), {"TMPDIR=" + tmp.path()});
            ASSERT_TRUE(player.WaitFor(when, 0, 60000)) << player.All().toStdString();
            player.Process.terminate();
            const bool ended = player.Ended(10000);
            EXPECT_TRUE(ended) << "still running 10 s after SIGTERM\n" << player.All().toStdString();
            if (!ended)
                continue; // the player's destructor kills it
            player.Lines(); // reads the rest of stderr
            const QString all = QString::fromLocal8Bit(player.Text);
            EXPECT_EQ(player.Process.exitStatus(), QProcess::CrashExit) << all.toStdString();
            EXPECT_EQ(player.Process.exitCode(), SIGTERM) << "ended by another signal\n" << all.toStdString();
            EXPECT_GE(player.Find("termination requested: signal 15"), 0) << all.toStdString();
            EXPECT_FALSE(all.contains("Sanitizer") || all.contains("runtime error")) << all.toStdString();
            EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{})
                << "the temporary folder was left behind";
        }
    }
}

} // namespace
