// scripts/package makes a Debian package of this build that lintian has nothing to hold
// against: no error and no warning (its notes on build flags and the show's own texts aside).
// Skips where lintian or dpkg-deb is not installed.
#include "TestPaths.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Package, LintianFindsNoErrorAndNoWarning)
{
    if (QStandardPaths::findExecutable("lintian").isEmpty() || QStandardPaths::findExecutable("dpkg-deb").isEmpty())
        GTEST_SKIP() << "lintian is not installed";
    QTemporaryDir out;
    QProcess package;
    package.start(QStringLiteral(GLINTFORGE_TEST_DATA "/../../scripts/package"),
                  {"--from", GLINTFORGE_BINARY_DIR, "--out", out.path()});
    ASSERT_TRUE(package.waitForFinished(600000)); // strip and xz over sanitized programs: slow
    ASSERT_EQ(package.exitCode(), 0) << package.readAllStandardError().toStdString();
    const QString deb = QString::fromLocal8Bit(package.readAllStandardOutput()).trimmed();
    ASSERT_TRUE(deb.endsWith(".deb") && QFileInfo::exists(deb)) << deb.toStdString();

    QProcess lintian;
    lintian.start("lintian", {"--tag-display-limit", "0", deb});
    ASSERT_TRUE(lintian.waitForFinished(300000));
    const QStringList lines = QString::fromLocal8Bit(lintian.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    for (const QString& line : lines)
        EXPECT_FALSE(line.startsWith("E:") || line.startsWith("W:")) << line.toStdString();
    EXPECT_EQ(lintian.exitCode(), 0) << lines.join('\n').toStdString();

    // What lintian reads: the manual pages and the copyright file are where policy puts them.
    QProcess contents;
    contents.start("dpkg-deb", {"-c", deb});
    ASSERT_TRUE(contents.waitForFinished(30000));
    const QString listed = QString::fromLocal8Bit(contents.readAllStandardOutput());
    for (const char* path : {"./usr/bin/glintforge", "./usr/bin/glintforge-tool", "./usr/share/man/man6/glintforge.6.gz",
                             "./usr/share/man/man1/glintforge-tool.1.gz", "./usr/share/doc/glintforge/copyright"})
        EXPECT_TRUE(listed.contains(path)) << path;
}
