/*
 * Turns a show's records, already read into a TProjectInfo, into JSON in two forms. The report
 * takes every named field from the project and its items, while the manifest first reads the raw
 * record bytes again to learn which tags were stored and passes those on as a filter. Both forms
 * go through the same field tables and decode text in the project's code page. A separate check on
 * the path rejects files that cannot be opened or have no position record.
 */
#include "tool/ShowManifest.h"

#include "platform/text/CodePages.h"
#include "platform/Errors.h"
#include "platform/store/ShowFile.h"
#include "project/ProjectInfo.h"
#include "project/RecordFields.h"

#include <QFileInfo>
#include <QJsonArray>
#include <set>

namespace gf::tool {
namespace {

using gf::records::FieldDef;
using TagSet = std::set<int>;

constexpr int TagPayloadIndex = 1, TagFileName = 2, TagPayloadSize = 3;
// Tags are numbered per kind of record: 1 is the payload index in an item but a music file in the
// project.
constexpr int TagMusicFiles = 1, TagDialogPictureName = 31;

// Writes the named fields of a record into out; with tags, only those the record holds.
template <class Record>
void putFields(QJsonObject& out, const std::vector<FieldDef<Record>>& table, Record& record,
               const TProjectInfo& project, const TagSet* tags = nullptr)
{
    for (const auto& def : table) {
        // Table entries without a name or an accessor have nothing to show in JSON and are passed
        // over.
        if (!def.name || !def.ref || (tags && !tags->count(def.tag)))
            continue;
        QJsonValue value;
        const auto ref = def.ref(record);
        // The accessor gives a typed pointer into the record, and the type it holds picks the JSON
        // form.
        if (auto p = std::get_if<int*>(&ref))
            value = **p;
        else if (auto p = std::get_if<bool*>(&ref))
            value = **p;
        else if (auto p = std::get_if<ColorRef*>(&ref))
            value = static_cast<qint64>(**p);
        else if (auto p = std::get_if<QByteArray*>(&ref))
            value = project.DecodeText(**p);
        else if (auto p = std::get_if<std::vector<QByteArray>*>(&ref)) {
            QJsonArray list;
            for (const QByteArray& text : **p)
                list.append(project.DecodeText(text));
            value = list;
        }
        const QString name = QString::fromLatin1(def.name);
        const qsizetype dot = name.indexOf(QLatin1Char('.'));
        if (dot > 0) { // a font's property: gathered into the font's object
            // toObject gives a copy, so the object is taken out, extended and put back. A name
            // "A.B" ends as key "B" inside object "A", beside the properties gathered before it.
            QJsonObject font = out.value(name.left(dot)).toObject();
            font.insert(name.mid(dot + 1), value);
            out.insert(name.left(dot), font);
        } else {
            out.insert(name, value);
        }
    }
}

QJsonArray intList(const std::vector<std::int32_t>& values)
{
    QJsonArray list;
    for (std::int32_t v : values)
        list.append(static_cast<qint64>(v));
    return list;
}

QJsonArray texts(const TProjectInfo& project)
{
    QJsonArray list;
    for (const QByteArray& text : project.Texts)
        list.append(project.DecodeText(text));
    return list;
}

// A set, so a tag that occurs several times, as the music file tag does, counts once.
TagSet tagsOf(QByteArrayView record)
{
    TagSet tags;
    gf::records::forEachField(record, [&tags](int tag, QByteArrayView) { tags.insert(tag); });
    return tags;
}

QByteArray readRegion(const TProjectInfo& project, qint64 from, qint64 to)
{
    QByteArray bytes;
    // An empty, reversed or negative range reads nothing and leaves the bytes empty.
    if (to > from && from >= 0)
        project.File()->ReadAt(from, to - from, bytes);
    return gf::records::untilZero(bytes).toByteArray();
}

// The tags each item record holds, split as the player splits the block.
std::vector<TagSet> itemTags(const TProjectInfo& project)
{
    std::vector<TagSet> items;
    const QByteArray block = readRegion(project, project.Position->ItemsStart, project.Position->ProjectStart);
    QByteArrayView text = block;
    // Each separator closes one record, and bytes after the last one are ignored. An empty record
    // still adds an empty set, which keeps the list in step with the items.
    for (qsizetype end; (end = text.indexOf(gf::records::RecordSeparator)) >= 0; text = text.sliced(end + 1))
        items.push_back(tagsOf(text.first(end)));
    return items;
}

bool hasDialogPicture(const TProjectInfo& project)
{
    const auto& offsets = project.Position->PayloadOffsets;
    // The last two payload offsets are the start and end of the dialog picture, and the writer
    // stores them equal when there is none. Offsets 100, 500, 500 mean no picture; 100, 500, 900
    // mean one of 400 bytes.
    return offsets.size() >= 2 && offsets.back() > offsets[offsets.size() - 2];
}

} // namespace

void checkShowTrailer(const QString& path)
{
    gf::ShowFile file(path);
    if (!file.IsOpen()) {
        const QFileInfo info(path);
        // Tested in this order because a directory also exists and is no regular file; only the
        // last case leaves access as the reason.
        const char* why = info.isDir() ? "is a directory"
                          : !info.exists() ? "no such file"
                          : !info.isFile() ? "is not a regular file"
                                           : "cannot be read";
        throw gf::Error("cannot open '" + path.toStdString() + "': " + why);
    }
    if (!TInfoPosition::HasPositionRecord(file))
        throw gf::Error("'" + path.toStdString() + "' is not a Glintforge show (no show trailer)");
}

QJsonObject showReport(TProjectInfo& project)
{
    const TInfoPosition& p = *project.Position;
    const QJsonObject position{
        {"PayloadOffsets", intList(p.PayloadOffsets)},
        {"MusicOffsets", intList(p.MusicOffsets)},
        {"ItemsStart", static_cast<qint64>(p.ItemsStart)},
        {"ProjectStart", static_cast<qint64>(p.ProjectStart)},
        {"PositionStart", static_cast<qint64>(p.PositionStart)},
    };
    QJsonObject fields{{"CodePage", gf::CodePageName(project.TextCodePage())}, {"Texts", texts(project)}};
    // No tag set is passed, so fields the record did not hold appear too, with the value they have
    // in memory.
    putFields(fields, gf::records::projectFields(), project, project);
    QJsonArray items;
    for (const auto& item : project.Items) {
        QJsonObject o;
        putFields(o, gf::records::itemFields(), *item, project);
        items.append(o);
    }
    return QJsonObject{{"Position", position}, {"Project", fields}, {"Items", items}};
}

QJsonObject showManifest(TProjectInfo& project)
{
    TagSet projectTags =
        tagsOf(readRegion(project, project.Position->ProjectStart, project.Position->PositionStart));
    // Music files repeat one tag per file; they go in below as a list, and only when there are
    // some.
    projectTags.erase(TagMusicFiles);
    QJsonObject manifest{{"CodePage", gf::CodePageName(project.TextCodePage())}, {"Texts", texts(project)}};
    if (hasDialogPicture(project)) {
        // The name goes in as "DialogPicture" instead, so the stored name field must not repeat
        // it. Without picture bytes the tag stays and the name is reported as an ordinary field.
        projectTags.erase(TagDialogPictureName);
        manifest.insert("DialogPicture", project.DecodeText(project.DialogPictureName));
    }
    putFields(manifest, gf::records::projectFields(), project, project, &projectTags);
    if (!project.MusicFiles.empty()) {
        QJsonArray music;
        for (const QByteArray& name : project.MusicFiles)
            music.append(project.DecodeText(name));
        manifest.insert("MusicFiles", music);
    }

    // The items in memory do not tell stored fields from filled ones, so the tags come from the
    // raw block and are matched to the items by index.
    const std::vector<TagSet> tags = itemTags(project);
    QJsonArray items;
    for (size_t k = 0; k < project.Items.size() && k < tags.size(); ++k) {
        TagSet itemTags = tags[k];
        // The writer sets index and size afresh for each item, and the file name is added below
        // under a key of its own.
        for (int written : {TagPayloadIndex, TagPayloadSize, TagFileName})
            itemTags.erase(written);
        QJsonObject o;
        putFields(o, gf::records::itemFields(), *project.Items[k], project, &itemTags);
        // An embedded item's file is packed again from where its stored name points.
        o.insert(project.PicturesEmbedded ? "File" : "FileName", project.DecodeText(project.Items[k]->FileName));
        items.append(o);
    }
    manifest.insert("Items", items);
    return manifest;
}

} // namespace gf::tool
