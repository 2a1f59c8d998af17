#include "startup/Screensaver.h"

#include "TestPaths.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using gf::ParseCommandLine;
using gf::RunMode;

TEST(CommandLine, ModeComesFromTheFirstTwoCharactersUpperCased)
{
    struct Case {
        QStringList args;
        RunMode mode;
        unsigned long long host;
    } cases[] = {
        {{}, RunMode::FullScreen, 0},
        {{"/s"}, RunMode::FullScreen, 0},
        {{"/S"}, RunMode::FullScreen, 0},
        {{"/s:5"}, RunMode::FullScreen, 0},
        {{"/c"}, RunMode::Settings, 0},
        {{"/C:1234"}, RunMode::Settings, 0},
        {{"/p", "4321"}, RunMode::Preview, 4321},
        {{"/P", "4321", "extra"}, RunMode::Preview, 4321},
    };
    for (const auto& c : cases) {
        const auto cl = ParseCommandLine(c.args);
        EXPECT_EQ(cl.Mode, c.mode) << c.args.join(' ').toStdString();
        EXPECT_EQ(cl.HostWindow, c.host) << c.args.join(' ').toStdString();
    }
}

TEST(CommandLine, BadModesAreRefusedWithAReason)
{
    for (const QStringList& args : {QStringList{"/P"}, QStringList{"/P", "abc"}, QStringList{"/X"},
                                    QStringList{"hello"}, QStringList{"--show"}, QStringList{"--bogus"}}) {
        const auto cl = ParseCommandLine(args);
        EXPECT_EQ(cl.Mode, RunMode::Invalid) << args.join(' ').toStdString();
        EXPECT_FALSE(cl.Error.isEmpty());
    }
}

TEST(CommandLine, DoubleDashOptionsAreTakenOutBeforeTheMode)
{
    const auto cl = ParseCommandLine({"--show", "my show.scr", "--trace", "/p", "77"});
    EXPECT_EQ(cl.Mode, RunMode::Preview);
    EXPECT_EQ(cl.HostWindow, 77u);
    EXPECT_EQ(cl.ShowFile, "my show.scr");
    EXPECT_TRUE(cl.Trace);
}

TEST(CommandLine, HoldGoesWithAnyShowAndAlsoSetsTheFoldersHold)
{
    EXPECT_EQ(ParseCommandLine({}).HoldSeconds, 0); // the show's own
    EXPECT_EQ(ParseCommandLine({"--show", "s.scr", "--hold", "7", "/S"}).HoldSeconds, 7);
    EXPECT_EQ(ParseCommandLine({"-root", "-hold", "3600"}).HoldSeconds, 3600); // as xscreensaver passes it
    const auto folder = ParseCommandLine({"--folder", "photos", "--hold=9"});
    EXPECT_EQ(folder.Mode, RunMode::FullScreen);
    EXPECT_EQ(folder.HoldSeconds, 9);
    EXPECT_EQ(folder.Folder.HoldSeconds, 9);
    for (const char* bad : {"0", "3601", "-2", "2.5", "x"})
        EXPECT_EQ(ParseCommandLine({"--hold", bad}).Mode, RunMode::Invalid) << bad;
}

TEST(CommandLine, ScreenSaverDaemonsNameTheWindowToPlayIn)
{
    auto cl = ParseCommandLine({"--window-id", "0x2a00007"});
    EXPECT_EQ(cl.Mode, RunMode::DaemonWindow); // full-screen rules, not the preview's
    EXPECT_EQ(cl.HostWindow, 0x2a00007u);

    EXPECT_EQ(ParseCommandLine({"--window-id", "zero"}).Mode, RunMode::Invalid);

    cl = ParseCommandLine({"--root"});
    EXPECT_TRUE(cl.DaemonRoot);
    gf::UseDaemonWindow(cl, "12345");
    EXPECT_EQ(cl.Mode, RunMode::DaemonWindow);
    EXPECT_EQ(cl.HostWindow, 12345u);

    cl = ParseCommandLine({"--root"});
    gf::UseDaemonWindow(cl, "");
    EXPECT_EQ(cl.Mode, RunMode::FullScreen);

    // /P alone keeps the preview's rules.
    EXPECT_EQ(ParseCommandLine({"/p", "4321", "--trace"}).Mode, RunMode::Preview);
}

TEST(CommandLine, HackOptionsTakeOneDashOrTwoAndValuesAfterEquals)
{
    struct Case {
        QStringList args;
        RunMode mode;
        unsigned long long host;
    } cases[] = {
        {{"-window-id", "0x2a"}, RunMode::DaemonWindow, 0x2a},
        {{"--window-id=42"}, RunMode::DaemonWindow, 42},
        {{"-window"}, RunMode::OwnWindow, 0},
        {{"--window", "/S"}, RunMode::OwnWindow, 0},
        {{"-root", "-fps"}, RunMode::FullScreen, 0},
        {{"-display", ":3", "/s"}, RunMode::FullScreen, 0},
        {{"--display=:3", "/c"}, RunMode::Settings, 0},
    };
    for (const auto& c : cases) {
        const auto cl = ParseCommandLine(c.args);
        EXPECT_EQ(cl.Mode, c.mode) << c.args.join(' ').toStdString();
        EXPECT_EQ(cl.HostWindow, c.host) << c.args.join(' ').toStdString();
    }
    const auto cl = ParseCommandLine({"-root", "-fps", "-display", ":3"});
    EXPECT_TRUE(cl.DaemonRoot && cl.FrameRate);
    EXPECT_EQ(cl.Display, ":3");
    EXPECT_TRUE(ParseCommandLine({"-h"}).Help);
    EXPECT_TRUE(gf::PlaysInADaemonsWindow(cl));
    EXPECT_FALSE(gf::PlaysInADaemonsWindow(ParseCommandLine({"/S"})));

    for (const QStringList& args : {QStringList{"-foo"}, QStringList{"--trace=1"}, QStringList{"-display"},
                                    QStringList{"--display="}, QStringList{"-window-id", "x"}}) {
        const auto bad = ParseCommandLine(args);
        EXPECT_EQ(bad.Mode, RunMode::Invalid) << args.join(' ').toStdString();
        EXPECT_FALSE(bad.Error.isEmpty());
    }
}

// The real program: answers (exit status, stderr, stdout).
struct Ran {
    int status;
    QByteArray err, out;
};
Ran runPlayer(const QStringList& args, const QStringList& environment = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    QTemporaryDir runtime;
    env.insert("XDG_RUNTIME_DIR", runtime.path()); // a lock of its own
    for (const QString& assignment : environment)
        env.insert(assignment.section('=', 0, 0), assignment.section('=', 1));
    p.setProcessEnvironment(env);
    p.start(QString(GLINTFORGE_BINARY_DIR) + "/glintforge", args);
    p.waitForFinished(20000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardError(), p.readAllStandardOutput()};
}

TEST(CommandLine, TheProgramAnswersHelpUsageErrorsAndAMissingDisplayPlainly)
{
    const Ran help = runPlayer({"-h"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith("usage: glintforge")) << help.out.toStdString();

    const Ran bad = runPlayer({"-bogus"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(bad.err.startsWith("glintforge: unknown option -bogus\n")) << bad.err.toStdString();

    // No X server on that display: one line and status 1, not Qt's abort.
    const Ran noDisplay = runPlayer({"/S", "--show", "/nonexistent"}, {"DISPLAY=:9999"});
    EXPECT_EQ(noDisplay.status, 1);
    EXPECT_EQ(noDisplay.err.toStdString(), "glintforge: cannot open the X display \":9999\"\n");
}

TEST(CommandLine, IdleWatchesForMinutesAndPlaysFullScreenOnly)
{
    auto cl = ParseCommandLine({"--idle", "0.1", "--show", "a.scr"});
    EXPECT_EQ(cl.Mode, RunMode::IdleWatch);
    EXPECT_DOUBLE_EQ(cl.IdleMinutes, 0.1);
    EXPECT_EQ(ParseCommandLine({"--idle=10", "/s"}).Mode, RunMode::IdleWatch);
    EXPECT_TRUE(ParseCommandLine({"--all-outputs", "/S"}).AllOutputs);
    for (const QStringList& args : {QStringList{"--idle", "0"}, QStringList{"--idle", "-3"}, QStringList{"--idle", "ten"},
                                    QStringList{"--idle", "1441"}, QStringList{"--idle", "5", "/c"},
                                    QStringList{"--idle", "5", "/p", "77"}, QStringList{"--idle", "5", "--root"},
                                    QStringList{"--idle", "5", "--window-id", "0x2a"}}) {
        cl = ParseCommandLine(args);
        EXPECT_EQ(cl.Mode, RunMode::Invalid) << args.join(' ').toStdString();
        EXPECT_FALSE(cl.Error.isEmpty());
    }
}
