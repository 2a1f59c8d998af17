/*
 * Turns a parsed JSON manifest into a Plan of tagged byte strings, or throws at the first thing it
 * refuses. The show's code page is settled first, since the Encoder that converts and checks the
 * values carries it. Project keys are planned next, then the items one by one, and last the item
 * list is checked as a whole, because background choices refer to other items. Keys are matched by
 * name against the record field tables, which also supply the type and limits of each field. Files
 * are read for checking, but nothing is written.
 */
#include "tool/Manifest.h"

#include "platform/text/CodePages.h"
#include "project/ProjectInfo.h"
#include "project/RecordFields.h"
#include "tool/DefaultTexts.h"
#include "tool/PhotoExif.h"
#include "tool/PhotoImport.h"
#include "tool/PictureProbe.h"
#include "tool/ToolCommand.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>

namespace gf::tool {
namespace {

using gf::records::FieldDef;
using gf::records::FieldKind;

// Item record tags the packer sets itself or reads back.
constexpr int TagFileName = 2, TagEffectsOn = 33, TagEffectList = 36, TagPictureType = 45;
constexpr int TagBackPictureChoices = 58, TagBackgroundOnly = 63, TagItemKind = 52;
// Project record tags.
constexpr int TagHasDialogPicture = 9, TagDialogPictureName = 31;

// Refusals of manifest values leave through here by exception, so the checks below need no else
// branch: planField, for one, uses def straight after its test for null.
[[noreturn]] void refuse(const QString& key, const QString& why, const QString& file = QString())
{
    const QString about = file.isEmpty() ? QString() : " (" + file + ")";
    throw gf::Error(("manifest: '" + key + "'" + about + ": " + why).toStdString());
}

const QString SupportedCodePages = QStringLiteral(
    "windows-1250 to windows-1257, windows-874, cp932, cp936, cp949 or cp950");

// Converts one JSON value into the bytes a record stores and refuses what does not fit. One
// instance serves the project record; planItem makes another for each item, with the stricter
// separator check and a file name for its messages.
struct Encoder {
    int codePage = 1252;
    bool itemRecord = false; // 0x7F separates item records, so no item text may hold it
    QString file;            // the item's file, for messages

    // A maxLength of 0 means no limit. The limit counts encoded bytes, not characters: a kanji
    // takes two bytes in cp932, so 255 bytes hold 127 of them.
    QByteArray text(const QString& key, const QJsonValue& v, int maxLength) const
    {
        if (!v.isString())
            refuse(key, "must be a string", file);
        bool all = true;
        const QByteArray bytes = gf::EncodeCodePage(v.toString(), codePage, &all);
        if (!all)
            refuse(key, "has a character that code page " + gf::CodePageName(codePage) +
                            " cannot hold; set \"CodePage\" to the code page of the show's language (" +
                            SupportedCodePages + ")", file);
        // A separator inside a text would be taken for the end of the field or record. The encoded
        // bytes are tested because the clash arises only there: the euro sign is U+20AC in the
        // manifest and becomes 0x80 in windows-1252.
        for (char c : bytes) {
            if (c == '\0' || c == gf::records::FieldSeparator || (itemRecord && c == gf::records::RecordSeparator))
                refuse(key, "holds a byte the record cannot store (0x00, 0x7F or 0x80; in windows-1252 0x80 is the euro sign)", file);
        }
        if (maxLength > 0 && bytes.size() > maxLength)
            refuse(key, QStringLiteral("is longer than %1 bytes").arg(maxLength), file);
        return bytes;
    }

    // JSON numbers arrive as doubles, so 3.0 passes as 3, while 3.5 differs from its floor and is
    // refused. The range is tested before the cast, since casting a double that qint64 cannot hold
    // is undefined.
    qint64 integer(const QString& key, const QJsonValue& v, qint64 min, qint64 max) const
    {
        if (!v.isDouble())
            refuse(key, "must be a number", file);
        const double d = v.toDouble();
        if (d != std::floor(d) || d < double(min) || d > double(max))
            refuse(key, QStringLiteral("must be a whole number from %1 to %2").arg(min).arg(max), file);
        return static_cast<qint64>(d);
    }

    // The string has red first, the number has red in its low byte: "#FF8000" and 0x000080FF are
    // the same color.
    ColorRef color(const QString& key, const QJsonValue& v) const
    {
        if (v.isString()) { // "#RRGGBB"
            const QString s = v.toString();
            bool ok = false;
            const uint rgb = s.mid(1).toUInt(&ok, 16);
            // The length test keeps out short forms such as "#F80", which would parse as hex but
            // mean another color.
            if (s.size() != 7 || !s.startsWith(QLatin1Char('#')) || !ok)
                refuse(key, "must be a number (0x00BBGGRR) or \"#RRGGBB\"", file);
            // The shifts leave higher bits in place: for #FF8000 the second argument is 0xFF80.
            // This relies on RGBColor keeping just the low byte of each argument.
            return RGBColor(int(rgb >> 16), int(rgb >> 8), int(rgb));
        }
        return static_cast<ColorRef>(integer(key, v, 0, 0xFFFFFFFFLL));
    }

    // A ';'-terminated list of numbers from min to max, as the player's list reader takes it.
    QByteArray numberList(const QString& key, const QJsonValue& v, int maxLength, int min, int max) const
    {
        const QByteArray list = text(key, v, maxLength);
        // "3;7;" splits into 3, 7 and an empty last piece. "3;7" leaves 7 as the last piece and is
        // refused. An empty text gives one empty piece and passes as a list without numbers.
        const QList<QByteArray> pieces = list.split(';');
        if (!gf::records::trimmed(pieces.last()).isEmpty())
            refuse(key, "every number must be followed by ';'", file);
        for (const QByteArray& piece : pieces) {
            const QByteArrayView number = gf::records::trimmed(piece);
            // Blank pieces count as valid, so "3;;7;" passes. The list is returned as it was
            // written, blanks included.
            bool ok = number.isEmpty();
            if (!number.isEmpty()) {
                const int n = number.toInt(&ok);
                ok = ok && n >= min && n <= max;
            }
            if (!ok)
                refuse(key, QStringLiteral("'%1' is not a number from %2 to %3")
                                .arg(QString::fromLatin1(number)).arg(min).arg(max), file);
        }
        return list;
    }

    template <class Record>
    QByteArray value(const QString& key, const FieldDef<Record>& def, const QJsonValue& v) const
    {
        // There is no default case, so a compiler can warn when a new FieldKind is not handled
        // here. None of the kinds listed reaches the empty return below.
        switch (def.kind) {
        case FieldKind::Bool:
            if (!v.isBool())
                refuse(key, "must be true or false", file);
            return v.toBool() ? "1" : "0";
        case FieldKind::Int:
            return QByteArray::number(integer(key, v, def.minValue, def.maxValue));
        case FieldKind::Color:
            // Colors are written as signed 32-bit decimals: 0xFFFFFFFF becomes -1, while values up
            // to 0x7FFFFFFF keep their digits.
            return QByteArray::number(static_cast<std::int32_t>(color(key, v)));
        case FieldKind::Style:
            return gf::records::styleToText(static_cast<int>(integer(key, v, def.minValue, def.maxValue)));
        case FieldKind::Text:
        case FieldKind::TextList:
            return text(key, v, def.maxLength);
        case FieldKind::NumberList:
            return numberList(key, v, def.maxLength, def.minValue, def.maxValue);
        }
        return {};
    }
};

// The match is exact, case included. Entries without a name cannot be set from a manifest and are
// passed over. The result points into the table, which must outlive it; null means no such key.
template <class Record>
const FieldDef<Record>* findByName(const std::vector<FieldDef<Record>>& table, const QString& name)
{
    for (const auto& def : table)
        if (def.name && name == QLatin1String(def.name))
            return &def;
    return nullptr;
}

// A relative name is resolved against base, an absolute one is kept. The file test follows
// symbolic links and turns down folders.
QString existingFile(const QDir& base, const QString& key, const QJsonValue& v)
{
    if (!v.isString() || v.toString().isEmpty())
        refuse(key, "must be a file name");
    const QString path = base.absoluteFilePath(v.toString());
    if (!QFileInfo(path).isFile())
        refuse(key, "no such file: " + path);
    return path;
}

// A value that is no boolean gives the fallback, just as a missing key does. Complaining about the
// type is left to planProject's loop, which meets the same key.
bool boolOr(const QJsonObject& o, const char* key, bool fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isBool() ? v.toBool() : fallback;
}

int codePageOf(const QJsonObject& root)
{
    if (!root.contains("CodePage"))
        return 1252;
    const QJsonValue v = root.value("CodePage");
    // A number is turned into text, 1252 into "1252", so that numbers and names share one lookup.
    const int codePage = v.isDouble() ? gf::CodePageFromName(QString::number(v.toDouble()))
                                      : gf::CodePageFromName(v.toString());
    if (codePage == 0)
        refuse("CodePage", "unknown code page; use " + SupportedCodePages);
    return codePage;
}

// Fills every text tag, with or without Texts in the manifest: an array of three strings sets the
// first three and DefaultTexts the other 48. An empty string counts as given and is kept. The
// defaults pass through the encoder too, so they also have to fit the chosen code page.
void planTexts(const QJsonValue& v, const Encoder& project, Plan& plan)
{
    // Only an absent key stands for no texts. A null in place of the array is refused, though a
    // null inside it is not.
    if (!v.isUndefined() && (!v.isArray() || v.toArray().size() > gf::records::TextCount))
        refuse("Texts", "must be an array of up to 51 strings (null for the default text)");
    const QJsonArray texts = v.toArray();
    for (int i = 0; i < gf::records::TextCount; ++i) {
        const QJsonValue text = i < texts.size() && !texts[i].isNull() ? texts[i] : QJsonValue(DefaultTexts[size_t(i)]);
        plan.projectFields[gf::records::FirstTextTag + i] = project.text(QStringLiteral("Texts[%1]").arg(i), text, 0);
    }
}

// Names are always recorded, paths only for embedded music. The two lists then run in step;
// otherwise musicPaths stays empty.
void planMusic(const QJsonValue& v, const QDir& base, bool embedded, const Encoder& project, Plan& plan)
{
    if (!v.isArray())
        refuse("MusicFiles", "must be an array of file names");
    const QJsonArray music = v.toArray();
    for (int i = 0; i < music.size(); ++i) {
        const QString key = QStringLiteral("MusicFiles[%1]").arg(i);
        plan.musicNames.push_back(project.text(key, music[i], 0));
        if (embedded)
            plan.musicPaths.push_back(existingFile(base, key, music[i]));
    }
}

// The settings dialog draws its picture as JPEG (or as a Windows bitmap), so any other
// picture is stored as a JPEG, under a name that says so.
void planDialogPicture(const QJsonObject& root, const QDir& base, const Encoder& project, Plan& plan)
{
    const QString path = existingFile(base, "DialogPicture", root.value("DialogPicture"));
    plan.dialogPicturePath = path;
    const PictureCheck check = checkPicture(path);
    if (!check.problem.isEmpty())
        refuse("DialogPicture", check.problem, path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        refuse("DialogPicture", file.errorString(), path);
    // A stored name given in the manifest wins over the name of the file. It is found here only
    // because planProject finishes its key loop before this call.
    QByteArray name = plan.projectFields.count(TagDialogPictureName)
                          ? plan.projectFields[TagDialogPictureName]
                          : project.text("DialogPicture", root.value("DialogPicture"), 0);
    if (check.imported) {
        plan.dialogPicture = encodeJpeg(importPhoto(path).image);
    } else if (check.type == 2) {
        plan.dialogPicture = file.readAll();
    } else {
        QImage picture;
        DecodePicture(file.readAll(), picture, check.type);
        plan.dialogPicture = encodeJpeg(picture);
    }
    // The name has to agree with the bytes: beach.png is stored as beach.jpg, while a name that
    // already means JPEG keeps its spelling.
    if (PictureTypeOf(name) != 2) {
        const QByteArray extension = StoredExtension(name);
        name = name.left(name.size() - extension.size()) + ".jpg";
    }
    plan.projectFields[TagDialogPictureName] = name;
    // Giving a picture switches the flag on, but a HasDialogPicture written in the manifest keeps
    // its value, even false.
    if (!root.contains("HasDialogPicture"))
        plan.projectFields[TagHasDialogPicture] = "1";
}

void planProject(const QJsonObject& root, const QDir& base, const Encoder& project, Plan& plan)
{
    const bool mediaEmbedded = boolOr(root, "MediaEmbedded", true);
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QString key = it.key();
        // These keys take more than one conversion: the code page is already in the encoder,
        // planShow plans the items, and the other two follow after the loop.
        if (key == "CodePage" || key == "Items" || key == "Texts" || key == "DialogPicture")
            continue;
        if (key == "MusicFiles")
            planMusic(it.value(), base, mediaEmbedded, project, plan);
        else if (const auto* def = findByName(gf::records::projectFields(), key))
            plan.projectFields[def->tag] = project.value(key, *def, it.value());
        else if (key == "Project" || key == "Position")
            refuse(key, "unknown key (this is info's report; glintforge-tool info --manifest prints a manifest)");
        else
            refuse(key, "unknown key");
    }
    planTexts(root.value("Texts"), project, plan);
    if (root.contains("DialogPicture"))
        planDialogPicture(root, base, project, plan);
    // Stored even when the manifest names no code page, so that the record states the one its
    // texts were encoded in.
    plan.projectFields[gf::records::CodePageTag] = QByteArray::number(project.codePage);
}

void planField(const QString& prefix, const QString& name, const QJsonValue& v, const Encoder& item, PlannedItem& planned)
{
    const QString key = prefix + '.' + name;
    // Both are filled in when the payloads are written, so a value from the manifest could
    // contradict them.
    if (name == "PayloadIndex" || name == "PayloadSize")
        refuse(key, "is written by pack itself", item.file);
    if (name == "CaptionFont" || name == "NotesFont") {
        if (!v.isObject())
            refuse(key, "must be an object with Name, Height, Color, Charset, Style", item.file);
        const QJsonObject font = v.toObject();
        for (auto f = font.begin(); f != font.end(); ++f) {
            // The parts of a font are fields of their own with dotted names: Height inside
            // CaptionFont is looked up as CaptionFont.Height. Parts left out get no entry.
            const auto* def = findByName(gf::records::itemFields(), name + '.' + f.key());
            if (!def)
                refuse(key + '.' + f.key(), "unknown key", item.file);
            planned.fields[def->tag] = item.value(key + '.' + f.key(), *def, f.value());
        }
    } else if (const auto* def = findByName(gf::records::itemFields(), name)) {
        planned.fields[def->tag] = item.value(key, *def, v);
    } else {
        refuse(key, "unknown key", item.file);
    }
}

// Tells a list with numbers from one of blanks: "3;" gives true, "" and ";;" give false. The last
// piece can be dropped because split returns at least one, and numberList has made sure that
// nothing follows the last ';'.
bool holdsNumber(const QByteArray& list)
{
    const QList<QByteArray> pieces = list.split(';');
    return std::any_of(pieces.begin(), pieces.end() - 1,
                       [](const QByteArray& piece) { return !gf::records::trimmed(piece).isEmpty(); });
}

// ItemKind and PictureType from the file when the manifest leaves them out; an embedded
// picture must be one the player can draw.
void planKind(const QString& prefix, const QString& path, const Encoder& item, PlannedItem& planned)
{
    // The file name must be set before this call. An embedded file is judged by its path; for one
    // that stays outside, the stored name is all there is.
    const QString name = path.isEmpty() ? QString::fromLatin1(planned.fields[TagFileName]) : path;
    if (!planned.fields.count(TagItemKind)) {
        const MediaKind media = mediaKindOf(name);
        if (media == MediaKind::Music)
            refuse(prefix + ".File", "is music; music files belong in MusicFiles", item.file);
        // What is not recognized as video or flash falls to picture; for an embedded file
        // checkPicture below then decides whether it is one.
        planned.fields[TagItemKind] = media == MediaKind::Video ? "2" : media == MediaKind::Flash ? "1" : "0";
    }
    planned.kind = planned.fields[TagItemKind].toInt();
    if (planned.kind != ikPicture) {
        if (!planned.fields.count(TagPictureType))
            planned.fields[TagPictureType] = QByteArray::number(PictureTypeOf(planned.fields[TagFileName]));
        return;
    }
    // 0 stands for no type given, so an explicit PictureType of 0 is worked out like a missing
    // one.
    const int given = planned.fields.count(TagPictureType) ? planned.fields[TagPictureType].toInt() : 0;
    int type = given ? given : PictureTypeOf(planned.fields[TagFileName]);
    if (!path.isEmpty()) {
        const PictureCheck check = checkPicture(path, given);
        if (!check.problem.isEmpty())
            refuse(prefix + ".File", check.type == 255 ? "cannot tell what kind of file this is; give ItemKind"
                                                       : check.problem, item.file);
        // The type checkPicture reports replaces the guess made from the name.
        type = check.type;
        planned.imported = check.imported;
        planned.stillBytes = check.jpegBytes;
    } else if (type == 255) {
        refuse(prefix + ".FileName", "cannot tell the picture type from the name; give PictureType", item.file);
    }
    planned.fields[TagPictureType] = QByteArray::number(type);
    // Imported photos are left out even when their type is 2, since their source is not a JPEG and
    // they are converted on the way in.
    planned.jpegPicture = !path.isEmpty() && type == 2 && !planned.imported;
}

// The steps build on each other: the item's keys fill the fields, the file then supplies a missing
// name, and planKind reads both to settle kind and type.
PlannedItem planItem(const QJsonValue& value, int index, const QDir& base, const Encoder& project, bool embedded)
{
    const QString prefix = QStringLiteral("Items[%1]").arg(index);
    if (!value.isObject())
        refuse(prefix, "must be an object");
    const QJsonObject o = value.toObject();
    Encoder item{project.codePage, true, o.value("File").toString(o.value("FileName").toString())};
    PlannedItem planned;
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (it.key() != "File")
            planField(prefix, it.key(), it.value(), item, planned);
    }
    // Without embedding, File only supplies a name and need not exist on disk.
    if (o.contains("File")) {
        if (embedded)
            planned.path = existingFile(base, prefix + ".File", o.value("File"));
        else if (!o.value("File").isString())
            refuse(prefix + ".File", "must be a file name");
    } else if (embedded) {
        refuse(prefix + ".File", "missing (the payload to embed)");
    }
    if (!planned.fields.count(TagFileName)) { // the file as the manifest names it
        if (!o.contains("File"))
            refuse(prefix + ".FileName", "missing (the item's file name)");
        planned.fields[TagFileName] = item.text(prefix + ".File", o.value("File"), 255);
    }
    planKind(prefix, planned.path, item, planned);
    // A missing EffectsOn counts as on, so an item with a blank EffectList must set it to false.
    // An absent EffectList passes.
    const bool effectsOn = !planned.fields.count(TagEffectsOn) || planned.fields[TagEffectsOn] == "1";
    if (effectsOn && planned.fields.count(TagEffectList) && !holdsNumber(planned.fields[TagEffectList]))
        refuse(prefix + ".EffectList", "holds no effect number (or set EffectsOn to false)", item.file);
    return planned;
}

// Items that only serve as background pictures are never shown; background choices name them
// by their place among those.
void checkShowList(const std::vector<PlannedItem>& items)
{
    // If two of five items are background only, choices 0 and 1 exist and "2;" is refused.
    int background = 0;
    for (const PlannedItem& item : items)
        background += item.fields.count(TagBackgroundOnly) && item.fields.at(TagBackgroundOnly) == "1";
    // An empty or absent Items ends here as well, as 0 equals 0.
    if (items.size() == size_t(background))
        refuse("Items", "the show has no item to show");
    for (size_t k = 0; k < items.size(); ++k) {
        const auto choices = items[k].fields.find(TagBackPictureChoices);
        if (choices == items[k].fields.end())
            continue;
        for (const QByteArray& piece : choices->second.split(';')) {
            const QByteArrayView n = gf::records::trimmed(piece);
            if (!n.isEmpty() && n.toInt() >= background)
                refuse(QStringLiteral("Items[%1].BackPictureChoices").arg(k),
                       QStringLiteral("background picture %1 does not exist (the show has %2)")
                           .arg(QString::fromLatin1(n)).arg(background),
                       QString::fromLatin1(items[k].fields.at(TagFileName)));
        }
    }
}

} // namespace

QJsonObject readJsonFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw gf::Error("cannot read manifest '" + path.toStdString() + "': " + file.errorString().toStdString());
    const QByteArray text = file.readAll();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        const QByteArray before = text.left(error.offset);
        const qsizetype line = before.count('\n') + 1;
        const qsizetype column = QString::fromUtf8(before.mid(before.lastIndexOf('\n') + 1)).size() + 1;
        throw gf::Error(QStringLiteral("manifest '%1': line %2, column %3: %4")
                            .arg(path).arg(line).arg(column).arg(error.errorString()).toStdString());
    }
    if (!doc.isObject())
        throw gf::Error("manifest '" + path.toStdString() + "': not a JSON object");
    return doc.object();
}

Plan planShow(const QJsonObject& root, const QDir& base)
{
    const Encoder project{codePageOf(root), false, QString()};
    Plan plan;
    planProject(root, base, project, plan);

    const QJsonValue items = root.value("Items");
    if (!items.isUndefined() && !items.isArray())
        refuse("Items", "must be an array of objects");
    const bool embedded = boolOr(root, "PicturesEmbedded", true);
    const QJsonArray list = items.toArray();
    for (int i = 0; i < list.size(); ++i)
        plan.items.push_back(planItem(list[i], i, base, project, embedded));
    // Runs once all items are planned, because a choice may name a background picture that comes
    // later in the list.
    checkShowList(plan.items);
    return plan;
}

} // namespace gf::tool
