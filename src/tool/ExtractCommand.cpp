// glintforge-tool extract SHOW -d DIR: every embedded payload back out as a file: each item's
// payload, the dialog picture and every music file, named after the last component of its
// stored name. Only bytes inside the show are written: an item or music file the show merely
// names (not embedded) is listed and skipped, never copied from wherever the name points.
// Stored names come from the show, so they are made safe before use: no separators, no
// leading dots, no control characters, and an existing file is never replaced. Each file is
// written under a temporary name and renamed when complete, so a failed write leaves nothing.
#include "platform/Errors.h"
#include "project/ProjectInfo.h"
#include "tool/ShowManifest.h"
#include "tool/ToolCommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <unistd.h>

namespace {

QString safeName(const TProjectInfo& project, QByteArrayView stored, const QString& fallback)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < stored.size(); ++i)
        if (stored[i] == '\\' || stored[i] == '/' || stored[i] == ':')
            start = i + 1;
    QString name = project.DecodeText(stored.sliced(start));
    for (QChar& c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('_');
    // A leading dot would hide the file (and "." or ".." would name a folder).
    while (name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char(' ')))
        name.remove(0, 1);
    if (name.size() > 200)
        name = name.right(200);
    return name.isEmpty() ? fallback : name;
}

// Writes all of data to fd; false on a short or failed write (errno says why).
bool writeAll(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

class Output {
public:
    explicit Output(const QString& dir) : dir_(dir) {}

    // Writes bytes under a fresh name; "name-2.ext", "name-3.ext"... when taken.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString temporary = writeTemporary(name, bytes);
        const QByteArray from = QFile::encodeName(temporary);
        const qsizetype dot = name.indexOf(QLatin1Char('.'));
        const QString stem = dot > 0 ? name.left(dot) : name;
        const QString ext = dot > 0 ? name.mid(dot) : QString();
        for (int n = 1; n < 10000; ++n) {
            const QString candidate = n == 1 ? name : QStringLiteral("%1-%2%3").arg(stem).arg(n).arg(ext);
            if (used_.count(candidate.toLower()))
                continue;
            // Renamed only onto a name that is free: an existing file (or link) is never replaced.
            const QByteArray to = QFile::encodeName(dir_.filePath(candidate));
            if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
                if (errno == EEXIST)
                    continue;
                const std::string why = std::strerror(errno);
                ::unlink(from.constData());
                throw gf::Error("cannot write '" + to.toStdString() + "': " + why);
            }
            used_.insert(candidate.toLower());
            return candidate;
        }
        ::unlink(from.constData());
        throw gf::Error("no free file name for '" + name.toStdString() + "'");
    }

private:
    // The whole payload in a new hidden file of the folder; removed again if it cannot be
    // written completely (a full disk, a size limit).
    QString writeTemporary(const QString& name, const QByteArray& bytes)
    {
        QByteArray path = QFile::encodeName(dir_.filePath(QStringLiteral(".extract-XXXXXX")));
        const int fd = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0)
            throw gf::Error("cannot write in '" + dir_.path().toStdString() + "': " + std::strerror(errno));
        const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
        const int why = errno;
        if (::close(fd) != 0 || !written) {
            ::unlink(path.constData());
            throw gf::Error("cannot write '" + name.toStdString() + "': " + std::strerror(written ? errno : why));
        }
        return QFile::decodeName(path);
    }

    QDir dir_;
    std::set<QString> used_;
};

int runExtract(const QStringList& args)
{
    if (args.size() != 3 || args[1] != QLatin1String("-d"))
        throw gf::tool::UsageError("needs SHOW -d DIR");
    gf::tool::checkShowTrailer(args[0]);
    TProjectInfo project(args[0]);
    if (!project.IsOpen())
        throw gf::Error("cannot open '" + args[0].toStdString() + "'");
    project.TraceLine = [](const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); };
    project.ReadProjectRecord();
    project.ReadItemRecords();
    if (!QDir().mkpath(args[2]))
        throw gf::Error("cannot make folder '" + args[2].toStdString() + "'");
    Output out(args[2]);

    int failures = 0;
    auto report = [&](const QString& what, bool ok, const QByteArray& bytes, const QString& name) {
        if (!ok) {
            std::fprintf(stderr, "%s: payload is damaged or missing; not written\n", qPrintable(what));
            ++failures;
            return;
        }
        std::printf("%s -> %s\n", qPrintable(what), qPrintable(out.write(name, bytes)));
    };
    // Its bytes are not in the show: reading the name it gives would copy any local file.
    auto notEmbedded = [&project](const QString& what, const QByteArray& stored) {
        std::printf("%s: %s: not embedded; nothing written\n", qPrintable(what),
                    qPrintable(project.DecodeText(stored)));
    };

    for (size_t k = 0; k < project.Items.size(); ++k) {
        const QByteArray& stored = project.Items[k]->FileName;
        if (!project.PicturesEmbedded) {
            notEmbedded(QStringLiteral("item %1").arg(k), stored);
            continue;
        }
        QByteArray stream;
        int type = 0;
        const bool ok = project.GetItemStream(static_cast<int>(k), stream, type);
        report(QStringLiteral("item %1").arg(k), ok, stream, safeName(project, stored, QStringLiteral("item-%1").arg(k)));
    }
    const auto& offsets = project.Position->PayloadOffsets;
    if (offsets.size() >= 2 && offsets.back() > offsets[offsets.size() - 2]) {
        QByteArray stream;
        int type = 0;
        const bool ok = project.GetDialogPicture(stream, type);
        report(QStringLiteral("dialog picture"), ok, stream, safeName(project, project.DialogPictureName, QStringLiteral("dialog-picture")));
    }
    for (size_t k = 0; k < project.MusicFiles.size(); ++k) {
        const QByteArray& stored = project.MusicFiles[k];
        if (!project.MediaEmbedded) {
            notEmbedded(QStringLiteral("music %1").arg(k), stored);
            continue;
        }
        QByteArray stream;
        const bool ok = project.GetMusicStream(static_cast<int>(k), stream);
        report(QStringLiteral("music %1").arg(k), ok, stream, safeName(project, stored, QStringLiteral("music-%1").arg(k)));
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

GLINTFORGE_TOOL_COMMAND(extract, "extract", "extract SHOW -d DIR                 every payload back out as a file", runExtract,
                        "extract SHOW -d DIR\n"
                        "Writes every payload embedded in SHOW into DIR (made if needed): each item's picture,\n"
                        "movie or clip, the settings dialog's picture and every music file, named after the\n"
                        "last part of the name stored for it, and prints one line per file.\n"
                        "  -d DIR   the folder to write into\n"
                        "Stored names are made safe (no folders, no leading dots, no control characters); an\n"
                        "existing file is never replaced (a number is added instead). A file the show only\n"
                        "names is reported as not embedded and not copied. A damaged payload is reported\n"
                        "and the exit status is 1.\n");
