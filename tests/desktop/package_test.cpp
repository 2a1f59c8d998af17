// scripts/package makes a Debian package of this build that lintian has nothing to hold
// against: no error and no warning (its notes on build flags and the show's own texts aside);
// its copyright file carries the licence of LICENSE.
// Skips where lintian or dpkg-deb is not installed.
#include "TestPaths.h"

#include <QDir>
#include <QFile>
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

    // The copyright file gives the licence of LICENSE by its Debian name, with its whole text.
    QProcess unpack;
    unpack.start("dpkg-deb", {"-x", deb, out.filePath("root")});
    ASSERT_TRUE(unpack.waitForFinished(60000));
    QFile copyrightFile(out.filePath("root/usr/share/doc/glintforge/copyright"));
    QFile licenseFile(QStringLiteral(GLINTFORGE_TEST_DATA "/../../LICENSE"));
    ASSERT_TRUE(copyrightFile.open(QIODevice::ReadOnly) && licenseFile.open(QIODevice::ReadOnly));
    const QString copyright = QString::fromUtf8(copyrightFile.readAll());
    const QString license = QString::fromUtf8(licenseFile.readAll());
    EXPECT_TRUE(license.startsWith("MIT License\n\nCopyright 2026 the Glintforge developers\n")) << license.toStdString();
    EXPECT_TRUE(copyright.contains("\nCopyright: 2026 the Glintforge developers\nLicense: Expat\n")) << copyright.toStdString();
    const qsizetype start = copyright.indexOf("\nLicense: Expat\n ");
    ASSERT_GE(start, 0) << copyright.toStdString();
    QStringList text = copyright.mid(start + 16).split('\n');
    for (QString& line : text)
        line = line == " ." ? QString() : line.mid(1);
    EXPECT_EQ(text.join('\n'), license.mid(license.indexOf("Permission is hereby granted")));
}
