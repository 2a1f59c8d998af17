// TInfoPosition: the absolute offsets of the show container's regions, read from the
// 10-byte trailer and the position record at the tail of the program file.
#pragma once

#include <QByteArrayView>
#include <cstdint>
#include <vector>

namespace gf { class ShowFile; }

class TInfoPosition {
public:
    // Reads the trailer and the position record through file and parses it.
    // Throws gf::ConvertError for a trailer or field that is not a number.
    bool Read(gf::ShowFile& file);
    // Applies the fields of a position-record text.
    void Parse(QByteArrayView text);

    std::vector<std::int32_t> PayloadOffsets; // tags '1', '2', '3' in order; last two: dialog picture
    std::vector<std::int32_t> MusicOffsets;   // tag '4'
    std::int32_t ItemsStart = 0;              // tag '5'
    std::int32_t ProjectStart = 0;            // tag '6'
    std::int32_t PositionStart = 0;           // S - L - 10
};
