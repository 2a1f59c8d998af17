// glintforge-tool install and uninstall, run as the real program into a private prefix: the
// saver, the link MATE runs it through, its desktop entry (as Debian's own hacks write theirs,
// and clean for desktop-file-validate where that is installed) and its xscreensaver
// description (with a frame-rate check box and a hold-time slider) are written with the show's
// name, description and hold time; nothing is replaced without --force; uninstall removes only
// what install wrote.
#include "run/RunFixture.h"
#include "support/ToolRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using gf::test::tool;
using gf::test::ToolRun;

namespace {

QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(Install, WritesTheSaverItsDesktopEntryAndItsDescriptionThenRemovesThem)
{
    QTemporaryDir dir;
    runtest::FixtureShow fixture;
    fixture.Project["ProjectName"] = "Holiday & Sea";
    fixture.Project["Description"] = "Pictures <of> the coast";
    fixture.Project["HoldTime"] = "7";
    const QString saver = fixture.Write(dir, "holiday");
    const QString prefix = dir.filePath("prefix");

    const ToolRun run = tool({"install", saver, "--prefix", prefix});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString program = prefix + "/lib/glintforge/holiday";
    EXPECT_TRUE(QFileInfo(program).isExecutable());
    EXPECT_EQ(read(program), read(saver));
    EXPECT_TRUE(run.out.contains(("\"Holiday & Sea\" " + program + " --root").toUtf8())) << run.out.toStdString();

    // MATE runs savers only from its hack folder: a link there leads to the program.
    const QString link = prefix + "/lib/mate-screensaver/mate-screensaver/holiday";
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(link).canonicalFilePath(), QFileInfo(program).canonicalFilePath());

    const QString entry = prefix + "/share/applications/screensavers/holiday.desktop";
    const QByteArray desktop = read(entry);
    EXPECT_TRUE(desktop.startsWith("[Desktop Entry]\n"));
    for (const QByteArray& line : {QByteArray("Name=Holiday & Sea"), QByteArray("Comment=Pictures <of> the coast"),
                                   "Exec=" + link.toUtf8() + " --root", "TryExec=" + link.toUtf8(),
                                   QByteArray("Categories=Screensaver;"), QByteArray("OnlyShowIn=MATE;")})
        EXPECT_TRUE(desktop.contains(line + "\n")) << line.toStdString();
    EXPECT_FALSE(desktop.contains("NoDisplay")) << "MATE's settings would not list it";
    if (!QStandardPaths::findExecutable("desktop-file-validate").isEmpty()) {
        QProcess validate;
        validate.start("desktop-file-validate", {entry});
        ASSERT_TRUE(validate.waitForFinished(10000));
        EXPECT_EQ(validate.exitCode(), 0);
        // Hints aside (Debian's own hacks get the same one, for Screensaver being no main
        // category), nothing.
        const QByteArray said = validate.readAllStandardOutput() + validate.readAllStandardError();
        EXPECT_FALSE(said.contains(": error: ") || said.contains(": warning: ")) << said.toStdString();
    }

    QXmlStreamReader xml(read(prefix + "/share/xscreensaver/config/holiday.xml"));
    QString label, description, command, fps;
    QXmlStreamAttributes hold;
    while (!xml.atEnd()) {
        if (!xml.readNext() || !xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("screensaver"))
            label = xml.attributes().value("_label").toString();
        else if (xml.name() == QLatin1String("number"))
            hold = xml.attributes();
        else if (xml.name() == QLatin1String("command"))
            command = xml.attributes().value("arg").toString();
        else if (xml.name() == QLatin1String("boolean"))
            fps = xml.attributes().value("arg-set").toString();
        else if (xml.name() == QLatin1String("_description"))
            description = xml.readElementText().trimmed();
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(label, "Holiday & Sea");
    EXPECT_EQ(command, "--root");
    EXPECT_EQ(fps, "--fps"); // a check box in xscreensaver's settings
    // A slider at the show's own hold, which xscreensaver passes as "--hold S" when moved.
    EXPECT_EQ(hold.value("type"), QLatin1String("slider"));
    EXPECT_EQ(hold.value("arg"), QLatin1String("--hold %"));
    EXPECT_EQ(hold.value("default"), QLatin1String("7"));
    EXPECT_EQ(hold.value("low"), QLatin1String("1"));
    EXPECT_EQ(hold.value("high"), QLatin1String("60"));
    EXPECT_EQ(description, "Pictures <of> the coast");

    // An existing saver is not replaced silently.
    EXPECT_EQ(tool({"install", saver, "--prefix", prefix}).exitCode, 1);
    EXPECT_EQ(tool({"install", saver, "--prefix", prefix, "--force"}).exitCode, 0);

    // A file install did not write is left alone.
    QFile foreign(prefix + "/share/xscreensaver/config/other.xml");
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("<screensaver/>");
    foreign.close();
    EXPECT_EQ(tool({"uninstall", "other", "--prefix", prefix}).exitCode, 1);
    EXPECT_TRUE(foreign.exists());

    const ToolRun removed = tool({"uninstall", "holiday", "--prefix", prefix});
    EXPECT_EQ(removed.exitCode, 0) << removed.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(program));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(prefix + "/share/applications/screensavers/holiday.desktop"));
    EXPECT_FALSE(QFileInfo::exists(prefix + "/share/xscreensaver/config/holiday.xml"));
}

TEST(Install, RefusesNamesThatWouldLeaveThePrefix)
{
    QTemporaryDir dir;
    runtest::FixtureShow fixture;
    const QString saver = fixture.Write(dir, "show");
    for (const QString& name : {QString("../escape"), QString("a/b"), QString(".hidden"), QString("")})
        EXPECT_NE(tool({"install", saver, "--prefix", dir.filePath("p"), "--name", name}).exitCode, 0)
            << name.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("p")));
}
