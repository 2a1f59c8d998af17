// Reading the container's tail: the 10-byte trailer gives L, the length of the position
// record just before it; that record's fields give the absolute offsets of every region.
#include "project/struPosition.h"

#include "platform/Errors.h"
#include "platform/store/ShowFile.h"
#include "project/ProjectInfo.h"
#include "project/RecordFields.h"

#include <algorithm>

namespace {

constexpr std::int64_t TrailerBytes = 10;

// L as the trailer at the end of a file of size bytes gives it: the digits up to the first
// zero byte, blanks and control characters around them stripped. A file shorter than the
// trailer is read from its start, as far as it goes. Throws gf::ConvertError.
int trailerLength(const gf::ShowFile& file, std::int64_t size)
{
    QByteArray trailer;
    file.ReadAt(std::max<std::int64_t>(0, size - TrailerBytes), TrailerBytes, trailer);
    return gf::records::toTrimmedInt(gf::records::untilZero(trailer));
}

// Where the position record starts: S - L - 10, negative when L reaches before the file.
std::int64_t positionStart(std::int64_t size, int length) { return size - length - TrailerBytes; }

} // namespace

bool TInfoPosition::HasPositionRecord(const gf::ShowFile& file)
{
    const std::int64_t size = file.Size();
    if (size < TrailerBytes)
        return false;
    try {
        const int length = trailerLength(file, size);
        return length > 0 && length <= MaxRecordBytes && positionStart(size, length) >= 0;
    } catch (const gf::ConvertError&) {
        return false;
    }
}

bool TInfoPosition::Read(const gf::ShowFile& file)
{
    const std::int64_t size = file.Size();
    if (size < 0)
        return false;
    const int length = trailerLength(file, size);
    const std::int64_t start = positionStart(size, length);
    if (start < INT32_MIN || start > INT32_MAX)
        throw gf::ContainerError("The show container does not fit in the first 2 GiB of the file");
    PositionStart = static_cast<std::int32_t>(start);

    // A length beyond the file (or not positive) makes the read yield nothing: no field is read.
    if (length <= 0 || start < 0)
        return false;
    if (length > MaxRecordBytes)
        throw gf::ContainerError("Position record too long (" + std::to_string(length) + " bytes)");
    QByteArray record;
    if (file.ReadAt(start, length, record) <= 0)
        return false;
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
