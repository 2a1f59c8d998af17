// glintforge-tool info SHOW [--codepage NAME]: the show's records as one JSON object, with the
// field names of the pack manifest, so that pack then info round-trips.
#include "project/ProjectInfo.h"
#include "project/RecordFields.h"
#include "tool/ToolCommand.h"
#include "tool/ShowText.h"

#include "platform/Errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace {

using gf::records::FieldDef;

template <class Record>
void putFields(QJsonObject& out, const std::vector<FieldDef<Record>>& table, Record& record, const QString& codePage)
{
    for (const auto& def : table) {
        if (!def.name || !def.ref)
            continue;
        const QString name = QString::fromLatin1(def.name);
        const QStringList path = name.split(QLatin1Char('.'));
        QJsonValue value;
        const auto ref = def.ref(record);
        if (auto p = std::get_if<int*>(&ref))
            value = **p;
        else if (auto p = std::get_if<bool*>(&ref))
            value = **p;
        else if (auto p = std::get_if<TColor*>(&ref))
            value = static_cast<qint64>(**p);
        else if (auto p = std::get_if<QByteArray*>(&ref))
            value = gf::tool::decodeText(**p, codePage);
        else if (auto p = std::get_if<std::vector<QByteArray>*>(&ref)) {
            QJsonArray list;
            for (const QByteArray& text : **p)
                list.append(gf::tool::decodeText(text, codePage));
            value = list;
        }
        if (path.size() == 2) { // a font's property: gathered into the font's object
            QJsonObject font = out.value(path[0]).toObject();
            font.insert(path[1], value);
            out.insert(path[0], font);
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

int runInfo(const QStringList& arguments)
{
    QStringList args = arguments;
    QString codePage = gf::tool::DefaultCodePage;
    const qsizetype cp = args.indexOf(QStringLiteral("--codepage"));
    if (cp >= 0) {
        if (cp + 1 >= args.size())
            throw gf::Error("--codepage needs a name");
        codePage = args[cp + 1];
        args.remove(cp, 2);
    }
    if (args.size() != 1 || args[0].startsWith(QLatin1String("--")))
        throw gf::Error("usage: glintforge-tool info SHOW [--codepage NAME]");
    gf::tool::checkCodePage(codePage);

    TProjectInfo project(args[0]);
    if (!project.IsOpen())
        throw gf::Error("cannot open '" + args[0].toStdString() + "'");
    project.ReadProjectRecord();
    project.ReadItemRecords();

    QJsonObject position{
        {"PayloadOffsets", intList(project.Position->PayloadOffsets)},
        {"MusicOffsets", intList(project.Position->MusicOffsets)},
        {"ItemsStart", static_cast<qint64>(project.Position->ItemsStart)},
        {"ProjectStart", static_cast<qint64>(project.Position->ProjectStart)},
        {"PositionStart", static_cast<qint64>(project.Position->PositionStart)},
    };
    QJsonObject fields;
    putFields(fields, gf::records::projectFields(), project, codePage);
    QJsonArray texts;
    for (const QByteArray& text : project.Texts)
        texts.append(gf::tool::decodeText(text, codePage));
    fields.insert("Texts", texts);

    QJsonArray items;
    for (const auto& item : project.Items) {
        QJsonObject o;
        putFields(o, gf::records::itemFields(), *item, codePage);
        items.append(o);
    }
    const QJsonObject show{{"Position", position}, {"Project", fields}, {"Items", items}};
    const QByteArray json = QJsonDocument(show).toJson(QJsonDocument::Indented);
    std::fwrite(json.constData(), 1, static_cast<size_t>(json.size()), stdout);
    return 0;
}

} // namespace

GLINTFORGE_TOOL_COMMAND(info, "info", "info SHOW [--codepage NAME]        the show's records as JSON", runInfo);
