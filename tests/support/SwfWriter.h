// A small SWF writer for tests, benchmarks and the demo: movies built tag by tag straight from
// the file format (no use of the player's reader). Coordinates are twips (20 a pixel).
//
//   gf::test::SwfShape square;
//   const int red = square.solidFill(Qt::red);
//   square.rectangle(QRect(0, 0, 2000, 2000), red);
//   gf::test::SwfWriter movie(QSize(550, 400), 12);
//   movie.defineShape(1, square);
//   movie.place(1, 1);
//   movie.showFrame();
//   QByteArray bytes = movie.finish('C');
#pragma once

#include "flash/format/SwfMovie.h"
#include "flash/format/SwfTag.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTransform>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace gf::test {

// Bit fields, most significant bit first, for the records that pack them.
class SwfBitWriter {
public:
    void ub(std::uint32_t value, int bits);
    void sb(std::int32_t value, int bits) { ub(static_cast<std::uint32_t>(value), bits); }
    void align();
    QByteArray take();

    // Bits a signed or unsigned value needs.
    static int signedBits(std::int64_t value);
    static int unsignedBits(std::uint32_t value);

private:
    QByteArray bytes_;
    std::uint8_t current_ = 0;
    int used_ = 0;
};

struct SwfColorTransform {
    double mult[4] = {1, 1, 1, 1};
    int add[4] = {0, 0, 0, 0};
};

// The styles and edges of one shape (or of one glyph, or one side of a morph shape).
class SwfShape {
public:
    int solidFill(QColor colour);
    // stops: ratio 0..255 and colour; spread 0 pad, 1 reflect, 2 repeat; interpolation 1
    // is linear RGB. The matrix maps the gradient square (-16384..16384) to the shape.
    int linearGradient(const QTransform& matrix, const std::vector<std::pair<int, QColor>>& stops,
                       int spread = 0, int interpolation = 0);
    int radialGradient(const QTransform& matrix, const std::vector<std::pair<int, QColor>>& stops,
                       std::optional<double> focal = std::nullopt);
    // The matrix maps bitmap pixels to the shape (scale 20: one bitmap pixel a screen pixel).
    int bitmapFill(int bitmap, const QTransform& matrix, bool repeat, bool smooth = false);
    // width in twips; cap and join: 0 round, 1 none/bevel, 2 square/miter.
    int lineStyle(int width, QColor colour, int cap = 0, int join = 0);
    // What only DefineShape4's line styles say: a different end cap, widths that do not scale.
    struct LineFlags {
        int endCap = -1;          // -1: the same as the start cap
        bool noHScale = false, noVScale = false;
    };
    int lineStyle(int width, QColor colour, int cap, int join, LineFlags flags);
    // DefineShape4: fills overlap by the non-zero winding rule.
    bool nonZeroFill = false;

    SwfShape& style(int fill0, int fill1, int line);
    SwfShape& moveTo(int x, int y);
    SwfShape& lineTo(int x, int y);
    SwfShape& curveTo(int cx, int cy, int x, int y);
    // A closed rectangle, clockwise, with fill on its inside (fill1).
    SwfShape& rectangle(const QRect& r, int fill, int line = 0);
    // A circle of eight quadratic curves (as Flash draws one), clockwise, fill inside.
    SwfShape& circle(QPoint centre, int radius, int fill, int line = 0);

    // The SHAPEWITHSTYLE of a DefineShape of that version (1 to 4).
    QByteArray withStyles(int version) const;
    // A bare SHAPE (glyphs, morph edges).
    QByteArray bare() const { return records(); }
    QRect bounds() const;

private:
    friend class SwfWriter;
    struct Record {
        enum Kind { Style, Move, Line, Curve } kind;
        int a = 0, b = 0, c = 0, d = 0;
        int fill0 = 0, fill1 = 0, line = 0;
    };
    QByteArray fillBytes(std::size_t index, int version) const;
    QByteArray records() const;

    struct Fill {
        int type;
        QColor colour;
        QTransform matrix;
        std::vector<std::pair<int, QColor>> stops;
        int spreadInterp = 0;
        std::optional<double> focal;
        int bitmap = 0;
    };
    std::vector<Fill> fillStyles_;
    struct Line {
        int width;
        QColor colour;
        int cap, join;
        LineFlags flags;
    };
    std::vector<Line> lineStyles_;
    std::vector<Record> records_;
    int x_ = 0, y_ = 0;
    QRect bounds_;
};

// Frame-control actions for doAction.
namespace swfaction {
QByteArray stop();
QByteArray play();
QByteArray nextFrame();
QByteArray previousFrame();
QByteArray gotoFrame(int frame);              // 0-based, then stops
QByteArray gotoLabel(const QString& label);   // then stops
// push(number) then gotoFrame2: number is the 1-based frame.
QByteArray gotoFrame2(int oneBasedFrame, bool play);
QByteArray unsupported();                     // an action beyond frame control (GetURL)
} // namespace swfaction

// An ActionScript assembler: action records one call each, jumps to named labels, function
// bodies and With/Try blocks from nested assemblers. bytes() lays the records out and
// resolves the jumps; doAction() takes the result.
//
//   SwfAsm a;
//   a.push({"x", 5}).op(0x1D);                // x = 5 (SetVariable)
//   a.push({"x"}).op(0x1C).op(0x26);          // trace(x)
class SwfAsm {
public:
    struct Undefined {};
    struct Reg { int n; };
    struct Const { int n; };
    // One pushed value; texts become strings, numbers doubles (int: the integer type).
    struct Item {
        enum Kind { String, Double, Int, Bool, Null, Undef, Register, Constant } kind;
        QString text;
        double number = 0;
        Item(const char* s) : kind(String), text(QString::fromUtf8(s)) {}
        Item(const QString& s) : kind(String), text(s) {}
        Item(double d) : kind(Double), number(d) {}
        Item(int i) : kind(Int), number(i) {}
        Item(bool b) : kind(Bool), number(b) {}
        Item(std::nullptr_t) : kind(Null) {}
        Item(Undefined) : kind(Undef) {}
        Item(Reg r) : kind(Register), number(r.n) {}
        Item(Const c) : kind(Constant), number(c.n) {}
    };

    SwfAsm& op(int code);                                  // an action without arguments
    SwfAsm& record(int code, const QByteArray& payload);  // any record, payload as given
    SwfAsm& push(std::initializer_list<Item> items);
    SwfAsm& constantPool(const QStringList& strings);
    SwfAsm& storeRegister(int reg);
    SwfAsm& label(const QString& name);
    SwfAsm& jump(const QString& label);
    SwfAsm& branchIf(const QString& label);               // If: jumps when the top is true
    SwfAsm& defineFunction(const QString& name, const QStringList& params, const SwfAsm& body);
    // params: register (0 for none) and name; flags as the record stores them.
    SwfAsm& defineFunction2(const QString& name, int registers, int flags,
                            const std::vector<std::pair<int, QString>>& params, const SwfAsm& body);
    SwfAsm& with(const SwfAsm& body);                      // pops the object
    // try { body } catch (name or register) { handler } finally { cleanup }
    SwfAsm& tryBlock(const SwfAsm& body, std::optional<SwfAsm> handler, std::optional<SwfAsm> cleanup,
                     const QString& catchName = "e", int catchRegister = -1);
    SwfAsm& gotoFrame(int frame);
    SwfAsm& gotoLabel(const QString& label);
    SwfAsm& gotoFrame2(bool play);                         // pops the frame
    SwfAsm& getUrl(const QString& url, const QString& target);
    SwfAsm& setTarget(const QString& target);

    // Shorthands: trace(value), name = value, push a variable's value.
    SwfAsm& trace(Item value) { return push({value}).op(0x26); }
    SwfAsm& set(const QString& name, Item value) { return push({name, value}).op(0x1D); }
    SwfAsm& get(const QString& name) { return push({name}).op(0x1C); }

    QByteArray bytes() const;

private:
    struct Entry {
        QByteArray bytes;        // the record as written (jumps: offset filled in later)
        QString jumpTo;          // jump and If records
        QString labelHere;       // a label: no bytes
    };
    std::vector<Entry> entries_;
};

// Control tags: what both the root timeline and a sprite hold.
class SwfTags {
public:
    void tag(gf::swf::SwfTag tag, const QByteArray& body);
    void showFrame(int count = 1);
    // PlaceObject2 of a new character at depth.
    void place(int depth, int character, const QTransform& matrix = {},
               std::optional<SwfColorTransform> colour = std::nullopt, std::optional<int> ratio = std::nullopt,
               int clipDepth = 0, const QString& name = {});
    // PlaceObject2 that changes the object at depth.
    void move(int depth, std::optional<QTransform> matrix, std::optional<SwfColorTransform> colour = std::nullopt,
              std::optional<int> ratio = std::nullopt);
    void remove(int depth);
    // PlaceObject3 of a new character at depth with a filter list (SwfFilterBytes.h), a blend
    // mode (1 normal .. 14 hard light; 0 leaves it out), bitmap caching and an opaque
    // background.
    void placeWithEffects(int depth, int character, const QTransform& matrix, const QByteArray& filterList,
                          int blendMode = 0, bool cacheAsBitmap = false, std::optional<QRgb> opaqueBackground = {});
    void doAction(const QByteArray& actions);
    void doAction(const SwfAsm& actions) { doAction(actions.bytes()); }
    void doInitAction(int sprite, const SwfAsm& actions);
    void frameLabel(const QString& label);
    // StartSound; loops 0 leaves the count out, in/out < 0 leave the points out.
    void startSound(int sound, bool stop = false, bool noMultiple = false, int loops = 0, int in = -1, int out = -1);
    // SoundStreamHead2 with the format byte of the blocks, then one SoundStreamBlock (MP3
    // blocks get their sample count and seek fields here).
    void soundStreamHead(std::uint8_t format);
    void soundStreamBlock(std::uint8_t format, const QByteArray& coded, int samples = 0);

    const QByteArray& bytes() const { return bytes_; }
    int frames() const { return frames_; }

protected:
    QByteArray bytes_;
    int frames_ = 0;
};

class SwfWriter : public SwfTags {
public:
    explicit SwfWriter(QSize stagePixels = QSize(550, 400), double frameRate = 12, int version = 10);

    void setBackground(QColor colour);
    void defineShape(int id, const SwfShape& shape, int version = 3);
    // start and end: the same edge records with different points; start's fill and line
    // styles give the start styles; endColours the end colour of each fill style.
    void defineMorphShape(int id, const SwfShape& start, const SwfShape& end, const std::vector<QColor>& endColours);
    void defineSprite(int id, const SwfTags& timeline);
    // DefineScalingGrid: the sprite's centre (twips), which alone scales with the sprite.
    void defineScalingGrid(int sprite, const QRect& centre);
    void defineBitsLossless(int id, const QImage& image, bool withAlpha = true);
    void defineBitsJpeg(int id, const QImage& image, bool withAlpha);     // JPEG2, or JPEG3 with alpha
    void defineBitsWithTables(int id, const QImage& image);               // JPEGTables + DefineBits
    // DefineFont2 from glyph outlines in em units of 1024.
    void defineFont(int id, const std::vector<SwfShape>& glyphs);
    // DefineFont2 of count glyphs whose offsets all point at glyph's one outline.
    void defineFontOfOneOutline(int id, const SwfShape& glyph, int count);
    // DefineText2: one run of glyph indices with one advance each, at (x, y) twips.
    void defineText(int id, int font, int height, QColor colour, QPoint origin,
                    const std::vector<std::pair<int, int>>& glyphAdvances, const QRect& bounds);

    // DefineSound; coded is the sound data after the format fields (MP3 gets its seek field).
    void defineSound(int id, std::uint8_t format, std::uint32_t samples, const QByteArray& coded);

    // The frame count in the header; default: the ShowFrame tags written.
    std::optional<int> declaredFrames;
    // The whole file: 'F' plain, 'C' zlib, 'Z' LZMA.
    QByteArray finish(char compression = 'F') const;

private:
    QSize stage_;
    double rate_;
    int version_;
};

// --- Scripts on the stage: clip events, buttons, exported symbols ---

// One onClipEvent handler of a placed clip: the event flags as ClipEvent (SwfMovie.h) names
// them, and its actions.
struct SwfClipAction {
    std::uint32_t events = 0;
    SwfAsm actions;
    int key = 0;            // KeyPress: the key code
};

// PlaceObject2 of a new character with a name and clip actions (SWF 6 and later's layout).
void PlaceWithEvents(SwfTags& tags, int depth, int character, const QString& name,
                     const std::vector<SwfClipAction>& actions, const QTransform& matrix = {});
// ExportAssets of one character under a linkage name.
void ExportAsset(SwfTags& tags, int character, const QString& name);

// DefineButton2: one record per state set (bits 1 up, 2 over, 4 down, 8 hit), and condition
// actions (ButtonCondition bits, key code in keyPress).
struct SwfButtonRecord {
    int states = 0;
    int character = 0;
    int depth = 1;
    QTransform matrix;
};
struct SwfButtonAction {
    int conditions = 0;
    int keyPress = 0;
    SwfAsm actions;
};
void DefineButton2(SwfTags& tags, int id, const std::vector<SwfButtonRecord>& records,
                   const std::vector<SwfButtonAction>& actions, bool trackAsMenu = false);

// --- Text fields: DefineEditText, fonts with their layout, device-font fields ---

// A DefineEditText as written; lengths in twips. The layout record (align, margins, indent,
// leading) is written when align is set.
struct SwfEditText {
    QRect bounds;
    bool wordWrap = false, multiline = false, password = false, readOnly = true;
    bool autoSize = false, noSelect = false, border = false, html = false, useOutlines = false;
    std::optional<int> font;
    QString fontClass;
    int height = 240;
    std::optional<QColor> colour;
    std::optional<int> maxLength;
    std::optional<int> align;
    int leftMargin = 0, rightMargin = 0, indent = 0, leading = 0;
    QString variable;
    std::optional<QString> text;
};

// One glyph of a font with layout: its character, outline and advance (glyph units).
struct SwfFontGlyph {
    QChar code;
    SwfShape outline;
    int advance = 0;
};

struct SwfFontLayout {
    QString name;
    bool bold = false, italic = false;
    int ascent = 0, descent = 0, leading = 0;       // glyph units
    std::vector<SwfFontGlyph> glyphs;
    std::vector<std::tuple<QChar, QChar, int>> kerning;
    int version = 2;                                 // DefineFont2 (1024 units an em) or 3 (20480)
};

void defineEditText(SwfWriter& movie, int id, const SwfEditText& edit);
void defineFontWithLayout(SwfWriter& movie, int id, const SwfFontLayout& font);
// A dynamic text field of a device font (a DefineFont2 of no glyphs that names it, such as
// "_sans"), bounds in pixels, size in pixels; variable binds it to a timeline variable. The
// font takes fontId, the field fieldId.
void defineDeviceTextField(SwfWriter& movie, int fontId, int fieldId, const QRect& pixels, const QString& fontName,
                           int sizePx, QColor colour, const QString& variable = {}, const QString& text = {});

// The demo show's scripted movie: snow falling at 24 frames a second (60 flakes made by
// duplicateMovieClip, each moved by its onEnterFrame handler at a Math.random speed) under
// clouds that drift (a BitmapData's perlinNoise, drawn again each frame a little further on),
// a clock in a text field set each second by setInterval, and a button that lights up under
// the mouse and, clicked, gives the moon a new colour (Color.setRGB). Its flakes are clips
// "f0" to "f59".
QByteArray SnowMovie();

// Sound format bytes: 16-bit mono at 44.1 kHz as little-endian PCM, and as MP3.
inline constexpr std::uint8_t PcmMono44k = 0x3E;
inline constexpr std::uint8_t Mp3Mono44k = 0x2E;
// count silent MPEG-1 layer III frames (44.1 kHz mono, 128 kbit/s; 1152 samples each).
QByteArray SilentMp3Frames(int count);
// ms milliseconds of a 440 Hz tone as 16-bit little-endian mono PCM at 44.1 kHz.
QByteArray PcmTone(int ms);

// The movie as the player reads it.
std::shared_ptr<const swf::Movie> ReadMovie(const SwfWriter& writer);

// Writes bytes to path; answers false on failure.
bool WriteSwfFile(const QString& path, const QByteArray& bytes);

// Movies of a few hundred kilobytes or less that ask the reader or the player for gigabytes,
// or for minutes of work; each is refused with an "SWF: " error that contains refusal, or,
// where refusal is empty, plays.
struct HostileMovie {
    QString name;
    QByteArray bytes;
    QString refusal;
};
std::vector<HostileMovie> HostileMovies();

// Movies whose frame scripts hold up whoever runs them, 24 frames at 12 a second with a red
// square: in the first, frame 0 traces "playing" and frame 1 traces "looping" and then loops
// forever (while (true) {}); in the second, every frame traces "busy" and then spins until
// busyMs of wall time (Date, not the movie's clock) have passed.
QByteArray LoopingScriptMovie();
QByteArray BusyScriptMovie(int busyMs);

// A demo movie (also the demo show's): a blue disc with a gradient travelling across a sky
// over 180 frames at 24 frames a second to a two-note chime, a spinning star in a sprite,
// stopping at its end.
QByteArray DemoMovie();

} // namespace gf::test
