// glintforge-tool extract SHOW -d DIR: every embedded payload back out as a file: each item's
// payload, the dialog picture and every music file, named after the last component of its
// stored name. Stored names come from the show, so they are made safe before use: no
// separators, no leading dots, no control characters, and an existing file is never replaced.
#include "platform/Errors.h"
#include "project/ProjectInfo.h"
#include "tool/ShowManifest.h"
#include "tool/ToolCommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <set>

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

class Output {
public:
    explicit Output(const QString& dir) : dir_(dir) {}

    // Writes bytes under a fresh name; "name-2.ext", "name-3.ext"... when taken.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const qsizetype dot = name.indexOf(QLatin1Char('.'));
        const QString stem = dot > 0 ? name.left(dot) : name;
        const QString ext = dot > 0 ? name.mid(dot) : QString();
        for (int n = 1; n < 10000; ++n) {
            const QString candidate = n == 1 ? name : QStringLiteral("%1-%2%3").arg(stem).arg(n).arg(ext);
            if (used_.count(candidate.toLower()))
                continue;
            QFile f(dir_.filePath(candidate));
            if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                continue; // exists already (or a link): never replaced
            used_.insert(candidate.toLower());
            if (f.write(bytes) != bytes.size() || !f.flush())
                throw gf::Error("cannot write '" + f.fileName().toStdString() + "'");
            return candidate;
        }
        throw gf::Error("no free file name for '" + name.toStdString() + "'");
    }

private:
    QDir dir_;
    std::set<QString> used_;
};

int runExtract(const QStringList& args)
{
    if (args.size() != 3 || args[1] != QLatin1String("-d"))
        throw gf::tool::UsageError("needs SHOW -d DIR");
    gf::tool::checkShowTrailer(args[0]);
    TProjectInfo project(args[0]);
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

    for (size_t k = 0; k < project.Items.size(); ++k) {
        QByteArray stream;
        int type = 0;
        const bool ok = project.GetItemStream(static_cast<int>(k), stream, type);
        report(QStringLiteral("item %1").arg(k), ok, stream,
               safeName(project, project.Items[k]->FileName, QStringLiteral("item-%1").arg(k)));
    }
    const auto& offsets = project.Position->PayloadOffsets;
    if (offsets.size() >= 2 && offsets.back() > offsets[offsets.size() - 2]) {
        QByteArray stream;
        int type = 0;
        const bool ok = project.GetDialogPicture(stream, type);
        report(QStringLiteral("dialog picture"), ok, stream, safeName(project, project.DialogPictureName, QStringLiteral("dialog-picture")));
    }
    if (project.MediaEmbedded) {
        for (size_t k = 0; k < project.MusicFiles.size(); ++k) {
            QByteArray stream;
            const bool ok = project.GetMusicStream(static_cast<int>(k), stream);
            report(QStringLiteral("music %1").arg(k), ok, stream,
                   safeName(project, project.MusicFiles[k], QStringLiteral("music-%1").arg(k)));
        }
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

GLINTFORGE_TOOL_COMMAND(extract, "extract", "extract SHOW -d DIR                 every payload back out as a file", runExtract);
