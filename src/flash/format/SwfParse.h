// The tag parsers behind ReadSwf, one family a file. Each reads the body of one tag after its
// character id and throws gf::DecodeError ("SWF: ...") on anything it cannot honour.
#pragma once

#include "flash/format/SwfBits.h"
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
    QSet<QString> skipped;
};

// Shapes (SwfShapes.cpp). shapeVersion is 1 to 4 for DefineShape to DefineShape4.
Shape readShape(Cursor& cursor, int shapeVersion);
MorphShape readMorphShape(Cursor& cursor, int morphVersion);
// A glyph outline: a SHAPE whose fill style 1 is the glyph.
QPainterPath readGlyph(Cursor& cursor);

// Fonts and static texts (SwfText.cpp). fontVersion 1 to 3, textVersion 1 or 2.
Font readFont(Cursor& cursor, int fontVersion);
Text readText(Cursor& cursor, int textVersion);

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

// The frame-control subset of a DoAction body (SwfActions.cpp).
std::vector<Action> readActions(Cursor& cursor, ReadContext& context);

} // namespace gf::swf
