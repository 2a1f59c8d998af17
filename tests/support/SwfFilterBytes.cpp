/*
 * Encodes filter settings as the little-endian records of a SWF filter list, one byte array for
 * each filter. Each record starts with a filter id byte; the shadow-like ones end in the tail
 * written by shadowBody, so their shared fields stay alike. A record carries no length, so a
 * reader finds the next filter only by parsing this one to its exact end, and the order and width
 * of the fields must not change.
 */
#include "support/SwfFilterBytes.h"

#include "readers/ByteWriter.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace gf::test::filters {
namespace {

void rgba(ByteWriter& w, QColor c) { w.u8s({c.red(), c.green(), c.blue(), c.alpha()}); }
// Signed 16.16 fixed point: 1.5 becomes 0x00018000. The cast through int32_t keeps the two's
// complement pattern, so -1 becomes 0xFFFF0000.
void fixed16(ByteWriter& w, double v) { w.u32le(std::uint32_t(std::int32_t(std::lround(v * 65536)))); }
void fixed8(ByteWriter& w, double v) { w.u16le(int(std::lround(v * 256))); }
void real(ByteWriter& w, float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    w.u32le(bits);
}

// Blur, angle, distance, strength and the flags byte of the shadow-like filters.
void shadowBody(ByteWriter& w, const Shadow& s, bool withAngle, bool bevel)
{
    fixed16(w, s.blurX);
    fixed16(w, s.blurY);
    if (withAngle) {
        fixed16(w, s.angleDegrees * std::numbers::pi / 180);
        fixed16(w, s.distance);
    }
    fixed8(w, s.strength);
    // Bit 0x20 is set when the object stays visible, the inverse of hideObject. A bevel gives 0x10
    // to onTop, leaving four bits for passes instead of five.
    const int flags = (s.inner ? 0x80 : 0) | (s.knockout ? 0x40 : 0) | (s.hideObject ? 0 : 0x20) |
                      (bevel ? (s.onTop ? 0x10 : 0) | (s.passes & 0x0F) : s.passes & 0x1F);
    w.u8(flags);
}

} // namespace

QByteArray blur(double blurX, double blurY, int passes)
{
    ByteWriter w;
    w.u8(1);
    fixed16(w, blurX);
    fixed16(w, blurY);
    // The count sits in the upper five bits: 3 passes give 0x18.
    w.u8(passes << 3);
    return w.data();
}

QByteArray dropShadow(const Shadow& shadow)
{
    ByteWriter w;
    w.u8(0);
    rgba(w, shadow.colour);
    shadowBody(w, shadow, true, false);
    return w.data();
}

QByteArray glow(const Shadow& glow)
{
    ByteWriter w;
    w.u8(2);
    rgba(w, glow.colour);
    shadowBody(w, glow, false, false);
    return w.data();
}

QByteArray bevel(QColor highlight, QColor shadow, const Shadow& shape)
{
    ByteWriter w;
    w.u8(3);
    rgba(w, highlight);
    rgba(w, shadow);
    shadowBody(w, shape, true, true);
    return w.data();
}

QByteArray gradient(bool bevel, const std::vector<std::pair<int, QColor>>& stops, const Shadow& shape)
{
    ByteWriter w;
    w.u8(bevel ? 7 : 4).u8(int(stops.size()));
    for (const auto& stop : stops)
        rgba(w, stop.second);
    // The ratios form a second array, matched to the colours by position only.
    for (const auto& stop : stops)
        w.u8(stop.first);
    // The gradient glow has an on-top bit as well, so it takes the bevel layout of the flags.
    shadowBody(w, shape, true, true);
    return w.data();
}

QByteArray colourMatrix(const std::vector<float>& matrix)
{
    ByteWriter w;
    w.u8(6);
    for (float v : matrix)
        real(w, v);
    return w.data();
}

QByteArray convolution(int columns, int rows, const std::vector<float>& kernel, float divisor, float bias, bool clamp,
                       bool preserveAlpha, QColor outside)
{
    ByteWriter w;
    w.u8(5).u8(columns).u8(rows);
    real(w, divisor);
    real(w, bias);
    for (float v : kernel)
        real(w, v);
    rgba(w, outside);
    w.u8((clamp ? 0x02 : 0) | (preserveAlpha ? 0x01 : 0));
    return w.data();
}

QByteArray filterList(const std::vector<QByteArray>& filters)
{
    QByteArray list(1, char(filters.size()));
    for (const QByteArray& filter : filters)
        list += filter;
    return list;
}

} // namespace gf::test::filters
