// glintforge-tool pack never loses a file and never reports a false success: run as the real
// program against outputs that exist, lie inside the folder or are one of its inputs, an
// output folder that is not there, a folder with more items than a show holds, a player that
// is no player, signals while writing, temporary files of a killed writer, names that are not
// UTF-8, clips that cannot be read and a folder nested 1,200 levels deep.
#include "project/ProjectInfo.h"
#include "project/ToolRunner.h"
#include "support/ContainerBuilder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using gf::test::tool;
using gf::test::ToolRun;

// Both paths come from the build folder set at compile time, so the tests run the programs of this
// build and not installed ones.
const QString Tool = QStringLiteral(GLINTFORGE_BINARY_DIR "/glintforge-tool");
const QString Player = QStringLiteral(GLINTFORGE_BINARY_DIR "/glintforge");

// Works in a temporary folder of its own per test: inputs go into "in", outputs beside it. After a
// refused or interrupted pack the tests look at what is left on the disk, not only at the exit
// code.
class PackSafety : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    // Creates the parent folders first, so tests can name "in/a.png" without any setup.
    void file(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        gf::test::writeFile(path(name), bytes);
    }
    void png(const QString& name) { file(name, gf::test::encoded(gf::test::solid(8, 8, Qt::red), "PNG")); }
    // Hidden files are listed because pack's temporary names start with a dot. Folders are not, so
    // an empty list means no output and no leftovers even while "in" is there.
    QStringList files(const QString& folder = QString()) const
    {
        return QDir(path(folder)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // Reads the records as well as opening the file, so the item counts in the tests come from a
    // show that was really parsed.
    std::unique_ptr<TProjectInfo> show(const QString& name)
    {
        auto p = std::make_unique<TProjectInfo>(path(name), dir.path());
        p->ReadProjectRecord();
        p->ReadItemRecords();
        return p;
    }
};

TEST_F(PackSafety, AnExistingOutputIsReplacedOnlyWithForce)
{
    png("in/a.png");
    file("show.bin", "keep me");
    // Kept in a variable so that the second run differs from the first by --force alone.
    const QStringList args{"pack", "--folder", path("in"), "-o", path("show.bin"), "--bare"};
    ToolRun r = tool(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("exists; give --force to replace it")) << r.err.toStdString();
    EXPECT_EQ(gf::test::readFile(path("show.bin")), "keep me");

    r = tool(args + QStringList{"--force"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(show("show.bin")->Items.size(), 1u);

    // --manifest-out follows the same rule.
    file("show.json", "{}");
    // Only the manifest is in the way here. The show must not be written either, so a refused pack
    // leaves neither of its two outputs.
    r = tool({"pack", "--folder", path("in"), "-o", path("other.bin"), "--bare", "--manifest-out", path("show.json")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(gf::test::readFile(path("show.json")), "{}");
    EXPECT_FALSE(QFile::exists(path("other.bin")));
}

TEST_F(PackSafety, AnOutputIsNeverAnInputNorInsideTheFolder)
{
    const QByteArray photo = gf::test::encoded(gf::test::solid(8, 8, Qt::blue), "PNG");
    file("in/photo.png", photo);
    file("music.mp3", "ID3 music");
    file("show.json", R"({"Items": [{"File": "in/photo.png"}], "MusicFiles": ["music.mp3"]})");
    // A second name for the same photo: comparing path texts would not find that this output is an
    // input.
    QFile::link(path("in/photo.png"), path("link.png"));
    const QByteArray manifest = gf::test::readFile(path("show.json"));
    // One forbidden output each; the text names the case in a failure message.
    struct Case {
        const char* what;
        QStringList args;
    };
    const Case cases[] = {
        {"onto a photo of the folder", {"--folder", path("in"), "-o", path("in/photo.png")}},
        {"a new file inside the folder", {"--folder", path("in"), "-o", path("in/new.bin")}},
        {"onto an item of the manifest", {path("show.json"), "-o", path("in/photo.png")}},
        {"onto a link to an item", {path("show.json"), "-o", path("link.png")}},
        {"onto the music", {path("show.json"), "-o", path("music.mp3")}},
        {"onto the manifest itself", {path("show.json"), "-o", path("show.json")}},
        {"manifest-out onto an input", {path("show.json"), "-o", path("out.bin"), "--manifest-out", path("music.mp3")}},
    };
    for (const Case& c : cases) {
        // With --force in every case the refusal cannot come from the rule about existing files,
        // which would hide a missing check for inputs.
        const ToolRun r = tool(QStringList{"pack", "--bare", "--force"} + c.args);
        EXPECT_EQ(r.exitCode, 1) << c.what << ": " << r.err.toStdString();
        EXPECT_FALSE(r.err.isEmpty()) << c.what;
    }
    // Compared by content after all cases have run, so a file emptied or replaced by one of them
    // is found even if the tool reported an error.
    EXPECT_EQ(gf::test::readFile(path("in/photo.png")), photo);
    EXPECT_EQ(gf::test::readFile(path("music.mp3")), "ID3 music");
    EXPECT_EQ(gf::test::readFile(path("show.json")), manifest);
    EXPECT_EQ(files("in"), QStringList{"photo.png"}) << "nothing written inside the folder";
    EXPECT_FALSE(QFile::exists(path("out.bin")));
}

TEST_F(PackSafety, AnOutputFolderThatIsNotThereStopsThePackBeforeTheWalk)
{
    png("in/a.png");
    // Gives the walk something to report. Without this file a missing "skipped" line would prove
    // nothing about the order of the checks.
    file("in/notes.txt", "not a picture: the walk would say so");
    const ToolRun r = tool({"pack", "--folder", path("in"), "-o", path("typo/show.bin"), "--bare"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("no folder")) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("skipped")) << "refused before the folder was walked: " << r.err.toStdString();
}

TEST_F(PackSafety, AFolderWithMoreItemsThanAShowHoldsIsRefused)
{
    // Clips are taken by their name, so thousands of them are quick to make and to walk.
    QDir().mkpath(path("in"));
    // 71 more than the 8529 that fit.
    constexpr int Count = 8600;
    for (int k = 0; k < Count; ++k) {
        // The clips stay empty, as only their names matter here.
        const int fd = ::open(QFile::encodeName(path(QStringLiteral("in/c%1.mp4").arg(k))).constData(),
                              O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    const ToolRun r = tool({"pack", "--folder", path("in"), "-o", path("show.bin"), "--bare"});
    // Too many items end with 2, while the refused outputs and players in the other tests end with
    // 1.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("at most 8529 items fit in one show; this folder has %1").arg(Count).toUtf8()))
        << r.err.toStdString();
    EXPECT_EQ(files(), QStringList{}) << "no show, no temporary file";

    // As many as fit make a show the player reads.
    for (int k = 8529; k < Count; ++k)
        ASSERT_TRUE(QFile::remove(path(QStringLiteral("in/c%1.mp4").arg(k))));
    // c8529 to c8599 are gone, which leaves exactly 8529 files. Together with the refusal above
    // this tests the limit from both sides.
    const ToolRun fits = tool({"pack", "--folder", path("in"), "-o", path("show.bin"), "--bare"});
    ASSERT_EQ(fits.exitCode, 0) << fits.err.toStdString();
    EXPECT_EQ(show("show.bin")->Items.size(), 8529u);
}

TEST_F(PackSafety, ThePlayerMustBeAGlintforgePlayer)
{
    png("in/a.png");
    file("notes.txt", "a text file");
    // Packed without --bare, so the result is a player with a show in it. It serves below as a
    // file that must not be taken as a player again.
    ASSERT_EQ(tool({"pack", "--folder", path("in"), "-o", path("saver"), "--player", Player}).exitCode, 0);
    // A text file, a program that is something else, a player that already carries a show, and a
    // path with nothing there.
    for (const QString& player : {path("notes.txt"), QStringLiteral("/bin/true"), path("saver"), path("missing")}) {
        const ToolRun r = tool({"pack", "--folder", path("in"), "-o", path("other"), "--player", player});
        EXPECT_EQ(r.exitCode, 1) << player.toStdString();
        EXPECT_TRUE(r.err.contains("not a Glintforge player") || r.err.contains("not found")) << r.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(path("other")));
}

// Adds the signal number as a parameter to the same fixture, so each signal runs as a test with
// its own folder.
class PackSignal : public PackSafety, public ::testing::WithParamInterface<int> {};

TEST_P(PackSignal, EveryEndingSignalLeavesNoHalfShow)
{
    png("in/a.png");
    QFile clip(path("in/big.mp4"));
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    // 1800 << 20 is 1,887,436,800 bytes. Copying that many takes long enough for the signal to
    // arrive while the show is being written.
    ASSERT_TRUE(clip.resize(qint64(1800) << 20)); // sparse: costs no disk until copied
    clip.close();

    QProcess p;
    // Started directly through QProcess because the test needs the process id while the tool is
    // still running.
    p.start(Tool, {"pack", "--folder", path("in"), "-o", path("show.bin"), "--bare"});
    ASSERT_TRUE(p.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    QStringList pending;
    // Waits for the temporary file to appear, and gives up after a minute or when the tool ends by
    // itself.
    while (pending.isEmpty() && clock.elapsed() < 60000 && p.state() == QProcess::Running) {
        pending = QDir(dir.path()).entryList({".show.bin.pack-*"}, QDir::Files | QDir::Hidden);
        QThread::msleep(1);
    }
    // Guards the signal below: sent before the file exists or after the pack has ended, it would
    // not test the cleanup.
    ASSERT_FALSE(pending.isEmpty()) << "the show is written under a temporary name";
    ::kill(pid_t(p.processId()), GetParam());
    ASSERT_TRUE(p.waitForFinished(60000));
    // Qt reports a death by signal as CrashExit. A tool that cleaned up and then left with an
    // ordinary exit code would fail here, as its caller could not tell that it was interrupted.
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << "ends by the signal";
    // Neither the finished name nor the temporary one may remain; the clip itself lies in "in" and
    // is not listed.
    EXPECT_EQ(files(), QStringList{});
}

// Signals that end a process by default but can be caught, so there is a chance to clean up.
// SIGKILL gives none, and what it leaves behind is the subject of the next test.
INSTANTIATE_TEST_SUITE_P(Signals, PackSignal, ::testing::Values(SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM));

TEST_F(PackSafety, ATemporaryFileOfAWriterThatIsGoneIsRemoved)
{
    png("in/a.png");
    // Three leftovers: one with a name pack would make and no lock, one with such a name that is
    // locked below, and one whose ending does not fit the pattern. Only the first may be deleted.
    file(".show.bin.pack-AbC123", "left by a pack killed with SIGKILL");
    file(".show.bin.pack-LiVe99", "being written by a pack that runs");
    file(".show.bin.pack-notmine-x", "a name pack never makes");
    const int live = ::open(QFile::encodeName(path(".show.bin.pack-LiVe99")).constData(), O_RDONLY);
    // A flock lock belongs to the open descriptor, so it holds against the tool's process until
    // the descriptor is closed. That is why it is closed only after the tool has returned.
    ASSERT_EQ(::flock(live, LOCK_EX), 0); // as a running writer holds it

    const ToolRun r = tool({"pack", "--folder", path("in"), "-o", path("show.bin"), "--bare"});
    ::close(live);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(files(), (QStringList{".show.bin.pack-LiVe99", ".show.bin.pack-notmine-x", "show.bin"}));
}

TEST_F(PackSafety, ANameThatIsNotUtf8IsPackedUnderAReadableName)
{
    png("in/a.png");
    // The byte E9 is an accented e in Latin-1, but followed by a dot it is not valid UTF-8. The
    // path is put together as bytes and opened with the system call, as a detour through QString
    // could change that byte.
    const QByteArray latin1 = QFile::encodeName(path("in")) + "/caf\xE9.png";
    const QByteArray picture = gf::test::encoded(gf::test::solid(8, 8, Qt::green), "PNG");
    const int fd = ::open(latin1.constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, picture.constData(), size_t(picture.size())), picture.size());
    ::close(fd);

    ToolRun r = tool({"pack", "--folder", path("in"), "-o", path("show.bin"), "--bare", "--captions"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    auto p = show("show.bin");
    ASSERT_EQ(p->Items.size(), 2u);
    // The one invalid byte becomes one question mark, and the caption is the same name without its
    // extension.
    EXPECT_EQ(p->Items[1]->FileName, "caf?.png");
    EXPECT_EQ(p->Items[1]->Caption, "caf?");
    QByteArray stream;
    int type = 0;
    ASSERT_TRUE(p->GetItemStream(1, stream, type));
    // The readable name is only for the record: the picture must still have been read from the
    // file under its real name.
    EXPECT_EQ(stream, picture);

    // A manifest could not name it: then it is skipped, with a line.
    r = tool({"pack", "--folder", path("in"), "-o", path("two.bin"), "--bare", "--manifest-out", path("two.json")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("skipped caf?.png: its name is not valid UTF-8")) << r.err.toStdString();
    // Only a.png is left. The same folder gave two items without --manifest-out.
    EXPECT_EQ(show("two.bin")->Items.size(), 1u);
}

TEST_F(PackSafety, AnUnreadableClipIsSkippedWithALine)
{
    png("in/a.png");
    file("in/locked.mp4", "clip bytes");
    file("in/locked.mp3", "music bytes");
    // An empty permission set is mode 0, which keeps even the owner from reading the file.
    ASSERT_TRUE(QFile::setPermissions(path("in/locked.mp4"), QFileDevice::Permissions()));
    ASSERT_TRUE(QFile::setPermissions(path("in/locked.mp3"), QFileDevice::Permissions()));
    QStringList command{Tool, "pack", "--folder", path("in"), "-o", path("show.bin"), "--bare"};
    if (::geteuid() == 0) { // root reads every file: run the tool as nobody
        // The temporary folder is open to its owner alone, so user 65534 could neither enter it
        // nor write show.bin there without this.
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path("in")).constData(), 0777), 0);
        command = QStringList{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"} + command;
    }
    QProcess p;
    // start takes the list by reference, so it sees what is left after takeFirst has removed the
    // program's name.
    p.start(command.takeFirst(), command);
    ASSERT_TRUE(p.waitForFinished(120000));
    const QByteArray err = p.readAllStandardError();
    ASSERT_EQ(p.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(err.contains("skipped locked.mp4: cannot read it")) << err.toStdString();
    EXPECT_TRUE(err.contains("skipped locked.mp3: cannot read it")) << err.toStdString();
    auto shown = show("show.bin");
    // A skipped file leaves no entry behind: the show holds the picture alone, and no music.
    EXPECT_EQ(shown->Items.size(), 1u);
    EXPECT_TRUE(shown->MusicFiles.empty());
    // The summary closes the log when it is not a terminal.
    EXPECT_TRUE(err.trimmed().split('\n').last().contains(": 1 pictures, 0 clips, 0 flash movies, 0 music files; 2 skipped"))
        << err.toStdString();
}

TEST_F(PackSafety, AFolderNestedDeepPacks)
{
    QString deep = "in";
    // 1200 times "/d" after "in" makes a relative path of 2402 characters, still short enough to
    // be opened as one path on Linux.
    for (int level = 0; level < 1200; ++level)
        deep += "/d";
    png(deep + "/bottom.png");
    png("in/top.png");
    const ToolRun r = tool({"pack", "--folder", path("in"), "-o", path("show.bin"), "--bare", "--recursive"});
    // The message is cut because an error may quote paths thousands of characters long.
    ASSERT_EQ(r.exitCode, 0) << r.err.left(2000).toStdString();
    const auto p = show("show.bin");
    ASSERT_EQ(p->Items.size(), 2u);
    EXPECT_EQ(p->Items[1]->FileName, "top.png");
    // The front of the long path is what gets lost, so the file name and the folders nearest to it
    // survive.
    EXPECT_TRUE(p->Items[0]->FileName.endsWith("d/d/bottom.png")) << "stored by its path, cut to its field";
}

} // namespace
