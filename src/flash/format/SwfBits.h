// Reading SWF's basic records from a bounds-checked byte cursor: bit fields (most significant
// bit first), RECT, MATRIX, CXFORM, colours and strings. Every read past the data throws
// "SWF: truncated data".
#pragma once

#include "platform/readers/ReaderSupport.h"
#include "flash/format/SwfMovie.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <cstdint>

namespace gf::swf {

inline constexpr const char* Fmt = "SWF";

[[noreturn]] inline void fail(const std::string& what) { readers::fail(Fmt, what); }

using Cursor = readers::ByteCursor;

// Bit fields over a cursor. Reading bytes through the cursor again requires align() first.
class BitReader {
public:
    explicit BitReader(Cursor& cursor) : cursor_(cursor) {}

    std::uint32_t ub(int bits);
    std::int32_t sb(int bits);
    double fb(int bits) { return sb(bits) / 65536.0; } // 16.16 fixed point
    bool flag() { return ub(1) != 0; }
    void align() { left_ = 0; }

private:
    Cursor& cursor_;
    std::uint8_t byte_ = 0;
    int left_ = 0;   // bits of byte_ not read yet
};

QRectF readRect(Cursor& cursor);
QTransform readMatrix(Cursor& cursor);
ColorTransform readColorTransform(Cursor& cursor, bool withAlpha);
QColor readRgb(Cursor& cursor);
QColor readRgba(Cursor& cursor);
// A zero-terminated string; UTF-8 from version 6 on, Latin-1 before.
QString readString(Cursor& cursor, int version);

inline std::int16_t readI16(Cursor& cursor) { return static_cast<std::int16_t>(cursor.u16le()); }

} // namespace gf::swf
