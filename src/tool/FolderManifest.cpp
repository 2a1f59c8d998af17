#include "tool/FolderManifest.h"

#include "platform/text/CodePages.h"
#include "project/RecordFields.h"
#include "tool/PhotoExif.h"
#include "tool/PhotoImport.h"
#include "tool/PictureProbe.h"
#include "tool/Progress.h"
#include "tool/ToolCommand.h"

#include <QCollator>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace gf::tool {
namespace {

constexpr int CaptionBytes = 100, FileNameBytes = 255;
// Tried in this order for the show's texts: the first that holds them all is taken.
constexpr int CodePageChoices[] = {1252, 1250, 1251, 1253, 1254, 1255, 1256, 1257, 874, 932, 936, 949, 950};

struct Found {
    QString path;     // a path Qt can open (for a name that is not UTF-8, an alias through /proc)
    QString named;    // the path as it is named in the show (a name that is not UTF-8 with '?')
    QString relative; // to the folder, for order and messages
    MediaKind kind = MediaKind::None;
    QDateTime taken;
    PictureCheck check;
    FolderMemory::Known* known = nullptr; // a live folder's memory of the file
};

struct FileId {
    dev_t device;
    ino_t inode;
    auto operator<=>(const FileId&) const = default;
};

// A name Qt can carry: one that survives the trip to a QString and back.
bool qtCanName(const QByteArray& name) { return QFile::encodeName(QFile::decodeName(name)) == name; }

QString readableName(const QByteArray& name)
{
    QString text = QString::fromUtf8(name);
    text.replace(QChar::ReplacementCharacter, QLatin1Char('?'));
    return text;
}

// Qt cannot open a file whose name is not valid UTF-8; an O_PATH descriptor kept open gives it
// a name it can: /proc/self/fd/N. Kept until the process ends, as packing needs the file again.
QString aliasOf(const QByteArray& nativePath)
{
    const int fd = ::open(nativePath.constData(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return {};
    return QStringLiteral("/proc/self/fd/%1").arg(fd);
}

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// One line of the log for a file that is passed over; a live folder says it once for as long
// as the reason stays the same.
void sayOnce(Progress& log, FolderMemory::Known* known, const QString& line)
{
    if (known && known->said == line)
        return;
    if (known)
        known->said = line;
    log.Note(line);
}

// Walks the folder by its bytes, with readdir: names that are not UTF-8 are found too, and
// folders are remembered by device and inode, so a deep tree costs time in proportion to its
// size (canonical paths of deep folders cost their depth each).
class FolderWalk {
public:
    FolderWalk(const FolderOptions& options, Progress& log) : options_(options), log_(log), memory_(options.memory)
    {
        if (memory_)
            ++memory_->reading;
        const QFileInfo folder(options.folder);
        if (!folder.exists())
            throw InputError("no folder '" + options.folder.toStdString() + "'");
        if (!folder.isDir() || !folder.isReadable() || !folder.isExecutable())
            throw InputError("cannot read the folder '" + options.folder.toStdString() + "'");
        root_ = QFile::encodeName(folder.canonicalFilePath());
        struct stat info {};
        if (::stat(root_.constData(), &info) == 0)
            visited_.insert({info.st_dev, info.st_ino});
        const QString top = folder.absoluteFilePath();
        pending_.push_back({QFile::encodeName(top), top, top, QString()});
        while (!pending_.empty()) {
            Folder next = std::move(pending_.back());
            pending_.pop_back();
            walk(next);
        }
        if (memory_)
            std::erase_if(memory_->files, [this](auto& file) {
                if (file.second.reading == memory_->reading)
                    return false;
                if (file.second.alias >= 0)
                    ::close(file.second.alias);
                return true;
            });
    }

    std::vector<Found> items, music;
    int skipped = 0;

private:
    struct Folder {
        QByteArray native; // the path's bytes
        QString path;      // as Qt opens it
        QString named;     // as the show names it
        QString relative;
    };

    void skip(const QString& relative, const QString& why, FolderMemory::Known* known = nullptr)
    {
        sayOnce(log_, known, "skipped " + relative + ": " + why);
        ++skipped;
    }

    // What the memory knows of the file at native, marked as found by this reading.
    FolderMemory::Known* knownOf(const QByteArray& native)
    {
        if (!memory_)
            return nullptr;
        FolderMemory::Known& known = memory_->files[native];
        known.reading = memory_->reading;
        return &known;
    }

    // A name Qt cannot carry gets one it can (kept open while the memory knows the file).
    QString aliasFor(const QByteArray& native, FolderMemory::Known* known)
    {
        if (!known)
            return aliasOf(native);
        if (known->alias < 0)
            known->alias = ::open(native.constData(), O_PATH | O_CLOEXEC);
        return known->alias < 0 ? QString() : QStringLiteral("/proc/self/fd/%1").arg(known->alias);
    }

    bool inside(const QByteArray& canonical) const
    {
        return canonical == root_ || canonical.startsWith(root_ + '/');
    }

    void walk(const Folder& folder)
    {
        DIR* dir = ::opendir(folder.native.constData());
        if (!dir)
            return skip(folder.relative.isEmpty() ? QStringLiteral(".") : folder.relative,
                        "cannot read this folder (" + errnoText() + ")", knownOf(folder.native));
        std::vector<QByteArray> names;
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') // hidden, and . and ..
                names.emplace_back(entry->d_name);
        for (const QByteArray& name : names)
            consider(dir, folder, name);
        ::closedir(dir);
    }

    void consider(DIR* dir, const Folder& folder, const QByteArray& name)
    {
        const QString shown = readableName(name);
        const QString relative = folder.relative.isEmpty() ? shown : folder.relative + '/' + shown;
        const QByteArray native = folder.native + '/' + name;
        Folder entry{native, folder.path + '/' + QFile::decodeName(name), folder.named + '/' + shown, relative};
        FolderMemory::Known* known = knownOf(native);
        if (!qtCanName(name)) {
            if (options_.forManifest)
                return skip(relative, "its name is not valid UTF-8, so a manifest cannot name it");
            entry.path = aliasFor(native, known);
            if (entry.path.isEmpty())
                return skip(relative, "cannot open it (" + errnoText() + ")", known);
        }
        struct stat info {};
        if (::fstatat(::dirfd(dir), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return skip(relative, "cannot read it (" + errnoText() + ")", known);
        if (S_ISLNK(info.st_mode)) {
            char* target = ::realpath(native.constData(), nullptr);
            const QByteArray canonical(target ? target : "");
            std::free(target);
            if (canonical.isEmpty() || ::stat(native.constData(), &info) != 0)
                return skip(relative, "a link to nothing", known);
            if (!inside(canonical))
                return skip(relative, "a link that leads outside the folder", known);
        }
        if (S_ISDIR(info.st_mode)) {
            if (options_.recursive && visited_.insert({info.st_dev, info.st_ino}).second)
                pending_.push_back(std::move(entry));
        } else if (!S_ISREG(info.st_mode)) {
            skip(relative, "not a regular file", known);
        } else {
            take(Found{entry.path, entry.named, relative, mediaKindOf(shown), {}, {}, known}, FileStamp::Of(info));
        }
    }

    // What the file is: probed, or as the memory knows it when it has not changed since.
    void probe(Found& found, const FileStamp& stamp)
    {
        FolderMemory::Known* known = found.known;
        if (known && known->probed && known->stamp == stamp) {
            found.check = known->check;
            found.taken = known->taken;
            return;
        }
        if (known) {
            const int alias = known->alias;
            *known = FolderMemory::Known{stamp, true, {}, {}, {}, -1, alias, known->reading}; // said anew
            ++memory_->probes;
        }
        if (found.kind != MediaKind::None) {
            // Clips and music are told by their name; one that cannot be read is skipped here,
            // not found out when the show is half written.
            const int fd = ::open(QFile::encodeName(found.path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0)
                found.check.problem = "cannot read it (" + errnoText() + ")";
            else
                ::close(fd);
        } else {
            found.check = checkPicture(found.path);
            if (found.check.problem.isEmpty() && options_.byDate && (found.check.type == 2 || found.check.imported))
                found.taken = found.check.imported ? importedDateTaken(found.path) : readPhotoExif(found.path).dateTaken;
        }
        if (options_.byDate && !found.taken.isValid())
            found.taken = QFileInfo(found.path).lastModified();
        if (known) {
            known->check = found.check;
            known->taken = found.taken;
        }
    }

    void take(Found found, const FileStamp& stamp)
    {
        probe(found, stamp);
        if (!found.check.problem.isEmpty())
            return skip(found.relative, found.check.problem, found.known);
        if (found.kind == MediaKind::Music)
            music.push_back(found);
        else
            items.push_back(found);
    }

    const FolderOptions& options_;
    Progress& log_;
    FolderMemory* memory_;
    QByteArray root_;
    std::set<FileId> visited_;
    std::vector<Folder> pending_;
};

// A live photo is a still and a short clip of the same name that the phone marks as its
// moving part; the still is what a show takes.
bool isLivePhotoClip(const QString& path)
{
    constexpr qint64 Look = 1 << 20; // the movie's metadata lies at its head or at its tail
    static const QByteArray mark("com.apple.quicktime.content.identifier");
    QFile clip(path);
    if (!clip.open(QIODevice::ReadOnly))
        return false;
    if (clip.read(Look).contains(mark))
        return true;
    return clip.size() > Look && clip.seek(clip.size() - Look) && clip.read(Look).contains(mark);
}

bool isLivePhotoClip(const Found& clip)
{
    if (!clip.known)
        return isLivePhotoClip(clip.path);
    if (clip.known->liveClip < 0)
        clip.known->liveClip = isLivePhotoClip(clip.path);
    return clip.known->liveClip == 1;
}

void dropLivePhotoClips(std::vector<Found>& items, Progress& log, int& skipped)
{
    std::set<QString> stills;
    for (const Found& f : items)
        if (f.kind == MediaKind::None)
            stills.insert(QFileInfo(f.named).dir().filePath(QFileInfo(f.named).completeBaseName()).toLower());
    std::erase_if(items, [&](const Found& f) {
        const QFileInfo named(f.named);
        if (f.kind != MediaKind::Video || named.suffix().compare("mov", Qt::CaseInsensitive) != 0 ||
            !stills.count(named.dir().filePath(named.completeBaseName()).toLower()) || !isLivePhotoClip(f))
            return false;
        sayOnce(log, f.known, "skipped " + f.relative + ": the moving part of a live photo (its still is shown)");
        ++skipped;
        return true;
    });
}

// Natural order: "img2" before "img10", letter case aside, folder by folder.
void sortByName(std::vector<Found>& files)
{
    QCollator collator{QLocale(QLocale::English)};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(files.begin(), files.end(), [&collator](const Found& a, const Found& b) {
        const QStringList pa = a.relative.split('/'), pb = b.relative.split('/');
        for (qsizetype i = 0; i < std::min(pa.size(), pb.size()); ++i) {
            if (const int c = collator.compare(pa[i], pb[i]))
                return c < 0;
            if (const int c = pa[i].compare(pb[i]))
                return c < 0;
        }
        return pa.size() < pb.size();
    });
}

bool storable(const QString& text, int codePage, int maxBytes = 0)
{
    bool all = false;
    const QByteArray bytes = gf::EncodeCodePage(text, codePage, &all);
    return all && (maxBytes == 0 || bytes.size() <= maxBytes) && !bytes.contains('\0') &&
           !bytes.contains(gf::records::FieldSeparator) && !bytes.contains(gf::records::RecordSeparator);
}

enum class Cut { End, Front };

// The text as the code page can hold it: what it cannot hold becomes '?', cut to maxBytes (a
// path from its front, so the file's own name stays).
QString storableForm(const QString& text, int codePage, int maxBytes, Cut cut = Cut::End)
{
    QByteArray bytes = gf::EncodeCodePage(text, codePage);
    for (char& c : bytes)
        if (c == '\0' || c == gf::records::FieldSeparator || c == gf::records::RecordSeparator)
            c = '?';
    QString stored = gf::DecodeCodePage(bytes, codePage);
    if (maxBytes > 0 && cut == Cut::Front && bytes.size() > maxBytes) {
        const qsizetype excess = gf::EncodeCodePage(stored, codePage).size() - maxBytes;
        stored.remove(0, std::max<qsizetype>(excess / 2, 0)); // at least one byte a character
    }
    while (maxBytes > 0 && gf::EncodeCodePage(stored, codePage).size() > maxBytes)
        if (cut == Cut::Front)
            stored.remove(0, 1);
        else
            stored.chop(1);
    return stored;
}

struct ShowTexts {
    QString projectName;
    std::vector<QString> fileNames, captions, music;
};

int codePageFor(const ShowTexts& texts)
{
    for (int codePage : CodePageChoices) {
        auto fits = [codePage](const std::vector<QString>& list, int maxBytes) {
            return std::all_of(list.begin(), list.end(), [&](const QString& t) { return storable(t, codePage, maxBytes); });
        };
        if (storable(texts.projectName, codePage) && fits(texts.fileNames, FileNameBytes) &&
            fits(texts.captions, CaptionBytes) && fits(texts.music, 0))
            return codePage;
    }
    return 1252;
}

QJsonObject itemObject(const Found& found, const QString& file, const QString& caption, int codePage)
{
    const bool aliased = found.path != found.named; // a name Qt cannot open by
    QJsonObject item{{"File", aliased ? found.path : file},          {"BackKinds", "0;"},  {"BackColor", 0},         {"RandomBackColor", false},
                     {"EffectsOn", true},     {"RandomEffects", true}, {"EffectSpeed", 25},     {"ShowNotes", false},
                     {"Notes", ""},           {"ShowCaption", !caption.isEmpty()}};
    if (aliased || !storable(file, codePage, FileNameBytes))
        item.insert("FileName", storableForm(file, codePage, FileNameBytes, Cut::Front));
    if (!caption.isEmpty()) {
        item.insert("Caption", storableForm(caption, codePage, CaptionBytes));
        item.insert("CaptionPos", 3);
        item.insert("CaptionFit", true); // sized to the screen, in a band under the picture
        item.insert("CaptionFont", QJsonObject{{"Name", "DejaVu Sans"}, {"Height", -28}, {"Color", "#FFFFFF"},
                                               {"Charset", gf::CharsetOfCodePage(codePage)}, {"Style", 1}});
    }
    if (found.kind == MediaKind::Video)
        item.insert("ItemKind", 2), item.insert("VideoSize", 4);
    else if (found.kind == MediaKind::Flash)
        item.insert("ItemKind", 1);
    return item;
}

} // namespace

FolderMemory::~FolderMemory()
{
    for (const auto& [native, known] : files)
        if (known.alias >= 0)
            ::close(known.alias);
}

FolderManifest manifestOfFolder(const FolderOptions& options, const QDir& base, Progress& log)
{
    FolderWalk walk(options, log);
    dropLivePhotoClips(walk.items, log, walk.skipped);
    if (walk.items.empty())
        throw InputError("'" + options.folder.toStdString() + "' holds nothing to show (no picture, clip or flash movie)");
    sortByName(walk.items);
    sortByName(walk.music);
    if (options.byDate)
        std::stable_sort(walk.items.begin(), walk.items.end(),
                         [](const Found& a, const Found& b) { return a.taken < b.taken; });

    ShowTexts texts;
    texts.projectName = options.name.isEmpty() ? QFileInfo(QFileInfo(options.folder).canonicalFilePath()).fileName()
                                               : options.name;
    for (const Found& f : walk.items) {
        texts.fileNames.push_back(base.relativeFilePath(f.named));
        texts.captions.push_back(options.captions ? QFileInfo(f.named).completeBaseName() : QString());
    }
    for (const Found& f : walk.music)
        texts.music.push_back(base.relativeFilePath(f.named));
    const int codePage = codePageFor(texts);

    FolderManifest result;
    result.skipped = walk.skipped;
    QJsonArray music, items;
    for (size_t k = 0; k < walk.music.size(); ++k) {
        if (walk.music[k].path != walk.music[k].named) // the playlist stores the name it opens by
            sayOnce(log, walk.music[k].known, "skipped " + walk.music[k].relative + ": its name is not valid UTF-8"), ++result.skipped;
        else if (storable(texts.music[k], codePage))
            music.append(texts.music[k]);
        else
            sayOnce(log, walk.music[k].known, "skipped " + walk.music[k].relative +
                    ": its name cannot be stored in code page " + gf::CodePageName(codePage)), ++result.skipped;
    }
    for (size_t k = 0; k < walk.items.size(); ++k) {
        const Found& found = walk.items[k];
        items.append(itemObject(found, texts.fileNames[k], texts.captions[k], codePage));
        const bool picture = found.kind == MediaKind::None;
        result.items.push_back({found.path, picture ? found.check.type : 255, found.check.imported, picture});
    }
    result.manifest = QJsonObject{
        {"ProjectName", storableForm(texts.projectName, codePage, 0)},
        {"CodePage", gf::CodePageName(codePage)},
        {"ShowMode", 2}, {"PictureSizeMode", 1}, {"HoldTime", options.holdSeconds},
        {"RandomOrder", options.random}, {"RandomMusic", options.random}, {"RandomPosition", false},
        {"LoopMusic", true}, {"PicturesEmbedded", true}, {"MediaEmbedded", true},
        {"MusicFiles", music}, {"Items", items},
    };
    return result;
}

} // namespace gf::tool
