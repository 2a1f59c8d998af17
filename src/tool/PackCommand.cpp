// glintforge-tool pack: builds a show from a JSON manifest, or from a folder (--folder), whose
// manifest is made in memory and then packed exactly as a manifest file is. The manifest is
// checked whole before anything is written (Manifest.cpp); writing streams every payload into
// a temporary file that becomes the output only when complete (ShowWriter.cpp).
#include "project/ProjectInfo.h"
#include "tool/FolderManifest.h"
#include "tool/Manifest.h"
#include "tool/Progress.h"
#include "tool/ShowManifest.h"
#include "tool/ShowWriter.h"
#include "tool/ToolCommand.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

namespace {

using gf::tool::UsageError;

struct PackOptions {
    QString manifest, output, player, manifestOut;
    bool bare = false;
    gf::tool::FolderOptions folder;
};

int holdSeconds(const QString& text)
{
    bool ok = false;
    const int seconds = text.toInt(&ok);
    if (!ok || seconds < 0 || seconds > 86400)
        throw UsageError("--hold needs whole seconds from 0 to 86400, not '" + text.toStdString() + "'");
    return seconds;
}

PackOptions parseOptions(const QStringList& args)
{
    PackOptions o;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "-o") o.output = gf::tool::optionValue(args, i);
        else if (a == "--player") o.player = gf::tool::optionValue(args, i);
        else if (a == "--bare") o.bare = true;
        else if (a == "--manifest-out") o.manifestOut = gf::tool::optionValue(args, i);
        else if (a == "--folder") o.folder.folder = gf::tool::optionValue(args, i);
        else if (a == "--recursive") o.folder.recursive = true;
        else if (a == "--name") o.folder.name = gf::tool::optionValue(args, i);
        else if (a == "--captions") o.folder.captions = true;
        else if (a == "--hold") o.folder.holdSeconds = holdSeconds(gf::tool::optionValue(args, i));
        else if (a == "--random") o.folder.random = true;
        else if (a == "--order") {
            const QString order = gf::tool::optionValue(args, i);
            if (order != "name" && order != "date")
                throw UsageError("--order is name or date, not '" + order.toStdString() + "'");
            o.folder.byDate = order == "date";
        } else if (!a.startsWith('-') && o.manifest.isEmpty()) o.manifest = a;
        else throw UsageError("unexpected argument '" + a.toStdString() + "'");
    }
    if (o.output.isEmpty())
        throw UsageError("needs -o OUT");
    if (o.manifest.isEmpty() == o.folder.folder.isEmpty())
        throw UsageError("needs a MANIFEST.json or --folder DIR (one of them)");
    if (o.bare && !o.player.isEmpty())
        throw UsageError("--bare and --player exclude each other");
    if (!o.bare && o.player.isEmpty())
        o.player = QCoreApplication::applicationDirPath() + QStringLiteral("/glintforge");
    if (!o.bare && !QFileInfo(o.player).isFile())
        throw gf::Error("player program '" + o.player.toStdString() + "' not found (give --player or --bare)");
    return o;
}

// Written from the packed show itself, so it is what info --manifest prints for it.
void writeManifestOut(const QString& show, const QString& path)
{
    TProjectInfo project(show);
    project.ReadProjectRecord();
    project.ReadItemRecords();
    QSaveFile out(path);
    const QByteArray json = QJsonDocument(gf::tool::showManifest(project)).toJson(QJsonDocument::Indented);
    if (!out.open(QIODevice::WriteOnly) || out.write(json) != json.size() || !out.commit())
        throw gf::Error("cannot write '" + path.toStdString() + "': " + out.errorString().toStdString());
}

QString summary(const QString& output, const gf::tool::WriteReport& r, int skipped)
{
    return QStringLiteral("%1: %2 pictures, %3 clips, %4 flash movies, %5 music files; %6 skipped; %7")
        .arg(output).arg(r.pictures).arg(r.clips).arg(r.movies).arg(r.music).arg(skipped)
        .arg(gf::tool::sizeText(r.size));
}

int runPack(const QStringList& args)
{
    const PackOptions o = parseOptions(args);
    gf::tool::Progress progress;
    QJsonObject manifest;
    QDir base;
    int skipped = 0;
    if (o.folder.folder.isEmpty()) {
        manifest = gf::tool::readJsonFile(o.manifest);
        base = QFileInfo(o.manifest).absoluteDir();
    } else {
        // Paths in the manifest are relative to where --manifest-out puts it.
        base = o.manifestOut.isEmpty() ? QDir(QFileInfo(o.folder.folder).absoluteFilePath())
                                      : QFileInfo(o.manifestOut).absoluteDir();
        gf::tool::FolderManifest made = gf::tool::manifestOfFolder(o.folder, base, progress);
        manifest = made.manifest;
        skipped = made.skipped;
    }
    gf::tool::Plan plan = gf::tool::planShow(manifest, base);
    const gf::tool::WriteReport report = gf::tool::writeShow(plan, o.output, o.bare ? QString() : o.player, progress);
    if (!o.manifestOut.isEmpty())
        writeManifestOut(o.output, o.manifestOut);
    progress.Finish(summary(o.output, report, skipped));
    return 0;
}

} // namespace

GLINTFORGE_TOOL_COMMAND(pack, "pack", "pack (MANIFEST.json | --folder DIR) -o OUT [options]   build a show", runPack,
                        "pack MANIFEST.json -o OUT [--bare | --player PROGRAM] [--manifest-out FILE]\n"
                        "       glintforge-tool pack --folder DIR -o OUT [--recursive] [--name NAME] [--captions]\n"
                        "              [--hold SECONDS] [--order name|date] [--random] [--manifest-out FILE]\n"
                        "Builds a screen saver: the show behind a copy of the player next to this tool.\n"
                        "  --folder DIR         every picture, clip, flash movie and music file in DIR\n"
                        "  --recursive          and in its subfolders\n"
                        "  --name NAME          the show's name (default: the folder's name)\n"
                        "  --captions           caption each picture with its file name\n"
                        "  --hold SECONDS       how long each picture stays (default 5)\n"
                        "  --order name|date    name order (img2 before img10; the default) or date taken\n"
                        "  --random             play the items and the music in random order\n"
                        "  --manifest-out FILE  also write the manifest of the show, to edit and pack again\n"
                        "  --bare               write the show alone (play it with glintforge --show)\n"
                        "  --player PROGRAM     put the show behind PROGRAM instead of the player\n"
                        "JPEG photos are stored upright by their EXIF orientation.\n");
