#include "tool/FolderManifest.h"

#include "platform/text/CodePages.h"
#include "project/RecordFields.h"
#include "tool/PhotoExif.h"
#include "tool/PictureProbe.h"
#include "tool/Progress.h"
#include "tool/ToolCommand.h"

#include <QCollator>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <algorithm>
#include <set>
#include <vector>

namespace gf::tool {
namespace {

constexpr int CaptionBytes = 100, FileNameBytes = 255;
// Tried in this order for the show's texts: the first that holds them all is taken.
constexpr int CodePageChoices[] = {1252, 1250, 1251, 1253, 1254, 1255, 1256, 1257, 874, 932, 936, 949, 950};

struct Found {
    QString path;     // through the folder, as the viewer sees it
    QString relative; // to the folder, for order and messages
    MediaKind kind = MediaKind::None;
    QDateTime taken;
};

class FolderWalk {
public:
    FolderWalk(const FolderOptions& options, Progress& log) : options_(options), log_(log)
    {
        const QFileInfo folder(options.folder);
        if (!folder.exists())
            throw InputError("no folder '" + options.folder.toStdString() + "'");
        if (!folder.isDir() || !folder.isReadable() || !folder.isExecutable())
            throw InputError("cannot read the folder '" + options.folder.toStdString() + "'");
        root_ = folder.canonicalFilePath();
        visited_.insert(root_);
        walk(QDir(options.folder), QString());
    }

    std::vector<Found> items, music;
    int skipped = 0;

private:
    void skip(const QString& relative, const QString& why)
    {
        log_.Note("skipped " + relative + ": " + why);
        ++skipped;
    }

    bool inside(const QString& canonical) const { return canonical == root_ || canonical.startsWith(root_ + '/'); }

    void walk(const QDir& dir, const QString& relative)
    {
        const QFileInfoList entries =
            dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
        if (entries.isEmpty() && !QFileInfo(dir.path()).isReadable())
            skip(relative, "cannot read this folder");
        for (const QFileInfo& entry : entries) {
            if (entry.fileName().startsWith(QLatin1Char('.')))
                continue; // hidden
            const QString name = relative.isEmpty() ? entry.fileName() : relative + '/' + entry.fileName();
            if (entry.isSymLink() && entry.canonicalFilePath().isEmpty()) {
                skip(name, "a link to nothing");
            } else if (entry.isSymLink() && !inside(entry.canonicalFilePath())) {
                skip(name, "a link that leads outside the folder");
            } else if (entry.isDir()) {
                if (options_.recursive && visited_.insert(entry.canonicalFilePath()).second)
                    walk(QDir(entry.filePath()), name);
            } else if (!entry.isFile()) {
                skip(name, "not a regular file");
            } else {
                consider(Found{entry.absoluteFilePath(), name, mediaKindOf(entry.fileName()), {}});
            }
        }
    }

    void consider(Found found)
    {
        if (found.kind == MediaKind::Music) {
            music.push_back(found);
            return;
        }
        if (found.kind == MediaKind::None) {
            const PictureCheck check = checkPicture(found.path);
            if (!check.problem.isEmpty())
                return skip(found.relative, check.problem);
            if (options_.byDate && check.type == 2)
                found.taken = readPhotoExif(found.path).dateTaken;
        }
        if (options_.byDate && !found.taken.isValid())
            found.taken = QFileInfo(found.path).lastModified();
        items.push_back(found);
    }

    const FolderOptions& options_;
    Progress& log_;
    QString root_;
    std::set<QString> visited_;
};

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

// The text as the code page can hold it: what it cannot hold becomes '?', cut to maxBytes.
QString storableForm(const QString& text, int codePage, int maxBytes)
{
    QByteArray bytes = gf::EncodeCodePage(text, codePage);
    for (char& c : bytes)
        if (c == '\0' || c == gf::records::FieldSeparator || c == gf::records::RecordSeparator)
            c = '?';
    QString stored = gf::DecodeCodePage(bytes, codePage);
    while (maxBytes > 0 && gf::EncodeCodePage(stored, codePage).size() > maxBytes)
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
    QJsonObject item{{"File", file},          {"BackKinds", "0;"},  {"BackColor", 0},         {"RandomBackColor", false},
                     {"EffectsOn", true},     {"RandomEffects", true}, {"EffectSpeed", 25},     {"ShowNotes", false},
                     {"Notes", ""},           {"ShowCaption", !caption.isEmpty()}};
    if (!storable(file, codePage, FileNameBytes))
        item.insert("FileName", storableForm(file, codePage, FileNameBytes));
    if (!caption.isEmpty()) {
        item.insert("Caption", storableForm(caption, codePage, CaptionBytes));
        item.insert("CaptionPos", 3);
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

FolderManifest manifestOfFolder(const FolderOptions& options, const QDir& base, Progress& log)
{
    FolderWalk walk(options, log);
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
        texts.fileNames.push_back(base.relativeFilePath(f.path));
        texts.captions.push_back(options.captions ? QFileInfo(f.path).completeBaseName() : QString());
    }
    for (const Found& f : walk.music)
        texts.music.push_back(base.relativeFilePath(f.path));
    const int codePage = codePageFor(texts);

    FolderManifest result;
    result.skipped = walk.skipped;
    QJsonArray music, items;
    for (size_t k = 0; k < walk.music.size(); ++k) {
        if (storable(texts.music[k], codePage))
            music.append(texts.music[k]);
        else
            log.Note("skipped " + walk.music[k].relative + ": its name cannot be stored in code page " +
                     gf::CodePageName(codePage)), ++result.skipped;
    }
    for (size_t k = 0; k < walk.items.size(); ++k)
        items.append(itemObject(walk.items[k], texts.fileNames[k], texts.captions[k], codePage));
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
