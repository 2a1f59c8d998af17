// glintforge-tool pack: builds a show from a JSON manifest, or from a folder (--folder), whose
// manifest is made in memory and then packed exactly as a manifest file is. The manifest is
// checked whole before anything is written (Manifest.cpp); writing streams every payload into
// a temporary file that becomes the output only when complete (ShowWriter.cpp). What could
// lose a file is refused before any work: an output that exists (without --force), lies inside
// the folder packed or is one of the inputs, a folder the output cannot be written to.
#include "platform/store/ShowFile.h"
#include "project/ProjectInfo.h"
#include "project/struPosition.h"
#include "tool/FolderManifest.h"
#include "tool/Manifest.h"
#include "tool/Progress.h"
#include "tool/ShowManifest.h"
#include "tool/ShowWriter.h"
#include "tool/ToolCommand.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <cstring>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using gf::tool::UsageError;

// Once parseOptions returns, exactly one of manifest and folder.folder is set, and player is empty
// only with --bare.
struct PackOptions {
    QString manifest, output, player, manifestOut;
    bool bare = false, force = false;
    gf::tool::FolderOptions folder;
};

// Every player carries the name of its single-instance lock; no other program does.
constexpr QByteArrayView PlayerMark = "zem_glintforge";

// Turns down a wrong player in three steps: the four bytes that open an ELF program, a scan for
// PlayerMark, then a look for a position record, which would mean that a show is attached already.
void checkPlayer(const QString& path)
{
    const std::string name = path.toStdString();
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        throw gf::Error("player program '" + name + "' not found or not readable (give --player or --bare)");
    const QString notPlayer = "'" + path + "' is not a Glintforge player";
    if (!file.read(4).startsWith("\x7F" "ELF"))
        throw gf::Error((notPlayer + " (not a program)").toStdString());
    QByteArray chunk;
    bool marked = false;
    // Reads 4 MiB at a time until the mark is found. The first read ends at 4194304; chopping the
    // mark's 14 bytes sets at to 4194290, and the next read starts 14 bytes before that, so a mark
    // cut by the end of one read lies whole in the next. The first seek also goes back over the
    // four bytes read above.
    for (qint64 at = 0; !marked && !file.atEnd(); at += chunk.size()) {
        file.seek(std::max<qint64>(0, at - PlayerMark.size())); // a mark across two chunks
        chunk = file.read(4 << 20);
        marked = chunk.contains(PlayerMark);
        // A chunk this short would not move at forward. After a failed read, which returns
        // nothing, the loop would otherwise never end.
        if (chunk.size() <= PlayerMark.size())
            break;
        chunk.chop(PlayerMark.size());
    }
    if (!marked)
        throw gf::Error(notPlayer.toStdString());
    if (TInfoPosition::HasPositionRecord(gf::ShowFile(path)))
        throw gf::Error((notPlayer + " but a saver: it carries a show already (give the player itself)").toStdString());
}

// Device and inode together name a file whatever path leads to it, so hard links and different
// spellings compare equal. The defaulted comparison supplies the order that std::set needs.
struct FileId {
    dev_t device;
    ino_t inode;
    auto operator<=>(const FileId&) const = default;
};

std::optional<FileId> fileId(const QString& path)
{
    struct stat info {};
    // stat follows symbolic links, so a link has the identity of its target. A path that cannot be
    // examined, such as an output not yet made, has none.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileId{info.st_dev, info.st_ino};
}

// An output (the show or --manifest-out) may be written: its folder is there and writable,
// and it replaces nothing unless --force says so.
void checkWritable(const QString& path, const char* what, bool force)
{
    const QFileInfo info(path);
    const std::string name = path.toStdString();
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir())
        throw gf::Error(std::string("cannot write ") + what + " '" + name + "': no folder '" +
                        folder.filePath().toStdString() + "'");
    // Creating or replacing an entry in a folder takes write and search permission on the folder,
    // not on the file.
    if (::access(QFile::encodeName(folder.filePath()).constData(), W_OK | X_OK) != 0)
        throw gf::Error(std::string("cannot write ") + what + " '" + name + "': " + std::strerror(errno));
    // Tested ahead of --force, which can replace a file but not a folder.
    if (info.isDir())
        throw gf::Error(std::string("cannot write ") + what + " '" + name + "': it is a folder");
    // exists() looks through a link and is false when the target is gone; isSymLink() makes a
    // dangling link count as something that would be replaced.
    if ((info.exists() || info.isSymLink()) && !force)
        throw gf::Error("'" + name + "' exists; give --force to replace it");
}

// A folder's output must not become one of its pictures: never inside it, even with --force.
void checkOutsideFolder(const QString& output, const QString& folder)
{
    // Canonical paths have links and ".." resolved, so a detour cannot hide that the output is
    // inside. The output may not exist yet and would then have no canonical path, hence its parent
    // folder is used.
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString at = QFileInfo(QFileInfo(output).absolutePath()).canonicalFilePath();
    // The added '/' keeps siblings apart: /a/pics2 starts with /a/pics but not with /a/pics/. An
    // empty root means the folder could not be resolved, and there is nothing to compare.
    if (!root.isEmpty() && (at == root || at.startsWith(root + '/')))
        throw gf::Error("'" + output.toStdString() + "' lies inside the folder being packed; write it elsewhere");
}

// An output is never one of the files the show is made of (nor the manifest, nor the player).
void checkNotAnInput(const QString& output, const std::set<FileId>& inputs)
{
    const std::optional<FileId> id = fileId(output);
    // An output that does not exist has no identity and passes.
    if (id && inputs.count(*id))
        throw gf::Error("'" + output.toStdString() + "' is one of the files being packed; it is left as it is");
}

// Gathers the identities of the files that are read for this show. Items that stay outside have an
// empty path and are passed over, and a file that cannot be examined adds nothing.
std::set<FileId> inputsOf(const gf::tool::Plan& plan, const PackOptions& o)
{
    std::set<FileId> inputs;
    auto add = [&inputs](const QString& path) {
        if (const auto id = fileId(path))
            inputs.insert(*id);
    };
    for (const gf::tool::PlannedItem& item : plan.items)
        if (!item.path.isEmpty())
            add(item.path);
    for (const QString& music : plan.musicPaths)
        add(music);
    if (!plan.dialogPicturePath.isEmpty())
        add(plan.dialogPicturePath);
    if (!o.manifest.isEmpty())
        add(o.manifest);
    if (!o.player.isEmpty())
        add(o.player);
    return inputs;
}

// toInt fails on "", "2.5" and "5s", so those are refused like numbers out of range. The upper
// bound is one day.
int holdSeconds(const QString& text)
{
    bool ok = false;
    const int seconds = text.toInt(&ok);
    if (!ok || seconds < 0 || seconds > 86400)
        throw UsageError("--hold needs whole seconds from 0 to 86400, not '" + text.toStdString() + "'");
    return seconds;
}

// Options may come in any order, and a repeated one overwrites the earlier value. A second word
// without a dash is an error, as the manifest is taken by then. Rules that join several options
// wait until after the loop, when all of them are known.
PackOptions parseOptions(const QStringList& args)
{
    PackOptions o;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "-o") o.output = gf::tool::optionValue(args, i);
        else if (a == "--player") o.player = gf::tool::optionValue(args, i);
        else if (a == "--bare") o.bare = true;
        else if (a == "--force") o.force = true;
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
    // The two sides are equal when both are missing and when both are given, so one test covers
    // the two mistakes.
    if (o.manifest.isEmpty() == o.folder.folder.isEmpty())
        throw UsageError("needs a MANIFEST.json or --folder DIR (one of them)");
    if (o.bare && !o.player.isEmpty())
        throw UsageError("--bare and --player exclude each other");
    // Filled in after the conflict test above, which could not tell a default from a player the
    // user named.
    if (!o.bare && o.player.isEmpty())
        o.player = QCoreApplication::applicationDirPath() + QStringLiteral("/glintforge");
    // Both names are made absolute first, so a relative and an absolute spelling of one path count
    // as the same.
    if (!o.manifestOut.isEmpty() && QFileInfo(o.manifestOut).absoluteFilePath() == QFileInfo(o.output).absoluteFilePath())
        throw UsageError("-o and --manifest-out name the same file");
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
    // The tests stop at the first failure, so commit runs only after a full write. QSaveFile puts
    // the new file in place at commit; until then an existing file at path keeps its content.
    if (!out.open(QIODevice::WriteOnly) || out.write(json) != json.size() || !out.commit())
        throw gf::Error("cannot write '" + path.toStdString() + "': " + out.errorString().toStdString());
}

QString summary(const QString& output, const gf::tool::WriteReport& r, int skipped, int converted)
{
    return QStringLiteral("%1: %2 pictures, %3 clips, %4 flash movies, %5 music files; %6 skipped, %7 encoded again; %8")
        .arg(output).arg(r.pictures).arg(r.clips).arg(r.movies).arg(r.music).arg(skipped).arg(converted)
        .arg(gf::tool::sizeText(r.size));
}

// Cheap checks come first, then the manifest is read or made, planned and compared with the
// outputs, and only then is the show written. Errors leave as exceptions, so the return value is 0
// whenever it is reached.
int runPack(const QStringList& args)
{
    const PackOptions o = parseOptions(args);
    // Everything that could stop the pack at its end is found before the folder is walked.
    if (!o.bare)
        checkPlayer(o.player);
    checkWritable(o.output, "the show", o.force);
    if (!o.manifestOut.isEmpty())
        checkWritable(o.manifestOut, "the manifest", o.force);
    if (!o.folder.folder.isEmpty())
        checkOutsideFolder(o.output, o.folder.folder);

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
        // A copy, because o is const and forManifest depends on an option that is not about the
        // folder.
        gf::tool::FolderOptions folder = o.folder;
        folder.forManifest = !o.manifestOut.isEmpty();
        gf::tool::FolderManifest made = gf::tool::manifestOfFolder(folder, base, progress);
        manifest = made.manifest;
        skipped = made.skipped;
        // Counted before planShow, which examines each embedded file, so an overfull folder is
        // refused early and in words that speak of a folder. The limit depends on the number of
        // music files.
        const int items = int(manifest.value("Items").toArray().size());
        const int most = gf::tool::maxShowItems(int(manifest.value("MusicFiles").toArray().size()));
        if (items > most)
            throw gf::tool::InputError(QStringLiteral("at most %1 items fit in one show; this folder has %2")
                                           .arg(most).arg(items).toStdString());
    }
    gf::tool::Plan plan = gf::tool::planShow(manifest, base);
    // Repeated for manifests read from a file, which have not been counted yet. Here only embedded
    // music counts, since musicPaths is empty without it.
    const int most = gf::tool::maxShowItems(int(plan.musicPaths.size()));
    if (int(plan.items.size()) > most)
        throw gf::tool::InputError(QStringLiteral("at most %1 items fit in one show; this manifest has %2")
                                       .arg(most).arg(plan.items.size()).toStdString());
    // This has to wait for the plan, which holds the resolved paths, and must come before
    // writeShow: with --force, checkWritable lets an existing file pass, even one that is an
    // input.
    const std::set<FileId> inputs = inputsOf(plan, o);
    checkNotAnInput(o.output, inputs);
    if (!o.manifestOut.isEmpty())
        checkNotAnInput(o.manifestOut, inputs);
    // An empty player name asks for the show alone.
    const gf::tool::WriteReport report =
        gf::tool::writeShow(plan, o.output, o.bare ? QString() : o.player, o.force, progress);
    // Comes last because it reads the finished show. If it fails, the error is reported but the
    // show stays where it was written.
    if (!o.manifestOut.isEmpty())
        writeManifestOut(o.output, o.manifestOut);
    progress.Finish(summary(o.output, report, skipped, report.reencoded));
    return 0;
}

} // namespace

// The help text repeats the options parseOptions compares against, along with their defaults, so a
// change to one needs the same change in the other.
GLINTFORGE_TOOL_COMMAND(pack, "pack", "pack (MANIFEST.json | --folder DIR) -o OUT [options]   build a show", runPack,
                        "pack MANIFEST.json -o OUT [--bare | --player PROGRAM] [--force] [--manifest-out FILE]\n"
                        "       glintforge-tool pack --folder DIR -o OUT [--recursive] [--name NAME] [--captions]\n"
                        "              [--hold SECONDS] [--order name|date] [--random] [--force] [--manifest-out FILE]\n"
                        "Builds a screen saver: the show behind a copy of the player next to this tool.\n"
                        "  --folder DIR         every picture, clip, flash movie and music file in DIR\n"
                        "  --recursive          and in its subfolders\n"
                        "  --name NAME          the show's name (default: the folder's name)\n"
                        "  --captions           caption each picture with its file name, sized to the screen\n"
                        "  --hold SECONDS       how long each picture stays (default 5)\n"
                        "  --order name|date    name order (img2 before img10; the default) or date taken\n"
                        "  --random             play the items and the music in random order\n"
                        "  --manifest-out FILE  also write the manifest of the show, to edit and pack again\n"
                        "  --bare               write the show alone (play it with glintforge --show)\n"
                        "  --player PROGRAM     put the show behind PROGRAM (a Glintforge player) instead\n"
                        "  --force              replace OUT (and the --manifest-out file) when it exists\n"
                        "Photos are stored upright by their EXIF orientation; HEIC, AVIF and WebP photos as\n"
                        "JPEG (PNG with alpha) with their EXIF. OUT is never inside DIR nor one of the inputs.\n");
