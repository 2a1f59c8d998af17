// The run window on a private X server, as a viewer and a screen-saver daemon meet it: closing
// a message box or the settings dialog leaves the show running; a daemon's window is filled
// with the full-screen rules and the daemon's input closes nothing; every ending signal, also
// one that comes during start-up or while an error box is up, ends the player at once and
// removes its temporary folder; "/C" makes no temporary folder. Living with daemons: their
// windows are not guarded by the single-instance lock, a preview follows its host's size,
// the options hacks are started with work, stale folders of dead runs go. Skips without Xvfb.
#include "run/RunFixture.h"
#include "support/XvfbHarness.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QFileInfo>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <gtest/gtest.h>
// Xlib last: its macros (None, Bool, Status) clash with the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace runtest;
using namespace xvfb;

namespace {

// The override-redirect windows on the screen (menus, tooltips).
std::vector<unsigned long> mappedPopups(Display* x)
{
    std::vector<unsigned long> popups;
    for (const unsigned long w : children(x, DefaultRootWindow(x))) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(x, w, &a) && a.override_redirect && a.map_state == IsViewable)
            popups.push_back(w);
    }
    return popups;
}

class RunWindowEndToEnd : public ServerTest {
protected:
    void SetUp() override
    {
        App();
        ServerTest::SetUp();
        if (!Ready())
            return;
        ASSERT_TRUE(FakeInput::Available()) << "libXtst is not available";
        ASSERT_TRUE(QDir(dir.path()).mkdir("tmp"));
    }

    // Starts the player with its own temporary folder root, so what it leaves can be seen.
    void Start(const FixtureShow& fixture, const QStringList& arguments, const QStringList& environment = {})
    {
        player.Start(fixture.Write(dir), QStringList{"--trace"} + arguments, dir.path(),
                     QStringList{"TMPDIR=" + TempRoot()} + environment);
        ASSERT_TRUE(player.Running());
    }

    QString TempRoot() const { return dir.filePath("tmp"); }
    QStringList TempFolders() const { return QDir(TempRoot()).entryList({"glintforge-*"}, QDir::Dirs); }

    // Sends the signal; answers the milliseconds until the player was gone (-1: still there
    // after 5 s).
    qint64 SignalAndTime(int number)
    {
        QElapsedTimer clock;
        clock.start();
        ::kill(static_cast<pid_t>(player.Process.processId()), number);
        return player.Ended(5000) ? clock.elapsed() : -1;
    }

    // SIGTERM, SIGINT, SIGHUP and SIGPIPE end the player by the signal after its clean-up (a
    // daemon reads any other end as abnormal); the rest end it normally.
    void ExpectCleanEnd(qint64 elapsed, int signal = SIGTERM)
    {
        ASSERT_GE(elapsed, 0) << "the player did not end\n" << player.All().toStdString();
        const bool bySignal = signal == SIGTERM || signal == SIGINT || signal == SIGHUP || signal == SIGPIPE;
        EXPECT_EQ(player.Process.exitStatus(), bySignal ? QProcess::CrashExit : QProcess::NormalExit)
            << player.All().toStdString();
        // Qt answers the signal's number as the exit code of a process a signal ended.
        EXPECT_EQ(player.Process.exitCode(), bySignal ? signal : 0);
        EXPECT_TRUE(TempFolders().isEmpty()) << TempFolders().join(' ').toStdString();
    }

    // A show whose first item cannot be decoded and whose second one can.
    static FixtureShow DamagedFirst()
    {
        FixtureShow fixture;
        fixture.Project["HoldTime"] = "1";
        fixture.Items[0].Damaged = true;
        fixture.Music = {QByteArray("RIFF not really a wave file")};
        return fixture;
    }

    Player player;
};

TEST_F(RunWindowEndToEnd, ClosingAMessageBoxOrTheSettingsDialogLeavesTheShowRunning)
{
    Display* x = XvfbServer::Shared().X();
    FixtureShow fixture = DamagedFirst();
    fixture.Project["RightClickMenu"] = "1"; // the right button opens the menu and closes nothing
    Start(fixture, {"/S"});

    ASSERT_TRUE(player.WaitFor("message: PNG", 0, 20000)) << player.All().toStdString();
    ASSERT_TRUE(waitFor([&] { return windowTitled(x, "glintforge") != 0; }, 10000));
    // The show goes on under the box.
    EXPECT_TRUE(player.WaitFor("effect finished", player.Find("message: PNG"), 10000)) << player.All().toStdString();
    FakeInput::Key(x, XK_Return);
    ASSERT_TRUE(waitFor([&] { return windowTitled(x, "glintforge") == 0; }, 10000)) << "the box stayed";
    const int afterBox = static_cast<int>(player.Lines().size());
    EXPECT_TRUE(player.WaitFor("item chosen: index 1", afterBox, 10000)) << player.All().toStdString();
    EXPECT_TRUE(player.Running()) << player.All().toStdString();

    // "Setting" from the popup menu: the real dialog, closed as a window manager closes it.
    // The keys go only once the menu is on the screen (Return on the show would close it).
    const std::size_t popupsBefore = mappedPopups(x).size();
    FakeInput::Click(x, kWidth / 2, kHeight / 2, 3);
    ASSERT_TRUE(waitFor([&] { return mappedPopups(x).size() > popupsBefore; }, 10000)) << "no menu opened";
    FakeInput::Key(x, XK_Down);
    FakeInput::Key(x, XK_Return);
    Window dialog = 0;
    ASSERT_TRUE(waitFor([&] { return (dialog = windowTitled(x, "Screen Saver Setting")) != 0; }, 10000))
        << player.All().toStdString();
    const int underDialog = static_cast<int>(player.Lines().size());
    EXPECT_TRUE(player.WaitFor("item chosen", underDialog, 10000)) << "the show stopped under the dialog";
    closeWindow(x, dialog);
    ASSERT_TRUE(waitFor([&] { return windowTitled(x, "Screen Saver Setting") == 0; }, 10000));
    const int afterDialog = static_cast<int>(player.Lines().size());
    EXPECT_TRUE(player.WaitFor("item chosen", afterDialog, 10000)) << player.All().toStdString();
    EXPECT_TRUE(player.Running());
    EXPECT_EQ(player.Find("close requested"), -1) << player.All().toStdString();

    ExpectCleanEnd(SignalAndTime(SIGTERM));
}

TEST_F(RunWindowEndToEnd, ADaemonsWindowIsFilledWithTheFullScreenRules)
{
    Display* x = XvfbServer::Shared().X();
    FixtureShow fixture;
    fixture.Project["HoldTime"] = "60";
    fixture.Items.resize(1);
    fixture.Items[0].EffectsOn = false;
    fixture.Items[0].Size = QSize(400, 300);
    for (bool byEnvironment : {true, false}) {
        SCOPED_TRACE(byEnvironment ? "--root with XSCREENSAVER_WINDOW" : "--window-id");
        const Window host = XCreateSimpleWindow(x, DefaultRootWindow(x), 40, 30, 320, 240, 0, 0, 0);
        XMapWindow(x, host);
        XSync(x, False);
        const QString id = QString::number(host);
        if (byEnvironment)
            Start(fixture, {"--root"}, {"XSCREENSAVER_WINDOW=" + id});
        else
            Start(fixture, {"--window-id", id});

        // 400 x 300 fitted into 270 x 190 (a margin of 50, as full screen) and centred: red from
        // y = 25 to 215 of the window, the blue background above and below.
        const bool shown = waitFor([&] {
            return rootPixel(x, 40 + 160, 30 + 120) == 0xFF0000 && rootPixel(x, 40 + 160, 30 + 10) == 0x0000FF;
        }, 20000);
        EXPECT_TRUE(shown) << std::hex << rootPixel(x, 40 + 160, 30 + 120) << " " << rootPixel(x, 40 + 160, 30 + 10);
        EXPECT_EQ(rootPixel(x, 40 + 160, 30 + 30), 0xFF0000u);

        // The daemon owns the input: nothing the viewer does closes the show.
        FakeInput::Click(x, 40 + 160, 30 + 120, 1);
        FakeInput::Key(x, XK_Escape);
        FakeInput::Key(x, XK_Return);
        EXPECT_FALSE(player.Ended(800)) << player.All().toStdString();
        EXPECT_EQ(player.Find("close requested"), -1);
        EXPECT_EQ(windowTitled(x, "Screensaver Password"), 0u);

        ExpectCleanEnd(SignalAndTime(SIGTERM));
        XDestroyWindow(x, host);
        XSync(x, False);
    }
}

TEST_F(RunWindowEndToEnd, EveryEndingSignalEndsTheShowAndRemovesItsFolder)
{
    FixtureShow fixture;
    fixture.Music = {QByteArray("RIFF not really a wave file")};
    for (int number : {SIGTERM, SIGINT, SIGQUIT, SIGHUP, SIGPIPE, SIGUSR1, SIGUSR2}) {
        SCOPED_TRACE(number);
        Start(fixture, {"/S"});
        ASSERT_TRUE(player.WaitFor("music: ", 0, 20000)) << player.All().toStdString();
        ASSERT_EQ(TempFolders().size(), 1) << "the music file was not extracted\n" << player.All().toStdString();
        const qint64 elapsed = SignalAndTime(number);
        ExpectCleanEnd(elapsed, number);
        RecordProperty("ms_to_end_" + std::to_string(number), static_cast<int>(elapsed));
    }
}

TEST_F(RunWindowEndToEnd, ASignalDuringStartUpStillRemovesTheFolder)
{
    // The first item is a clip: it is written out as the show starts.
    FixtureShow fixture;
    fixture.Items = {FixtureItem{Qt::red, {40, 30}, 2}};
    fixture.Items[0].MediaPayload = QByteArray("RIFF not really a clip");
    Start(fixture, {"/S"});
    // As soon as anything is on disk.
    ASSERT_TRUE(waitFor([&] { return !TempFolders().isEmpty() || !player.Running(); }, 20000));
    ExpectCleanEnd(SignalAndTime(SIGTERM));
}

TEST_F(RunWindowEndToEnd, SigtermEndsTheShowWhileAnItemsErrorBoxIsUp)
{
    Display* x = XvfbServer::Shared().X();
    Start(DamagedFirst(), {"/S"});
    ASSERT_TRUE(player.WaitFor("message: PNG", 0, 20000)) << player.All().toStdString();
    ASSERT_TRUE(waitFor([&] { return windowTitled(x, "glintforge") != 0; }, 10000));
    const qint64 elapsed = SignalAndTime(SIGTERM);
    ExpectCleanEnd(elapsed);
    RecordProperty("ms_to_end", static_cast<int>(elapsed));
    // The failing item was reported once; nothing opened after the request.
    EXPECT_EQ(player.Count("message:"), 1) << player.All().toStdString();
    EXPECT_EQ(player.Count("item 0 failed"), 1) << player.All().toStdString();
}

TEST_F(RunWindowEndToEnd, AClosedTracePipeLeavesTheShowRunning)
{
    // stderr is a pipe of our own; once the first line has come its reading end is closed.
    // Close-on-exec: the player must not hold the reading end itself.
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const int writeEnd = fds[1];
    player.Process.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDERR_FILENO); });
    FixtureShow fixture;
    fixture.Music = {QByteArray("RIFF not really a wave file")};
    Start(fixture, {"/S"});
    ::close(fds[1]);
    char first = 0;
    ASSERT_EQ(::read(fds[0], &first, 1), 1);
    ::close(fds[0]);
    // The first trace line that meets the closed pipe points stderr at /dev/null.
    const QString stderrLink = QString("/proc/%1/fd/2").arg(player.Process.processId());
    EXPECT_TRUE(waitFor([&] { return QFileInfo(stderrLink).symLinkTarget() == "/dev/null" || !player.Running(); }, 20000));
    EXPECT_TRUE(player.Running()) << "the player ended with its log reader";
    EXPECT_FALSE(player.Ended(1000));
    ExpectCleanEnd(SignalAndTime(SIGTERM));
}

TEST_F(RunWindowEndToEnd, SettingsModeMakesNoFolderAndEndsOnSigterm)
{
    Display* x = XvfbServer::Shared().X();
    FixtureShow fixture;
    fixture.Music = {QByteArray("RIFF not really a wave file")};
    Start(fixture, {"/C"});
    ASSERT_TRUE(waitFor([&] { return windowTitled(x, "Screen Saver Setting") != 0; }, 20000));
    EXPECT_TRUE(TempFolders().isEmpty()) << TempFolders().join(' ').toStdString();
    ExpectCleanEnd(SignalAndTime(SIGTERM));
}

TEST_F(RunWindowEndToEnd, DaemonWindowsPlayBesideAGuardedShowAndASecondShowEndsSilently)
{
    Display* x = XvfbServer::Shared().X();
    FixtureShow fixture;
    Start(fixture, {"/S"});
    ASSERT_TRUE(player.WaitFor("item chosen", 0, 20000)) << player.All().toStdString();

    // A daemon runs one hack per monitor, whatever else runs.
    const Window host = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 200, 150, 0, 0, 0);
    XMapWindow(x, host);
    XSync(x, False);
    Player hack;
    hack.Start(fixture.Write(dir), {"--trace", "-window-id", QString::number(host)}, dir.path(),
               {"TMPDIR=" + TempRoot()});
    EXPECT_TRUE(hack.WaitFor("item chosen", 0, 20000)) << hack.All().toStdString();

    // A second /S ends at once and says why only under --trace.
    for (bool trace : {false, true}) {
        Player second;
        second.Start(fixture.Write(dir), trace ? QStringList{"--trace", "/S"} : QStringList{"/S"}, dir.path());
        ASSERT_TRUE(second.Ended(10000));
        EXPECT_EQ(second.Process.exitCode(), 0);
        const QByteArray said = second.Process.readAllStandardError();
        EXPECT_EQ(said.contains("another Glintforge show"), trace) << said.toStdString();
    }
    XDestroyWindow(x, host);
    XSync(x, False);
    EXPECT_TRUE(hack.Ended(5000)) << "the hack outlived its window";
    ExpectCleanEnd(SignalAndTime(SIGTERM));
}

TEST_F(RunWindowEndToEnd, APreviewFollowsItsHostsSize)
{
    Display* x = XvfbServer::Shared().X();
    const Window host = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 320, 240, 0, 0, 0);
    XMapWindow(x, host);
    XSync(x, False);
    Start(FixtureShow{}, {"/P", QString::number(host)});
    auto showSize = [&] {
        const auto inside = children(x, host);
        XWindowAttributes a{};
        return inside.empty() || !XGetWindowAttributes(x, inside.front(), &a) ? QSize() : QSize(a.width, a.height);
    };
    ASSERT_TRUE(waitFor([&] { return showSize() == QSize(320, 240); }, 20000)) << player.All().toStdString();
    XResizeWindow(x, host, 400, 300);
    XSync(x, False);
    EXPECT_TRUE(waitFor([&] { return showSize() == QSize(400, 300); }, 10000)) << player.All().toStdString();
    EXPECT_TRUE(player.WaitFor("host resized: 400 x 300", 0, 1000)) << player.All().toStdString();
    ExpectCleanEnd(SignalAndTime(SIGTERM));
    XDestroyWindow(x, host);
    XSync(x, False);
}

TEST_F(RunWindowEndToEnd, HackOptionsDisplayFrameRateAndOwnWindow)
{
    Display* x = XvfbServer::Shared().X();
    FixtureShow fixture;
    // -display instead of $DISPLAY; -fps puts a black line in the top left corner of the blue
    // background.
    Start(fixture, {"-display", XvfbServer::Shared().Name(), "-fps", "/S"}, {"DISPLAY="});
    ASSERT_TRUE(player.WaitFor("item chosen", 0, 20000)) << player.All().toStdString();
    EXPECT_TRUE(waitFor([&] { return rootPixel(x, 6, 6) == 0x000000 && rootPixel(x, 300, 6) == 0x0000FF; }, 10000))
        << std::hex << rootPixel(x, 6, 6) << " " << rootPixel(x, 300, 6);
    ExpectCleanEnd(SignalAndTime(SIGTERM));

    // --window: a window of its own, which ends the show when it is closed.
    Start(fixture, {"--window"});
    Window own = 0;
    ASSERT_TRUE(waitFor([&] { return (own = windowTitled(x, "Glintforge")) != 0; }, 20000)) << player.All().toStdString();
    ASSERT_TRUE(player.WaitFor("item chosen", 0, 20000)) << player.All().toStdString();
    closeWindow(x, own);
    ASSERT_TRUE(player.Ended(10000)) << player.All().toStdString();
    EXPECT_EQ(player.Process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(player.Process.exitCode(), 0);
}

TEST_F(RunWindowEndToEnd, StaleFoldersOfDeadRunsGoAndQtsNotesStayOffStderr)
{
    QProcess gone;
    gone.start("true");
    ASSERT_TRUE(gone.waitForStarted(5000));
    const qint64 deadPid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished(5000));
    const QString stale = QString("glintforge-%1-abcdef").arg(deadPid);
    const QString alive = QString("glintforge-%1-abcdef").arg(QCoreApplication::applicationPid());
    for (const QString& name : {stale, alive}) {
        ASSERT_TRUE(QDir(TempRoot()).mkdir(name));
        QFile file(TempRoot() + "/" + name + "/song0.wav");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Without --trace and without XDG_RUNTIME_DIR, which Qt would note on stderr.
    player.Start(FixtureShow{}.Write(dir), {"/S"}, dir.path(), {"TMPDIR=" + TempRoot(), "XDG_RUNTIME_DIR="});
    ASSERT_TRUE(waitFor([&] { return !QDir(TempRoot()).exists(stale) || !player.Running(); }, 20000));
    EXPECT_TRUE(QDir(TempRoot()).exists(alive));
    QThread::msleep(1500);
    ::kill(static_cast<pid_t>(player.Process.processId()), SIGTERM);
    ASSERT_TRUE(player.Ended(5000));
    EXPECT_EQ(player.Process.readAllStandardError().toStdString(), "");
    QDir(TempRoot() + "/" + alive).removeRecursively();
}

} // namespace
