/*
 * Decodes a counted list of bitmap filters into Filter values. The id that opens each filter
 * selects which fields follow, and the shadow-like kinds share one reader for their common tail.
 * Nothing stores a filter's length, so every field has to be consumed in order, even for values
 * that are not used later. Lists whose size the movie chooses are charged to the budget before
 * they grow.
 */
#include "flash/format/SwfParse.h"

#include <cmath>
#include <cstring>

namespace gf::swf {
namespace {

// The cast to a signed type must come before the division: 0xFFFF8000 is -0.5, not almost 65536.
double fixed16(Cursor& cursor) { return std::int32_t(cursor.u32le()) / 65536.0; }
double fixed8(Cursor& cursor) { return std::int16_t(cursor.u16le()) / 256.0; }

float readFloat(Cursor& cursor)
{
    const std::uint32_t bits = cursor.u32le();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    // Infinities and NaN become 0 here, so kernels and colour matrices hold only finite numbers.
    return std::isfinite(value) ? value : 0.0f;
}

// The blur, angle, distance and strength every shadow-like filter carries, then its flags
// byte: inner, knockout, composite source, (bevels: on top,) passes.
void readShadowBody(Cursor& cursor, Filter& filter, bool withAngle, bool withOnTop)
{
    filter.blurX = fixed16(cursor);
    filter.blurY = fixed16(cursor);
    if (withAngle) {
        filter.angle = fixed16(cursor);
        filter.distance = fixed16(cursor);
    }
    filter.strength = fixed8(cursor);
    const int flags = cursor.u8();
    filter.inner = flags & 0x80;
    filter.knockout = flags & 0x40;
    // The stored bit says the source is drawn, so its meaning is turned round here.
    filter.hideObject = !(flags & 0x20);
    filter.onTop = withOnTop && (flags & 0x10);
    // Bevels and gradient filters give bit 0x10 to onTop and keep four bits for passes; the others
    // count with five, so 0x1F is 31 passes there and 15 here.
    filter.passes = withOnTop ? flags & 0x0F : flags & 0x1F;
}

Filter readFilter(Cursor& cursor, ReadContext& context)
{
    using Kind = Filter::Kind;
    const int id = cursor.u8();
    // Checked before the cast, so the switch below only meets kinds that exist.
    if (id > int(Kind::GradientBevel))
        fail("unknown filter " + std::to_string(id));
    Filter filter;
    filter.kind = Kind(id);
    switch (filter.kind) {
    case Kind::DropShadow:
        filter.colours = {readRgba(cursor)};
        readShadowBody(cursor, filter, true, false);
        break;
    case Kind::Blur:
        filter.blurX = fixed16(cursor);
        filter.blurY = fixed16(cursor);
        // The count sits in the top five bits: 0x18 is 3 passes.
        filter.passes = cursor.u8() >> 3;
        break;
    case Kind::Glow:
        filter.colours = {readRgba(cursor)};
        readShadowBody(cursor, filter, false, false);
        break;
    case Kind::Bevel: {
        // Stored highlight first, then shadow.
        const QColor highlight = readRgba(cursor);
        filter.colours = {highlight, readRgba(cursor)};
        readShadowBody(cursor, filter, true, true);
        break;
    }
    case Kind::GradientGlow: case Kind::GradientBevel: {
        const int count = cursor.u8();
        context.charge(count * std::int64_t(sizeof(QColor) + sizeof(int)));
        for (int i = 0; i < count; ++i)
            filter.colours.push_back(readRgba(cursor));
        // All colours are stored before all ratios, and entry i of one list belongs to entry i of
        // the other.
        for (int i = 0; i < count; ++i)
            filter.ratios.push_back(cursor.u8());
        readShadowBody(cursor, filter, true, true);
        break;
    }
    case Kind::Convolution: {
        filter.columns = cursor.u8();
        filter.rows = cursor.u8();
        filter.divisor = readFloat(cursor);
        filter.bias = readFloat(cursor);
        // Both sides are single bytes, so the kernel has at most 255 * 255 = 65025 values.
        context.charge(std::int64_t(filter.columns) * filter.rows * std::int64_t(sizeof(float)));
        for (int i = 0; i < filter.columns * filter.rows; ++i)
            filter.kernel.push_back(readFloat(cursor));
        filter.outside = readRgba(cursor);
        const int flags = cursor.u8();
        filter.clamp = flags & 0x02;
        filter.preserveAlpha = flags & 0x01;
        break;
    }
    case Kind::ColorMatrix:
        for (int i = 0; i < 20; ++i)
            filter.matrix.push_back(readFloat(cursor));
        break;
    }
    // Hostile sizes are bounded where they are drawn; NaN and infinities never get that far.
    for (double* value : {&filter.blurX, &filter.blurY, &filter.angle, &filter.distance, &filter.strength})
        if (!std::isfinite(*value))
            *value = 0;
    return filter;
}

} // namespace

std::vector<Filter> readFilterList(Cursor& cursor, ReadContext& context)
{
    const int count = cursor.u8();
    std::vector<Filter> filters;
    // The whole list is paid for up front from its one-byte count; gradient stops and kernels are
    // charged on top as each filter is read.
    context.charge(count * std::int64_t(sizeof(Filter)));
    for (int i = 0; i < count; ++i)
        filters.push_back(readFilter(cursor, context));
    return filters;
}

} // namespace gf::swf
