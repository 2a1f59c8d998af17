// The tag parsers behind ReadSwf, one family a file. Each reads the body of one tag after its
// character id and throws gf::DecodeError ("SWF: ...") on anything it cannot honour.
#pragma once

#include "flash/format/SwfBits.h"
#include "flash/format/SwfBudget.h"
#include "flash/format/SwfMovie.h"
#include "flash/format/SwfTag.h"

#include <QByteArray>
#include <QSet>
#include <optional>

namespace gf::swf {

// What one reading of a movie shares between its tags.
struct ReadContext {
    int version = 0;
    std::optional<QByteArray> jpegTables;  // JPEGTables, for DefineBits
    std::int64_t bitmapPixels = 0;         // decoded so far, against the movie's cap
    std::int64_t parsedBytes = 0;          // built so far, against MaxParsedBytes
    int shapeStyles = 0;                   // styles of the shape being read
    QSet<QString> skipped;

    // Counts bytes about to be built; refuses the movie past MaxParsedBytes.
    void charge(std::int64_t bytes)
    {
        parsedBytes += bytes;
        if (parsedBytes > MaxParsedBytes)
            fail("the movie expands to more than " + std::to_string(MaxParsedBytes >> 20) + " MB");
    }
};

// Shapes (SwfShapes.cpp). shapeVersion is 1 to 4 for DefineShape to DefineShape4.
Shape readShape(Cursor& cursor, int shapeVersion, ReadContext& context);
MorphShape readMorphShape(Cursor& cursor, int morphVersion, ReadContext& context);
// A glyph outline: a SHAPE whose fill style 1 is the glyph.
QPainterPath readGlyph(Cursor& cursor, ReadContext& context);

// Fonts and static texts (SwfText.cpp). fontVersion 1 to 3, textVersion 1 or 2.
Font readFont(Cursor& cursor, int fontVersion, ReadContext& context);
Text readText(Cursor& cursor, int textVersion, ReadContext& context);

// Bitmaps (SwfBitmaps.cpp): DefineBits, DefineBitsJPEG2 to 4 and DefineBitsLossless 1 and 2.
Bitmap readBitmap(SwfTag tag, Cursor& cursor, ReadContext& context);
// zlib data that must inflate to exactly `size` bytes.
QByteArray inflateExactly(QByteArrayView data, std::size_t size, const char* what);

// Sounds (SwfSoundTags.cpp): DefineSound after its id, StartSound, SoundStreamHead/2 and
// SoundStreamBlock (the coded data of a block, for the stream's format).
EventSound readDefineSound(Cursor& cursor);
SoundStart readSoundStart(Cursor& cursor, ReadContext& context);
SoundFormat readStreamHead(Cursor& cursor);
QByteArray streamBlockData(Cursor& cursor, SoundFormat format);

// PlaceObject3's filter list (SwfFilters.cpp).
std::vector<Filter> readFilterList(Cursor& cursor, ReadContext& context);

// The frame-control subset of a DoAction body (SwfActions.cpp).
std::vector<Action> readActions(Cursor& cursor, ReadContext& context);

} // namespace gf::swf
