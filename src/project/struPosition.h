// TInfoPosition: the absolute offsets of the show container's regions, read from the
// 10-byte trailer and the position record at the tail of the program file.
#pragma once

#include <QByteArrayView>
#include <cstdint>
#include <vector>

namespace gf { class ShowFile; }

class TInfoPosition {
public:
    // Reads the trailer and the position record through file and parses it. False when no
    // position record was read: the size cannot be queried, the trailer's length is not
    // positive or reaches before the file's start, or the record cannot be read; the offsets
    // then stay 0 (PositionStart is still S - L - 10). Throws gf::ConvertError for a trailer
    // or field that is not a number, gf::ContainerError for a record longer than
    // MaxRecordBytes or a tail beyond the first 2 GiB.
    bool Read(const gf::ShowFile& file);
    // Applies the fields of a position-record text.
    void Parse(QByteArrayView text);

    // True when file ends in a trailer whose position record (1 to MaxRecordBytes bytes)
    // lies inside the file, that is, when the file carries a show. Never throws: a trailer
    // that is not a number answers false.
    static bool HasPositionRecord(const gf::ShowFile& file);

    std::vector<std::int32_t> PayloadOffsets; // tags '1', '2', '3' in order; last two: dialog picture
    std::vector<std::int32_t> MusicOffsets;   // tag '4'
    std::int32_t ItemsStart = 0;              // tag '5'
    std::int32_t ProjectStart = 0;            // tag '6'
    std::int32_t PositionStart = 0;           // S - L - 10
};
