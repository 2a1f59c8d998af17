/*
 * Takes the words of a folder saver out of a command line and turns them into a shell script.
 * takeFolderSaver shortens the caller's args as it goes, leaving words it does not know for the
 * caller to judge. folderSaverScript then quotes the folder and options into one exec line.
 */
#include "tool/FolderSaver.h"

#include "platform/Errors.h"
#include "tool/ToolCommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace gf::tool {

std::optional<FolderSaver> takeFolderSaver(QStringList& args)
{
    const qsizetype at = args.indexOf(QStringLiteral("--folder"));
    QStringList options;
    for (const char* flag : {"--recursive", "--random", "--captions"})
        if (args.removeAll(QString::fromLatin1(flag)) > 0)
            options << flag;
    for (const char* valued : {"--order", "--hold"}) {
        const qsizetype i = args.indexOf(QString::fromLatin1(valued));
        if (i < 0)
            continue;
        if (i + 1 >= args.size())
            throw UsageError(std::string(valued) + " needs a value");
        options << valued << args[i + 1];
        args.remove(i, 2);
    }
    const qsizetype folderAt = args.indexOf(QStringLiteral("--folder"));
    if (folderAt < 0) {
        // With folderAt missing, at can only be set when --order or --hold took the word --folder
        // as its value, so options is not empty and first() holds.
        if (!options.isEmpty() || at >= 0)
            throw UsageError(options.first().toStdString() + " goes with --folder");
        return std::nullopt;
    }
    if (folderAt + 1 >= args.size())
        throw UsageError("--folder needs a folder");
    FolderSaver saver{QFileInfo(args[folderAt + 1]).absoluteFilePath(), options};
    args.remove(folderAt, 2);
    return saver;
}

// The inner quote closes the word, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
// Empty text becomes '', still one word.
QString shellQuoted(const QString& text)
{
    QString quoted = text;
    quoted.replace('\'', "'\\''");
    return '\'' + quoted + '\'';
}

QByteArray folderSaverScript(const FolderSaver& saver, const QByteArray& marker)
{
    if (!QFileInfo(saver.folder).isDir())
        throw gf::Error("no folder '" + saver.folder.toStdString() + "'");
    QString player = QDir(QCoreApplication::applicationDirPath()).filePath("glintforge");
    if (!QFileInfo(player).isExecutable())
        player = QStandardPaths::findExecutable("glintforge");
    if (player.isEmpty())
        throw gf::Error("the player glintforge is neither beside glintforge-tool nor on the PATH");
    QStringList words{"exec", shellQuoted(QFileInfo(player).absoluteFilePath()), "--folder", shellQuoted(saver.folder)};
    for (const QString& option : saver.options)
        words << shellQuoted(option);
    // Left out of shellQuoted on purpose: the shell must expand it to the arguments of each start.
    words << "\"$@\"";
    return ("#!/bin/sh\n# " + QString::fromLatin1(marker) + ": plays the folder as it is\n" + words.join(' ') + "\n").toUtf8();
}

} // namespace gf::tool
