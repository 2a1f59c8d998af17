// Fonts and static texts. A font is its glyph outlines and, for text fields, its name, style,
// code table (glyph <-> character) and layout metrics (ascent, descent, leading, advances,
// kerning); a static text is runs of glyphs with a font, a height, a colour and an origin,
// advanced glyph by glyph as the text record says.
#include "flash/format/SwfParse.h"

#include "platform/Errors.h"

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

QString fontName(QByteArrayView bytes, int version)
{
    while (!bytes.isEmpty() && bytes.back() == 0)
        bytes.chop(1);
    return version >= 6 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

// The code table: one character per glyph, 8 or 16 bits each. The first glyph of a character
// wins when a font maps it twice.
void readCodes(Cursor& cursor, Font& font, int count, bool wide, ReadContext& context)
{
    context.charge(std::int64_t(count) * 48);
    font.codes.clear();
    font.glyphOf.clear();
    font.codes.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const char16_t c = wide ? cursor.u16le() : cursor.u8();
        font.codes.push_back(c);
        font.glyphOf.emplace(c, i);
    }
}

} // namespace

void readLayout(Cursor& cursor, Font& font, std::size_t tableStart, std::uint32_t codeTable, int count, bool hasLayout,
                bool wideCodes, ReadContext& context);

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
        font.glyphs = readGlyphs(cursor, tableStart, offsets, context);
        return font;
    }
    const int flags = cursor.u8();
    const bool hasLayout = flags & 0x80;
    const bool wideOffsets = flags & 0x08;
    const bool wideCodes = flags & 0x04 || fontVersion == 3;
    font.italic = flags & 0x02;
    font.bold = flags & 0x01;
    cursor.u8();                // language
    font.name = fontName(cursor.bytes(cursor.u8()), context.version);
    const int count = cursor.u16le();
    tableStart = cursor.pos();
    for (int i = 0; i < count; ++i)
        offsets.push_back(wideOffsets ? cursor.u32le() : cursor.u16le());
    if (fontVersion == 3)
        font.emSquare = 1024 * 20;
    // A font of no glyphs may end before its code table offset (device-font fields use these).
    if (count == 0 && cursor.atEnd())
        return font;
    const std::uint32_t codeTable = wideOffsets ? cursor.u32le() : cursor.u16le();
    font.glyphs = readGlyphs(cursor, tableStart, offsets, context);
    // What text fields need comes after the outlines; a font cut short there still draws
    // static text, as it did before fields read it.
    try {
        readLayout(cursor, font, tableStart, codeTable, count, hasLayout, wideCodes, context);
    } catch (const DecodeError&) {
        if (context.parsedBytes > MaxParsedBytes)
            throw;
        font.hasLayout = false;
        font.advances.clear();
    }
    return font;
}

void readLayout(Cursor& cursor, Font& font, std::size_t tableStart, std::uint32_t codeTable, int count, bool hasLayout,
                bool wideCodes, ReadContext& context)
{
    if (codeTable > cursor.size() - tableStart)
        fail("font code table outside the font tag");
    cursor.seek(tableStart + codeTable);
    readCodes(cursor, font, count, wideCodes, context);
    if (!hasLayout)
        return;
    font.hasLayout = true;
    font.ascent = cursor.u16le();
    font.descent = cursor.u16le();
    font.leading = readI16(cursor);
    context.charge(std::int64_t(count) * std::int64_t(sizeof(double)));
    font.advances.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        font.advances.push_back(readI16(cursor));
    for (int i = 0; i < count; ++i)
        readRect(cursor);     // glyph bounds: the outlines say the same
    // Some writers leave out the kerning count when there are no pairs.
    if (cursor.remaining() < 2)
        return;
    const int pairs = cursor.u16le();
    context.charge(std::int64_t(pairs) * 64);
    for (int i = 0; i < pairs; ++i) {
        const char16_t a = wideCodes ? cursor.u16le() : cursor.u8();
        const char16_t b = wideCodes ? cursor.u16le() : cursor.u8();
        font.kerning[{a, b}] = readI16(cursor);
    }
}

void readFontInfo(Cursor& cursor, int infoVersion, Font& font, ReadContext& context)
{
    font.name = fontName(cursor.bytes(cursor.u8()), context.version);
    const int flags = cursor.u8();
    font.italic = flags & 0x04;
    font.bold = flags & 0x02;
    if (infoVersion == 2)
        cursor.u8();            // language
    const bool wideCodes = flags & 0x01 || infoVersion == 2;
    readCodes(cursor, font, int(font.glyphs.size()), wideCodes, context);
}

void readFontName(Cursor& cursor, Font& font, ReadContext& context)
{
    const QString name = readString(cursor, context.version);
    if (!name.isEmpty())
        font.name = name;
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
