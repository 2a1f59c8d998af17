// The manual pages: clean for mandoc's checker and lexgrog (which man-db's index uses), and
// complete: every command of glintforge-tool and every option its --help names is in
// glintforge-tool(1), and every option of the player's --help in glintforge(6).
#include "TestPaths.h"
#include "support/ToolRun.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

using gf::test::tool;

namespace {

// The macro must expand to a string literal, since it is joined to the rest of the path at compile
// time. The closing slash lets callers append a bare file name.
const QString ManDir = QStringLiteral(GLINTFORGE_TEST_DATA "/../../docs/man/");

// A page that cannot be opened comes back as an empty string, the same as an empty file, so a
// caller has to check for that or let its searches in the text fail.
QString page(const QString& name)
{
    QFile f(ManDir + name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The long options a help text names.
QStringList optionsIn(const QString& help)
{
    QStringList options;
    // The lookbehind refuses dashes that follow a word character or another dash, so "a--b" and
    // "---x" give nothing. The name ends at the first character that is neither a lowercase letter
    // nor a dash: "--hold S" gives "--hold".
    static const QRegularExpression option("(?<![\\w-])--[a-z][a-z-]*");
    for (auto it = option.globalMatch(help); it.hasNext();) {
        const QString o = it.next().captured();
        if (!options.contains(o))
            options << o;
    }
    return options;
}

// An option as the roff source writes it.
QString roff(QString option) { return option.replace("-", "\\-"); }

} // namespace

TEST(ManPages, CleanForTheirCheckers)
{
    for (const char* name : {"glintforge-tool.1", "glintforge.6"}) {
        SCOPED_TRACE(name);
        // Each checker is looked up on its own, so a machine without one of them still runs the
        // other, and one with neither passes.
        if (!QStandardPaths::findExecutable("mandoc").isEmpty()) {
            QProcess lint;
            lint.start("mandoc", {"-Tlint", "-Wstyle", ManDir + name});
            ASSERT_TRUE(lint.waitForFinished(30000));
            const QByteArray said = lint.readAllStandardOutput() + lint.readAllStandardError();
            EXPECT_TRUE(said.isEmpty()) << said.toStdString();
        }
        if (!QStandardPaths::findExecutable("lexgrog").isEmpty()) {
            QProcess lexgrog;
            lexgrog.start("lexgrog", {ManDir + name});
            ASSERT_TRUE(lexgrog.waitForFinished(30000));
            EXPECT_EQ(lexgrog.exitCode(), 0) << lexgrog.readAllStandardOutput().toStdString();
        }
    }
}

TEST(ManPages, NameEveryCommandAndOption)
{
    const QString toolPage = page("glintforge-tool.1");
    ASSERT_FALSE(toolPage.isEmpty());
    const gf::test::ToolRun list = tool({"--help"});
    // Commands are read from the help's layout: exactly two spaces, a lowercase word, then a
    // space. Lines indented deeper do not match, because the third character must be a letter.
    static const QRegularExpression command("^  ([a-z]+) ", QRegularExpression::MultilineOption);
    int commands = 0;
    for (auto it = command.globalMatch(QString::fromUtf8(list.out)); it.hasNext();) {
        const QString name = it.next().captured(1);
        ++commands;
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(toolPage.contains(".SS " + name)) << "no section for the command";
        const gf::test::ToolRun help = tool({name, "--help"});
        ASSERT_EQ(help.exitCode, 0);
        for (const QString& option : optionsIn(QString::fromUtf8(help.out)))
            if (option != "--help")
                EXPECT_TRUE(toolPage.contains(roff(option))) << option.toStdString();
    }
    // Were the help's layout to change so that the pattern matched nothing, the loop would check
    // nothing and pass. This floor catches that.
    EXPECT_GE(commands, 8);

    const QString playerPage = page("glintforge.6");
    QProcess player;
    player.start(QStringLiteral(GLINTFORGE_BINARY_DIR "/glintforge"), {"--help"});
    ASSERT_TRUE(player.waitForFinished(30000));
    const QStringList options = optionsIn(QString::fromUtf8(player.readAllStandardOutput()));
    // The same guard against an empty list. Unlike the loop over the commands, this one makes no
    // exception for --help.
    EXPECT_GE(options.size(), 8);
    for (const QString& option : options)
        EXPECT_TRUE(playerPage.contains(roff(option))) << option.toStdString();
}
