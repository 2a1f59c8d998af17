/*
 * Assembles a show container in memory as one growing byte array. buildContainer notes the array's
 * size just before it appends a part, and these offsets become fields of the position record,
 * which follows the parts and is itself followed by its length. Fields share one encoding through
 * field(); the named variants first look the tag up in the record tables. writeFile and readFile
 * carry the bytes to and from disk.
 */
#include "support/ContainerBuilder.h"

#include "project/PictureInfo.h"
#include "project/ProjectInfo.h"
#include "project/RecordFields.h"

#include <QFile>
#include <cstring>
#include <gtest/gtest.h>

namespace gf::test {

namespace {

// An unknown name marks the test as failed but does not stop it: the caller still builds a field,
// with tag 0. Table entries without a name are skipped.
template <class Record>
int tagNamed(const std::vector<records::FieldDef<Record>>& table, const char* name)
{
    for (const records::FieldDef<Record>& def : table)
        if (def.name && std::strcmp(def.name, name) == 0)
            return def.tag;
    ADD_FAILURE() << "no record field is named " << name;
    return 0;
}

} // namespace

QByteArray projectField(const char* name, QByteArrayView value) { return field(tagNamed(records::projectFields(), name), value); }
QByteArray projectField(const char* name, int value) { return field(tagNamed(records::projectFields(), name), value); }
QByteArray itemField(const char* name, QByteArrayView value) { return field(tagNamed(records::itemFields(), name), value); }
QByteArray itemField(const char* name, int value) { return field(tagNamed(records::itemFields(), name), value); }

// field('1', 25) gives four bytes: '1', '2', '5' and 0x80. The value is appended as it stands,
// without escaping.
QByteArray field(int tag, QByteArrayView value)
{
    QByteArray f;
    f += static_cast<char>(tag);
    f += value;
    f += '\x80';
    return f;
}

QByteArray field(int tag, int value) { return field(tag, QByteArray::number(value)); }

// A length of 37 becomes eight spaces followed by 37.
QByteArray trailer(int length) { return QByteArray::number(length).rightJustified(10, ' '); }

QByteArray buildContainer(const ContainerParts& parts)
{
    QByteArray file = parts.program;
    QByteArray position;
    // The offset must be taken before the append. After a 23-byte program, a first payload of 10
    // bytes starts at 23 and the second at 33.
    for (const QByteArray& payload : parts.payloads) {
        position += field('1', static_cast<int>(file.size()));
        file += payload;
    }
    // Field 2 is where the picture starts and field 3 where it ends, so an empty picture gives two
    // equal offsets.
    if (parts.withDialogPicture) {
        position += field('2', static_cast<int>(file.size()));
        file += parts.dialogPicture;
        position += field('3', static_cast<int>(file.size()));
    }
    for (const QByteArray& music : parts.music) {
        position += field('4', static_cast<int>(file.size()));
        file += music;
    }
    position += field('5', static_cast<int>(file.size()));
    if (parts.itemBlock) {
        file += *parts.itemBlock;
    } else {
        for (const QByteArray& record : parts.itemRecords) {
            file += record;
            file += '\x7F';
        }
    }
    position += field('6', static_cast<int>(file.size()));
    file += parts.projectRecord;
    // The position record holds no offset of itself; the trailer's length lets it be found by
    // counting back from the end of the file.
    file += position;
    file += trailer(static_cast<int>(position.size()));
    return file;
}

QByteArray projectOnlyShow(const std::map<int, QByteArray>& projectFields, const QByteArray& dialogPicture)
{
    ContainerParts parts;
    parts.program = "stand-in program image\n";
    parts.withDialogPicture = !dialogPicture.isEmpty();
    parts.dialogPicture = dialogPicture;
    for (const auto& [tag, value] : projectFields)
        parts.projectRecord += field(tag, value);
    return buildContainer(parts);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // A failed ASSERT leaves only this function, so the caller runs on with the test marked as
    // failed.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

} // namespace gf::test
