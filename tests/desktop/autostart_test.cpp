// glintforge-tool install --autostart, run as the real program: the user's XDG autostart entry
// starts the saver's idle watcher at login, its Exec line quoting the program as desktop
// entries must (a prefix with a space, '$' and '%'); uninstall removes it, and an entry that
// install did not write is left alone.
#include "run/RunFixture.h"
#include "support/ToolRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using gf::test::tool;
using gf::test::ToolRun;

namespace {

QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(Autostart, TheEntryStartsTheIdleWatcherAndUninstallRemovesIt)
{
    QTemporaryDir dir;
    runtest::FixtureShow fixture;
    fixture.Project["ProjectName"] = "Holiday";
    const QString saver = fixture.Write(dir, "holiday");
    const QString prefix = dir.filePath("my $avers 100%");
    const QString config = dir.filePath("config");
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());

    ToolRun run = tool({"install", saver, "--prefix", prefix, "--autostart", "--idle", "7.5"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString entryPath = config + "/autostart/glintforge-holiday.desktop";
    const QByteArray entry = read(entryPath);
    const QByteArray program = (prefix + "/lib/glintforge/holiday").toUtf8();
    QByteArray quoted = program;
    quoted.replace("$", "\\\\$").replace("%", "%%");
    for (const QByteArray& line : {QByteArray("Type=Application"), "TryExec=" + program,
                                   "Exec=\"" + quoted + "\" --idle 7.5", QByteArray("Name=Holiday (screen saver)")})
        EXPECT_TRUE(entry.contains(line + "\n")) << line.toStdString() << "\n" << entry.toStdString();

    // Not replaced without --force; removed by uninstall.
    run = tool({"install", saver, "--prefix", dir.filePath("other"), "--autostart"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("exists already")) << run.err.toStdString();
    run = tool({"uninstall", "holiday", "--prefix", prefix});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(entryPath));

    // --idle needs --autostart and a sensible number of minutes.
    for (const QStringList& bad : {QStringList{"--idle", "5"}, QStringList{"--autostart", "--idle", "0"},
                                   QStringList{"--autostart", "--idle", "soon"}})
        EXPECT_EQ(tool(QStringList{"install", saver, "--prefix", dir.filePath("p3")} + bad).exitCode, 2)
            << bad.join(' ').toStdString();

    // An entry of someone else's under the same name stays.
    QDir().mkpath(config + "/autostart");
    QFile foreign(entryPath);
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("[Desktop Entry]\nExec=mine\n");
    foreign.close();
    ASSERT_EQ(tool({"install", saver, "--prefix", prefix}).exitCode, 0);
    run = tool({"uninstall", "holiday", "--prefix", prefix});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(read(entryPath), "[Desktop Entry]\nExec=mine\n");
}

} // namespace
