// Reading the container's tail: the 10-byte trailer gives L, the length of the position
// record just before it; that record's fields give the absolute offsets of every region.
#include "project/struPosition.h"

#include "platform/Errors.h"
#include "platform/store/ShowFile.h"
#include "project/ProjectInfo.h"
#include "project/RecordFields.h"

namespace {
constexpr std::int64_t TrailerBytes = 10;
}

bool TInfoPosition::Read(gf::ShowFile& file)
{
    const std::int64_t size = file.Size();
    if (size < 0)
        return true;

    // A file shorter than the trailer is read from its start, as far as it goes.
    QByteArray trailer;
    file.ReadAt(std::max<std::int64_t>(0, size - TrailerBytes), TrailerBytes, trailer);
    const int length = gf::records::toTrimmedInt(gf::records::untilZero(trailer));

    const std::int64_t positionStart = size - std::int64_t(length) - TrailerBytes;
    if (positionStart < INT32_MIN || positionStart > INT32_MAX)
        throw gf::ContainerError("The show container does not fit in the first 2 GiB of the file");
    PositionStart = static_cast<std::int32_t>(positionStart);

    // A length beyond the file (or negative) makes the read yield nothing: no field is read.
    if (length <= 0 || positionStart < 0)
        return true;
    if (length > MaxRecordBytes)
        throw gf::ContainerError("Position record too long (" + std::to_string(length) + " bytes)");
    QByteArray record;
    if (file.ReadAt(positionStart, length, record) <= 0)
        return true;
    Parse(gf::records::untilZero(record));
    return true;
}

void TInfoPosition::Parse(QByteArrayView text)
{
    gf::records::forEachField(text, [this](int tag, QByteArrayView value) {
        switch (tag) {
        case '1':
        case '2':
        case '3':
            PayloadOffsets.push_back(gf::records::toInt(value));
            break;
        case '4':
            MusicOffsets.push_back(gf::records::toInt(value));
            break;
        case '5':
            ItemsStart = gf::records::toInt(value);
            break;
        case '6':
            ProjectStart = gf::records::toInt(value);
            break;
        default:
            break;
        }
    });
}
