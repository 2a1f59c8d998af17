/*
 * Turns bit-packed and byte-wise records into geometry, colours and text, and holds the colour
 * arithmetic and lookups of the movie model. Each bit-packed record puts its own BitReader on the
 * shared cursor, so unread bits of its last byte are dropped and the next record starts on a byte
 * boundary. Field widths come from the stream too, ahead of the fields they size.
 */
#include "flash/format/SwfBits.h"

#include <algorithm>

namespace gf::swf {

// Takes at most eight bits per turn, high bits first. With 3 bits left in the byte and 5 wanted,
// the first turn takes those 3 and the second loads a byte and takes its top 2. Asking for zero
// bits consumes nothing and gives 0.
std::uint32_t BitReader::ub(int bits)
{
    std::uint32_t value = 0;
    while (bits > 0) {
        if (left_ == 0) {
            byte_ = cursor_.u8();
            left_ = 8;
        }
        const int take = std::min(bits, left_);
        const std::uint32_t part = (byte_ >> (left_ - take)) & ((1u << take) - 1);
        value = (value << take) | part;
        left_ -= take;
        bits -= take;
    }
    return value;
}

std::int32_t BitReader::sb(int bits)
{
    if (bits == 0)
        return 0;
    const std::uint32_t raw = ub(bits);
    // Sign extension: the 5 bits 11110 read as 30, their top bit is set, so the higher bits are
    // filled and the result is -2. At 32 bits there is nothing to fill, and a shift by 32 would be
    // undefined.
    if (bits < 32 && (raw & (1u << (bits - 1))))
        return static_cast<std::int32_t>(raw | ~((1u << bits) - 1));
    return static_cast<std::int32_t>(raw);
}

QRectF readRect(Cursor& cursor)
{
    BitReader bits(cursor);
    const int n = static_cast<int>(bits.ub(5));
    const double xMin = bits.sb(n), xMax = bits.sb(n), yMin = bits.sb(n), yMax = bits.sb(n);
    return QRectF(QPointF(xMin, yMin), QPointF(xMax, yMax));
}

QTransform readMatrix(Cursor& cursor)
{
    BitReader bits(cursor);
    double scaleX = 1, scaleY = 1, skew0 = 0, skew1 = 0;
    if (bits.flag()) {
        const int n = static_cast<int>(bits.ub(5));
        scaleX = bits.fb(n);
        scaleY = bits.fb(n);
    }
    if (bits.flag()) {
        const int n = static_cast<int>(bits.ub(5));
        skew0 = bits.fb(n);
        skew1 = bits.fb(n);
    }
    const int n = static_cast<int>(bits.ub(5));
    const double dx = bits.sb(n), dy = bits.sb(n);
    // x' = scaleX x + skew1 y + dx, y' = skew0 x + scaleY y + dy
    return QTransform(scaleX, skew0, skew1, scaleY, dx, dy);
}

ColorTransform readColorTransform(Cursor& cursor, bool withAlpha)
{
    BitReader bits(cursor);
    ColorTransform cx;
    const bool hasAdd = bits.flag();
    const bool hasMult = bits.flag();
    const int n = static_cast<int>(bits.ub(4));
    const int channels = withAlpha ? 4 : 3;
    // Multipliers are stored before addends, although the addend flag comes first. A stored 256
    // means 1.0, so 128 halves a channel.
    if (hasMult)
        for (int i = 0; i < channels; ++i)
            cx.mult[i] = bits.sb(n) / 256.0;
    if (hasAdd)
        for (int i = 0; i < channels; ++i)
            cx.add[i] = bits.sb(n);
    return cx;
}

QColor readRgb(Cursor& cursor)
{
    const int r = cursor.u8(), g = cursor.u8(), b = cursor.u8();
    return QColor(r, g, b);
}

QColor readRgba(Cursor& cursor)
{
    const int r = cursor.u8(), g = cursor.u8(), b = cursor.u8(), a = cursor.u8();
    return QColor(r, g, b, a);
}

QString readString(Cursor& cursor, int version)
{
    const std::size_t start = cursor.pos();
    std::size_t length = 0;
    // Measures up to the terminator first, then goes back to take the text in one piece and step
    // over the zero.
    while (cursor.u8() != 0)
        ++length;
    cursor.seek(start);
    const QByteArrayView bytes = cursor.bytes(length);
    cursor.skip(1);
    return version >= 6 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

// ---------------------------------------------------------------------------------------

namespace {

int channel(double value) { return std::clamp(static_cast<int>(value), 0, 255); }

} // namespace

QColor ColorTransform::apply(const QColor& c) const
{
    if (isIdentity())
        return c;
    return QColor(channel(c.red() * mult[0] + add[0]), channel(c.green() * mult[1] + add[1]),
                  channel(c.blue() * mult[2] + add[2]), channel(c.alpha() * mult[3] + add[3]));
}

ColorTransform ColorTransform::then(const ColorTransform& outer) const
{
    ColorTransform result;
    for (int i = 0; i < 4; ++i) {
        result.mult[i] = mult[i] * outer.mult[i];
        // This transform's addend passes through the outer multiplier: half plus 10, then double
        // plus 5, gives multiplier 1 and addend 25. Nothing is clamped between the two steps.
        result.add[i] = add[i] * outer.mult[i] + outer.add[i];
    }
    return result;
}

const Frame* Timeline::frame(int index) const
{
    if (index < 0 || index >= static_cast<int>(frames.size()))
        return nullptr;
    return &frames[static_cast<std::size_t>(index)];
}

int Timeline::labelFrame(const QString& label) const
{
    // An exact match anywhere wins over one that differs only in case.
    for (const auto& [name, index] : labels)
        if (name == label)
            return index;
    for (const auto& [name, index] : labels)
        if (name.compare(label, Qt::CaseInsensitive) == 0)
            return index;
    return -1;
}

const Character* Movie::character(std::uint16_t id) const
{
    const auto it = characters.find(id);
    return it == characters.end() ? nullptr : &it->second;
}

} // namespace gf::swf
