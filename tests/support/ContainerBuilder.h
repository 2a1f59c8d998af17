// Builds show containers byte by byte for tests, following the container layout directly
// (no use of the tool's writer): program image, item payloads, dialog picture, music files,
// item-record block, project record, position record, 10-byte trailer.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace gf::test {

// One record field: the tag byte, the value, the separator 0x80.
QByteArray field(int tag, QByteArrayView value);
QByteArray field(int tag, int value);
// A field of the project or the item record named as the product's record tables name it
// ("ProjectName", "ItemKind", ...); an unknown name fails the test.
QByteArray projectField(const char* name, QByteArrayView value);
QByteArray projectField(const char* name, int value);
QByteArray itemField(const char* name, QByteArrayView value);
QByteArray itemField(const char* name, int value);

struct ContainerParts {
    QByteArray program = "\x7F" "ELF fake program image";
    std::vector<QByteArray> payloads;  // item payloads, PayloadIndex order
    bool withDialogPicture = true;     // adds the two dialog offsets after the payloads
    QByteArray dialogPicture;
    std::vector<QByteArray> music;
    std::vector<QByteArray> itemRecords; // each record's text; 0x7F is added after each
    std::optional<QByteArray> itemBlock; // when set, the block as it stands instead of itemRecords
    QByteArray projectRecord;
};

// The whole file. Offsets are absolute, as the reader expects.
QByteArray buildContainer(const ContainerParts& parts);

// A trailer for a position record of length L: right-aligned in 10 bytes.
QByteArray trailer(int length);

// A show without items: the project record's fields by tag, and a dialog picture where given.
QByteArray projectOnlyShow(const std::map<int, QByteArray>& projectFields, const QByteArray& dialogPicture = {});

// Writes bytes to path (creating or replacing it); fails the test on an error.
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

} // namespace gf::test
