// Fonts (their glyph outlines only) and static texts: runs of glyphs with a font, a height,
// a colour and an origin, advanced glyph by glyph as the text record says.
#include "flash/format/SwfParse.h"

#include <map>

namespace gf::swf {
namespace {

// Glyph shapes from an offset table that starts at tableStart; offsets count from there.
// Offsets that point at the same outline share it (a path is shared until changed), so a
// table of many offsets to one large glyph costs one glyph.
std::vector<QPainterPath> readGlyphs(Cursor& cursor, std::size_t tableStart, const std::vector<std::uint32_t>& offsets,
                                     ReadContext& context)
{
    std::vector<QPainterPath> glyphs;
    std::map<std::uint32_t, QPainterPath> read;
    context.charge(std::int64_t(offsets.size()) * std::int64_t(sizeof(QPainterPath)));
    glyphs.reserve(offsets.size());
    for (const std::uint32_t offset : offsets) {
        if (offset > cursor.size() - tableStart)
            fail("glyph outside the font tag");
        auto it = read.find(offset);
        if (it == read.end()) {
            cursor.seek(tableStart + offset);
            it = read.emplace(offset, readGlyph(cursor, context)).first;
        }
        glyphs.push_back(it->second);
    }
    return glyphs;
}

} // namespace

Font readFont(Cursor& cursor, int fontVersion, ReadContext& context)
{
    Font font;
    std::vector<std::uint32_t> offsets;
    std::size_t tableStart = 0;
    if (fontVersion == 1) {
        tableStart = cursor.pos();
        if (cursor.atEnd())
            return font;
        const std::uint16_t first = cursor.u16le();
        offsets.push_back(first);
        for (int i = 1; i < first / 2; ++i)
            offsets.push_back(cursor.u16le());
    } else {
        const int flags = cursor.u8();
        const bool wideOffsets = flags & 0x08;
        cursor.u8();                // language
        cursor.skip(cursor.u8());   // name
        const int count = cursor.u16le();
        tableStart = cursor.pos();
        for (int i = 0; i < count; ++i)
            offsets.push_back(wideOffsets ? cursor.u32le() : cursor.u16le());
        if (fontVersion == 3)
            font.emSquare = 1024 * 20;
    }
    font.glyphs = readGlyphs(cursor, tableStart, offsets, context);
    return font;
}

Text readText(Cursor& cursor, int textVersion, ReadContext& context)
{
    Text text;
    text.bounds = readRect(cursor);
    text.matrix = readMatrix(cursor);
    const int glyphBits = cursor.u8();
    const int advanceBits = cursor.u8();
    if (glyphBits > 32 || advanceBits > 32)
        fail("text glyph fields wider than 32 bits");
    TextRun run;
    double x = 0, y = 0;
    for (;;) {
        const int flags = cursor.u8();
        if (flags == 0)
            break;
        if (flags & 0x08)
            run.font = cursor.u16le();
        if (flags & 0x04)
            run.colour = textVersion >= 2 ? readRgba(cursor) : readRgb(cursor);
        if (flags & 0x01)
            x = readI16(cursor);
        if (flags & 0x02)
            y = readI16(cursor);
        if (flags & 0x08)
            run.height = cursor.u16le();
        const int count = cursor.u8();
        // Glyph fields may be 0 bits wide: two bytes can stand for 255 glyphs.
        context.charge(std::int64_t(sizeof(TextRun)) + count * std::int64_t(sizeof(run.glyphs[0])));
        run.glyphs.clear();
        BitReader bits(cursor);
        for (int i = 0; i < count; ++i) {
            const int glyph = static_cast<int>(bits.ub(glyphBits));
            run.glyphs.push_back({glyph, QPointF(x, y)});
            x += bits.sb(advanceBits);
        }
        text.runs.push_back(run);
    }
    return text;
}

} // namespace gf::swf
