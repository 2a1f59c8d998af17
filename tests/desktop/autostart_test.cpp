// glintforge-tool install --autostart and --folder, run as the real program: the user's XDG autostart entry
// starts the saver's idle watcher at login, its Exec line quoting the program as desktop
// entries must (a prefix with a space, '$' and '%'); uninstall removes it, and an entry that
// install did not write is left alone; an install that fails on its last file (the entry)
// leaves nothing behind and gives back what it was to replace. A folder saver is a script that
// plays the folder.
#include "run/RunFixture.h"
#include "support/ToolRun.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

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
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("other"))) << "refused, yet the saver was installed";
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

// Every file below folder, hidden ones too, relative to it; with their contents.
std::map<QString, QByteArray> tree(const QString& folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(folder).relativeFilePath(path)] =
            QFileInfo(path).isSymLink() ? "-> " + QFileInfo(path).symLinkTarget().toUtf8() : read(path);
    }
    return files;
}

TEST(Autostart, AnInstallThatFailsOnItsLastFileLeavesNothingBehind)
{
    QTemporaryDir dir;
    runtest::FixtureShow first, second;
    first.Project["ProjectName"] = "First";
    second.Project["ProjectName"] = "Second";
    const QString one = first.Write(dir, "one"), two = second.Write(dir, "two");
    const QString prefix = dir.filePath("prefix");
    // The entry's folder cannot be made: a file stands in its place (root writes anywhere, so
    // a mode would not stop it).
    const QString config = dir.filePath("config");
    QDir().mkpath(config);
    gf::test::writeFile(config + "/autostart", "in the way");
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());

    ToolRun run = tool({"install", one, "--name", "saver", "--prefix", prefix, "--autostart"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("autostart")) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(prefix)) << "a half install was left behind";

    // Installed, then replaced with --force by an install that fails: the first stays whole.
    ASSERT_EQ(tool({"install", one, "--name", "saver", "--prefix", prefix}).exitCode, 0);
    const auto before = tree(prefix);
    ASSERT_EQ(before.size(), 13u); // four files, the link and their eight folders
    run = tool({"install", two, "--name", "saver", "--prefix", prefix, "--autostart", "--force"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(tree(prefix) == before) << "the first install was not given back whole";
    EXPECT_EQ(read(prefix + "/lib/glintforge/saver"), read(one));
}

} // namespace

namespace {

TEST(FolderSaver, InstallsAScriptThatPlaysTheFolderAndUninstallsIt)
{
    QTemporaryDir dir;
    const QString photos = dir.filePath("Bob's photos");
    ASSERT_TRUE(QDir().mkpath(photos));
    const QString prefix = dir.filePath("prefix");
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toLocal8Bit());

    ToolRun run = tool({"install", "bob", "--folder", photos, "--recursive", "--hold", "3", "--prefix", prefix, "--autostart"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString program = prefix + "/lib/glintforge/bob";
    const QByteArray script = read(program);
    EXPECT_TRUE(script.startsWith("#!/bin/sh\n"));
    EXPECT_TRUE(script.contains("--folder '" + dir.filePath("Bob'\\''s photos").toUtf8() + "' '--recursive' '--hold' '3' \"$@\""))
        << script.toStdString();
    // The entry runs it through its link in MATE's hack folder, as every installed saver.
    const QString link = prefix + "/lib/mate-screensaver/mate-screensaver/bob";
    EXPECT_EQ(QFileInfo(link).canonicalFilePath(), QFileInfo(program).canonicalFilePath());
    EXPECT_TRUE(read(prefix + "/share/applications/screensavers/bob.desktop").contains("Exec=" + link.toUtf8() + " --root\n"));
    EXPECT_TRUE(read(dir.filePath("config/autostart/glintforge-bob.desktop")).contains(" --idle 10\n"));

    // The script runs the player with the folder (its usage answers for it here).
    QProcess saver;
    saver.start(program, {"--help"});
    ASSERT_TRUE(saver.waitForFinished(30000));
    EXPECT_EQ(saver.exitCode(), 0);
    EXPECT_TRUE(saver.readAllStandardOutput().contains("--folder DIR"));

    run = tool({"uninstall", "bob", "--prefix", prefix});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(program));
    EXPECT_FALSE(QFile::exists(dir.filePath("config/autostart/glintforge-bob.desktop")));
}

} // namespace
