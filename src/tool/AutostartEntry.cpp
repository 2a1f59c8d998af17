/*
 * Turns the autostart options into a desktop entry that runs a saver's program with --idle, and
 * takes such an entry away again. takeAutostart strips the options from the argument list, and
 * autostartEntry builds the path and the text without writing anything. removeAutostartEntry
 * derives the path from the name again, so it finds the entry only under the same name and the
 * same environment folders.
 */
#include "tool/AutostartEntry.h"

#include "tool/ToolCommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace gf::tool {

namespace {

QString autostartFolder()
{
    // A relative $XDG_CONFIG_HOME counts as unset; with $HOME as /home/u the folder is then
    // /home/u/.config/autostart.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config)) {
        const QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty())
            throw gf::Error("--autostart needs $HOME or $XDG_CONFIG_HOME");
        config = QDir(home).filePath(".config");
    }
    return QDir(config).filePath("autostart");
}

QString entryPath(const QString& name) { return QDir(autostartFolder()).filePath("glintforge-" + name + ".desktop"); }

// One line of a desktop entry's value.
QString oneLine(QString text)
{
    // A backslash starts an escape in a desktop entry, so it is doubled. A line break would begin
    // a new key, so it becomes a space.
    text.replace('\\', "\\\\").replace('\n', ' ').replace('\r', ' ');
    return text;
}

} // namespace

AutostartRequest takeAutostart(QStringList& args)
{
    AutostartRequest request;
    request.wanted = args.removeAll(QStringLiteral("--autostart")) > 0;
    // Searched after --autostart is gone, so the index still fits when the pair is removed below.
    // Without --idle the struct's 10 minutes stand.
    const qsizetype i = args.indexOf(QStringLiteral("--idle"));
    if (i >= 0) {
        bool ok = false;
        // With --idle as the last argument ok stays false, so the missing value gets the same
        // error as a bad one.
        request.minutes = i + 1 < args.size() ? args[i + 1].toDouble(&ok) : 0;
        if (!ok || request.minutes <= 0 || request.minutes > 1440)
            throw UsageError("--idle needs a number of minutes greater than 0 (at most 1440)");
        if (!request.wanted)
            throw UsageError("--idle goes with --autostart");
        args.remove(i, 2);
    }
    return request;
}

QString execArgument(const QString& argument)
{
    // The Exec quoting rule: reserved characters put the argument in double quotes, inside
    // which '"', '`', '$' and '\' are escaped; '%' is always doubled (field codes). The
    // string escape of every value ('\' as "\\") applies on top.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString arg = argument;
    arg.replace('%', "%%");
    // An empty argument must be quoted, or it would vanish from the command line.
    bool quote = arg.isEmpty();
    for (const QChar c : arg)
        quote = quote || reserved.contains(c);
    if (quote) {
        QString quoted;
        for (const QChar c : arg) {
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        arg = '"' + quoted + '"';
    }
    // Backslashes are doubled before newlines are replaced, or the backslash of the new "\n" would
    // be doubled too. An argument a$b becomes "a\$b" in quotes above and "a\\$b" here.
    return arg.replace('\\', "\\\\").replace('\n', "\\n");
}

AutostartEntry autostartEntry(const QString& name, const QString& label, const QString& program,
                              const QStringList& arguments, double minutes)
{
    QStringList exec{execArgument(program)};
    for (const QString& argument : arguments)
        exec << execArgument(argument);
    exec << "--idle" << QString::number(minutes);
    // The four values go in with one arg call, so a "%2" inside a label or the doubled percent
    // signs of Exec are not taken for placeholders.
    const QString entry = QString("[Desktop Entry]\n# Written by glintforge-tool install\nType=Application\n"
                                  "Name=%1 (screen saver)\nComment=Plays %1 when the computer has been idle %2 minutes\n"
                                  "TryExec=%3\nExec=%4\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n")
                              .arg(oneLine(label), QString::number(minutes), oneLine(program), exec.join(' '));
    return {entryPath(name), entry.toUtf8()};
}

bool removeAutostartEntry(const QString& name, const QByteArray& marker)
{
    const QString path = entryPath(name);
    QFile file(path);
    // An entry that cannot be opened, usually because there is none, answers false instead of
    // throwing.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The marker must lie in the first 4096 bytes; a user's own file of this name is kept and
    // reported.
    if (!file.read(4096).contains(marker))
        throw gf::Error("'" + path.toStdString() + "' was not written by glintforge-tool install; left alone");
    file.close();
    if (!QFile::remove(path))
        throw gf::Error("cannot remove '" + path.toStdString() + "'");
    return true;
}

} // namespace gf::tool
