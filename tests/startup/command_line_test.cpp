#include "startup/Screensaver.h"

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
