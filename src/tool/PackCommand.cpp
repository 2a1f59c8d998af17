// glintforge-tool pack MANIFEST.json -o OUT [--bare] [--player PROGRAM]: writes a show
// container from a JSON manifest. The manifest is checked whole before anything is written:
// every key must be known, every file present, every value of its field's type and range,
// every text within its field's length and free of the record's separator bytes.
// Layout written: [player program] item payloads, dialog picture, music files, item-record
// block, project record, position record, 10-byte trailer.
#include "platform/Errors.h"
#include "project/ProjectInfo.h"
#include "project/RecordFields.h"
#include "tool/ShowText.h"
#include "tool/ToolCommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cmath>
#include <map>

namespace {

using gf::records::FieldDef;
using gf::records::FieldKind;

[[noreturn]] void refuse(const QString& key, const QString& why)
{
    throw gf::Error(("manifest: '" + key + "': " + why).toStdString());
}

struct Encoder {
    QString codePage;
    bool itemRecord = false; // 0x7F separates item records, so no item text may hold it

    QByteArray text(const QString& key, const QJsonValue& v, int maxLength) const
    {
        if (!v.isString())
            refuse(key, "must be a string");
        QByteArray bytes;
        if (!gf::tool::encodeText(v.toString(), codePage, bytes))
            refuse(key, "has a character that code page " + codePage + " cannot hold");
        for (char c : bytes) {
            if (c == '\0' || c == gf::records::FieldSeparator || (itemRecord && c == gf::records::RecordSeparator))
                refuse(key, "holds a byte the record cannot store (0x00, 0x7F or 0x80; in windows-1252 0x80 is the euro sign)");
        }
        if (maxLength > 0 && bytes.size() > maxLength)
            refuse(key, QStringLiteral("is longer than %1 bytes").arg(maxLength));
        return bytes;
    }

    static qint64 integer(const QString& key, const QJsonValue& v, qint64 min, qint64 max)
    {
        if (!v.isDouble())
            refuse(key, "must be a number");
        const double d = v.toDouble();
        if (d != std::floor(d) || d < double(min) || d > double(max))
            refuse(key, QStringLiteral("must be a whole number from %1 to %2").arg(min).arg(max));
        return static_cast<qint64>(d);
    }

    static TColor color(const QString& key, const QJsonValue& v)
    {
        if (v.isString()) { // "#RRGGBB"
            const QString s = v.toString();
            bool ok = false;
            const uint rgb = s.mid(1).toUInt(&ok, 16);
            if (s.size() != 7 || !s.startsWith(QLatin1Char('#')) || !ok)
                refuse(key, "must be a number (0x00BBGGRR) or \"#RRGGBB\"");
            return RGBColor(int(rgb >> 16), int(rgb >> 8), int(rgb));
        }
        return static_cast<TColor>(integer(key, v, 0, 0xFFFFFFFFLL));
    }

    template <class Record>
    QByteArray value(const QString& key, const FieldDef<Record>& def, const QJsonValue& v) const
    {
        switch (def.kind) {
        case FieldKind::Bool:
            if (!v.isBool())
                refuse(key, "must be true or false");
            return v.toBool() ? "1" : "0";
        case FieldKind::Int:
            return QByteArray::number(integer(key, v, def.minValue, def.maxValue));
        case FieldKind::Color:
            return QByteArray::number(static_cast<std::int32_t>(color(key, v)));
        case FieldKind::Style:
            return gf::records::styleToText(static_cast<int>(integer(key, v, 0, 15)));
        case FieldKind::Text:
        case FieldKind::TextList:
            return text(key, v, def.maxLength);
        }
        return {};
    }
};

template <class Record>
const FieldDef<Record>* findByName(const std::vector<FieldDef<Record>>& table, const QString& name)
{
    for (const auto& def : table)
        if (def.name && name == QLatin1String(def.name))
            return &def;
    return nullptr;
}

QByteArray field(int tag, QByteArrayView value)
{
    QByteArray f;
    f += static_cast<char>(tag);
    f += value;
    f += gf::records::FieldSeparator;
    return f;
}

struct PlannedItem {
    QString path;       // payload to embed, empty when the picture stays external
    std::map<int, QByteArray> fields; // tag -> value, written in tag order
};

struct Plan {
    std::vector<PlannedItem> items;
    QString dialogPicture;
    std::vector<QString> musicPaths; // embedded music
    std::map<int, QByteArray> projectFields;
    std::vector<QByteArray> musicNames;
    std::map<int, QByteArray> texts;
};

QString existingFile(const QDir& base, const QString& key, const QJsonValue& v)
{
    if (!v.isString() || v.toString().isEmpty())
        refuse(key, "must be a file name");
    const QString path = base.absoluteFilePath(v.toString());
    if (!QFileInfo(path).isFile())
        refuse(key, "no such file: " + path);
    return path;
}

bool boolOr(const QJsonObject& o, const char* key, bool fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isBool() ? v.toBool() : fallback;
}

Plan readManifest(const QString& manifestPath)
{
    QFile file(manifestPath);
    if (!file.open(QIODevice::ReadOnly))
        throw gf::Error("cannot read manifest '" + manifestPath.toStdString() + "'");
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        throw gf::Error(("manifest: " + error.errorString() + QStringLiteral(" at offset %1").arg(error.offset)).toStdString());
    if (!doc.isObject())
        throw gf::Error("manifest: not a JSON object");
    const QJsonObject root = doc.object();
    const QDir base = QFileInfo(manifestPath).absoluteDir();

    Encoder project{gf::tool::DefaultCodePage, false};
    if (root.contains("CodePage")) {
        if (!root.value("CodePage").isString())
            refuse("CodePage", "must be a string");
        project.codePage = root.value("CodePage").toString();
        try {
            gf::tool::checkCodePage(project.codePage);
        } catch (const gf::Error& e) {
            refuse("CodePage", QString::fromUtf8(e.what()));
        }
    }
    Encoder item{project.codePage, true};
    const bool picturesEmbedded = boolOr(root, "PicturesEmbedded", true);
    const bool mediaEmbedded = boolOr(root, "MediaEmbedded", true);

    Plan plan;
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QString key = it.key();
        const QJsonValue v = it.value();
        if (key == "CodePage" || key == "Items") {
            continue;
        } else if (key == "Texts") {
            if (!v.isArray() || v.toArray().size() > gf::records::TextCount)
                refuse(key, "must be an array of up to 51 strings");
            const QJsonArray texts = v.toArray();
            for (int i = 0; i < texts.size(); ++i)
                plan.texts[gf::records::FirstTextTag + i] = project.text(QStringLiteral("Texts[%1]").arg(i), texts[i], 0);
        } else if (key == "MusicFiles") {
            if (!v.isArray())
                refuse(key, "must be an array of file names");
            const QJsonArray music = v.toArray();
            for (int i = 0; i < music.size(); ++i) {
                const QString k = QStringLiteral("MusicFiles[%1]").arg(i);
                plan.musicNames.push_back(project.text(k, music[i], 0));
                if (mediaEmbedded)
                    plan.musicPaths.push_back(existingFile(base, k, music[i]));
            }
        } else if (key == "DialogPicture") {
            plan.dialogPicture = existingFile(base, key, v);
        } else if (const auto* def = findByName(gf::records::projectFields(), key)) {
            plan.projectFields[def->tag] = project.value(key, *def, v);
        } else {
            refuse(key, "unknown key");
        }
    }
    if (!plan.dialogPicture.isEmpty() && !root.contains("DialogPictureName"))
        plan.projectFields[31] = project.text("DialogPicture", root.value("DialogPicture"), 0);

    const QJsonValue items = root.value("Items");
    if (!items.isUndefined() && !items.isArray())
        refuse("Items", "must be an array of objects");
    const QJsonArray itemList = items.toArray();
    for (int i = 0; i < itemList.size(); ++i) {
        const QString prefix = QStringLiteral("Items[%1]").arg(i);
        if (!itemList[i].isObject())
            refuse(prefix, "must be an object");
        const QJsonObject o = itemList[i].toObject();
        PlannedItem planned;
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QString key = prefix + '.' + it.key();
            const QJsonValue v = it.value();
            if (it.key() == "File") {
                if (picturesEmbedded)
                    planned.path = existingFile(base, key, v);
                else if (!v.isString())
                    refuse(key, "must be a file name");
            } else if (it.key() == "PayloadIndex" || it.key() == "PayloadSize") {
                refuse(key, "is written by pack itself");
            } else if (it.key() == "CaptionFont" || it.key() == "NotesFont") {
                if (!v.isObject())
                    refuse(key, "must be an object with Name, Height, Color, Charset, Style");
                const QJsonObject font = v.toObject();
                for (auto f = font.begin(); f != font.end(); ++f) {
                    const auto* def = findByName(gf::records::itemFields(), it.key() + '.' + f.key());
                    if (!def)
                        refuse(key + '.' + f.key(), "unknown key");
                    planned.fields[def->tag] = item.value(key + '.' + f.key(), *def, f.value());
                }
            } else if (const auto* def = findByName(gf::records::itemFields(), it.key())) {
                planned.fields[def->tag] = item.value(key, *def, v);
            } else {
                refuse(key, "unknown key");
            }
        }
        if (picturesEmbedded && !o.contains("File"))
            refuse(prefix + ".File", "missing (the payload to embed)");
        if (!planned.fields.count(2)) { // FileName: the file as the manifest names it
            if (!o.contains("File"))
                refuse(prefix + ".FileName", "missing (the item's file name)");
            planned.fields[2] = item.text(prefix + ".File", o.value("File"), 255);
        }
        if (!planned.fields.count(45))
            planned.fields[45] = QByteArray::number(PictureTypeOf(planned.fields[2]));
        plan.items.push_back(std::move(planned));
    }
    return plan;
}

class Writer {
public:
    explicit Writer(QSaveFile& out) : out_(out) {}

    std::int32_t offset() const
    {
        if (size_ > INT32_MAX)
            throw gf::Error("the show is larger than 2 GiB; its offsets cannot be stored");
        return static_cast<std::int32_t>(size_);
    }
    void write(QByteArrayView bytes)
    {
        if (out_.write(bytes.data(), bytes.size()) != bytes.size())
            throw gf::Error("cannot write '" + out_.fileName().toStdString() + "': " + out_.errorString().toStdString());
        size_ += bytes.size();
    }
    qint64 copy(const QString& path)
    {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            throw gf::Error("cannot read '" + path.toStdString() + "'");
        qint64 copied = 0;
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(1 << 20);
            if (chunk.isEmpty())
                throw gf::Error("cannot read '" + path.toStdString() + "'");
            write(chunk);
            copied += chunk.size();
        }
        offset(); // the payload must end inside the addressable range
        return copied;
    }

private:
    QSaveFile& out_;
    qint64 size_ = 0;
};

QByteArray record(const std::map<int, QByteArray>& fields)
{
    QByteArray text;
    for (const auto& [tag, value] : fields)
        text += field(tag, value);
    return text;
}

int runPack(const QStringList& arguments)
{
    QString manifest, output, player;
    bool bare = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if ((a == "-o" || a == "--player") && i + 1 < arguments.size())
            (a == "-o" ? output : player) = arguments[++i];
        else if (a == "--bare")
            bare = true;
        else if (!a.startsWith(QLatin1Char('-')) && manifest.isEmpty())
            manifest = a;
        else
            throw gf::Error("usage: glintforge-tool pack MANIFEST.json -o OUT [--bare] [--player PROGRAM]");
    }
    if (manifest.isEmpty() || output.isEmpty())
        throw gf::Error("usage: glintforge-tool pack MANIFEST.json -o OUT [--bare] [--player PROGRAM]");
    if (bare && !player.isEmpty())
        throw gf::Error("--bare and --player exclude each other");
    if (!bare && player.isEmpty())
        player = QCoreApplication::applicationDirPath() + QStringLiteral("/glintforge");
    if (!bare && !QFileInfo(player).isFile())
        throw gf::Error("player program '" + player.toStdString() + "' not found (give --player or --bare)");

    Plan plan = readManifest(manifest);
    QByteArray projectRecord = record(plan.projectFields);
    for (const QByteArray& name : plan.musicNames)
        projectRecord += field(1, name);
    projectRecord += record(plan.texts);
    if (projectRecord.size() > MaxRecordBytes)
        throw gf::Error(QStringLiteral("manifest: the project record would be %1 bytes; at most %2 fit")
                            .arg(projectRecord.size()).arg(MaxRecordBytes).toStdString());

    QSaveFile out(output);
    if (!out.open(QIODevice::WriteOnly))
        throw gf::Error("cannot write '" + output.toStdString() + "': " + out.errorString().toStdString());
    Writer w(out);
    if (!bare)
        w.copy(player);

    QByteArray position;
    for (size_t k = 0; k < plan.items.size(); ++k) {
        PlannedItem& item = plan.items[k];
        position += field('1', QByteArray::number(w.offset()));
        const qint64 size = item.path.isEmpty() ? 0 : w.copy(item.path);
        item.fields[1] = QByteArray::number(static_cast<qint64>(k));
        item.fields[3] = QByteArray::number(size);
    }
    // The dialog picture's two offsets always close the payload list (equal when there is none).
    position += field('2', QByteArray::number(w.offset()));
    if (!plan.dialogPicture.isEmpty())
        w.copy(plan.dialogPicture);
    position += field('3', QByteArray::number(w.offset()));
    for (const QString& music : plan.musicPaths) {
        position += field('4', QByteArray::number(w.offset()));
        w.copy(music);
    }
    position += field('5', QByteArray::number(w.offset()));
    for (const PlannedItem& item : plan.items) {
        const QByteArray text = record(item.fields);
        if (text.size() > MaxRecordBytes)
            throw gf::Error("manifest: an item record would exceed 102400 bytes");
        w.write(text);
        w.write("\x7F");
    }
    position += field('6', QByteArray::number(w.offset()));
    w.write(projectRecord);
    w.offset();
    w.write(position);
    w.write(QByteArray::number(position.size()).rightJustified(10, ' '));
    w.offset();
    if (!out.commit())
        throw gf::Error("cannot write '" + output.toStdString() + "': " + out.errorString().toStdString());
    if (!bare)
        QFile::setPermissions(output, QFile::permissions(player) | QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    return 0;
}

} // namespace

GLINTFORGE_TOOL_COMMAND(pack, "pack", "pack MANIFEST.json -o OUT [--bare] [--player PROGRAM]   build a show", runPack);
