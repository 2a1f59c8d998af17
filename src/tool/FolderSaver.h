// install NAME --folder DIR: a saver that plays a folder live, installed without packing. Its
// program is a small shell script that runs the player (glintforge beside glintforge-tool,
// else on the PATH) with --folder DIR and the folder options given, followed by the arguments
// the desktop passes (--root, /C, --idle MINUTES ...), so xscreensaver, MATE and the idle
// watcher start it as any other saver.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace gf::tool {

struct FolderSaver {
    QString folder;          // absolute
    QStringList options;     // --recursive, --order X, --random, --hold S, --captions
};

// Takes --folder DIR and its options out of args; nothing when --folder is not among them.
std::optional<FolderSaver> takeFolderSaver(QStringList& args);

// The script, carrying marker in a comment line. Throws gf::Error when no player is found or
// the folder is not one.
QByteArray folderSaverScript(const FolderSaver& saver, const QByteArray& marker);

// A shell word that stands for text exactly: single quotes, with ' written as '\''.
QString shellQuoted(const QString& text);

} // namespace gf::tool
