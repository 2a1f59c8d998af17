// The parsed form of a SWF movie: its header, the character dictionary (shapes, morph shapes,
// bitmaps, fonts, static texts, sprites) and the root timeline as a list of frames, each with
// the display-list commands and frame actions it carries. Coordinates are twips (1/20 pixel)
// throughout. ReadSwf (SwfReader.h) builds it; SwfPlayer plays it; SwfRenderer draws it.
#pragma once

#include "flash/format/SwfFilters.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace gf::swf {

inline constexpr double TwipsPerPixel = 20.0;

// c' = c * mult + add for red, green, blue and alpha; add is in 0..255 units.
struct ColorTransform {
    std::array<double, 4> mult{1, 1, 1, 1};
    std::array<double, 4> add{0, 0, 0, 0};

    bool isIdentity() const { return mult == std::array<double, 4>{1, 1, 1, 1} && add == std::array<double, 4>{0, 0, 0, 0}; }
    QColor apply(const QColor& colour) const;
    // This transform first, then outer.
    ColorTransform then(const ColorTransform& outer) const;
};

struct GradientStop {
    double ratio = 0;   // 0..1 along the gradient
    QColor colour;
};

struct Gradient {
    int spread = 0;         // 0 pad, 1 reflect, 2 repeat
    int interpolation = 0;  // 0 sRGB, 1 linear RGB
    double focal = 0;       // focal gradients: -1..1 along the x axis of the gradient square
    std::vector<GradientStop> stops;
};

enum class FillKind { Solid, Linear, Radial, Focal, Bitmap };

struct FillStyle {
    FillKind kind = FillKind::Solid;
    QColor colour = Qt::black;
    QTransform matrix;       // gradient square or bitmap pixels -> shape twips
    Gradient gradient;
    std::uint16_t bitmap = 0;
    bool repeat = true;      // bitmap fills: tiled, else clipped (edge pixels extended)
    bool smooth = true;
};

struct LineStyle {
    double width = 20;       // twips
    QColor colour = Qt::black;
    Qt::PenCapStyle cap = Qt::RoundCap;     // where each open stroke starts
    Qt::PenCapStyle endCap = Qt::RoundCap;  // where it ends
    Qt::PenJoinStyle join = Qt::RoundJoin;
    double miterLimit = 3;
    // The width does not grow when the shape is scaled along x (noHScale) or y (noVScale).
    bool noHScale = false, noVScale = false;
    std::optional<FillStyle> fill;
};

// One edge in absolute twips; fill0 is the style on its left, fill1 on its right, line the
// stroke; indices are 1-based into the layer's style lists, 0 for none.
struct Edge {
    QPointF from, control, to;
    bool curve = false;
    int fill0 = 0, fill1 = 0, line = 0;
};

// The edges between two NewStyles records, with the styles they refer to.
struct ShapeLayer {
    std::vector<FillStyle> fills;
    std::vector<LineStyle> lines;
    std::vector<Edge> edges;
};

// A layer ready to draw: one closed path per fill style, one open path per line style.
struct ShapePaths {
    std::vector<FillStyle> fills;
    std::vector<QPainterPath> fillPaths;
    // Per fill: the line styles (0-based) that stroke every edge of its outline; empty when
    // some edge has none.
    std::vector<std::vector<int>> fillRims;
    std::vector<LineStyle> lines;
    std::vector<QPainterPath> linePaths;
};

struct Shape {
    QRectF bounds;
    std::vector<ShapePaths> layers;
};

struct MorphShape {
    QRectF startBounds, endBounds;
    std::vector<FillStyle> startFills, endFills;
    std::vector<LineStyle> startLines, endLines;
    std::vector<Edge> startEdges, endEdges; // paired one to one; styles from the start edges
};

struct Bitmap {
    QImage image;   // Format_ARGB32_Premultiplied
};

struct Font {
    std::vector<QPainterPath> glyphs;
    double emSquare = 1024;  // glyph units per text height (20480 for DefineFont3)
};

struct TextRun {
    std::uint16_t font = 0;
    QColor colour = Qt::black;
    double height = 240;     // twips
    std::vector<std::pair<int, QPointF>> glyphs; // glyph index, origin in text twips
};

struct Text {
    QRectF bounds;
    QTransform matrix;
    std::vector<TextRun> runs;
};

// Display-list commands of one frame.
struct PlaceCommand {
    std::uint16_t depth = 0;
    bool move = false;
    std::optional<std::uint16_t> character;
    std::optional<QTransform> matrix;
    std::optional<ColorTransform> colour;
    std::optional<std::uint16_t> ratio;
    std::optional<QString> name;
    std::optional<std::uint16_t> clipDepth;
    // PlaceObject3: what it sets stays as it was unless the tag carries it.
    std::optional<std::vector<Filter>> filters;
    std::optional<BlendMode> blend;
    std::optional<bool> cacheAsBitmap;
    std::optional<bool> visible;
    std::optional<QRgb> opaqueBackground;
};

struct RemoveCommand {
    std::uint16_t depth = 0;
};

using DisplayCommand = std::variant<PlaceCommand, RemoveCommand>;

// A summary of a frame's actions: the frame control they hold (play, stop, go to), as far as
// it can be read without running them. The player runs the whole scripts (Frame::scripts).
struct Action {
    enum Kind { Play, Stop, NextFrame, PreviousFrame, GotoFrame, GotoLabel } kind = Play;
    int frame = 0;        // GotoFrame: 0-based
    QString label;        // GotoLabel
    bool play = false;    // GotoFrame/GotoLabel: play after the jump (else stop)
};

// How a sound's samples are stored: the byte the movie gives (coding in the top four bits,
// then the rate as 5.5, 11, 22 or 44 kHz, 8 or 16 bits, mono or stereo). Flash video files
// use the same byte for their audio, which is how the media engine is handed the sounds.
struct SoundFormat {
    std::uint8_t byte = 0;
    int coding() const { return byte >> 4; }  // 0 and 3 PCM, 1 ADPCM, 2 MP3, 4-6 Nellymoser, 11 Speex
};

// DefineSound: an event sound, its coded data as stored (for MP3 after the seek field).
struct EventSound {
    SoundFormat format;
    std::uint32_t sampleCount = 0;
    QByteArray data;
};

// StartSound: plays (or with stop, silences) an event sound when its frame is entered.
struct SoundStart {
    std::uint16_t sound = 0;
    bool stop = false;
    bool noMultiple = false;          // not started again while it is still playing
    int loops = 1;                    // times played in all
    std::optional<std::uint32_t> in, out;  // samples at 44.1 kHz from the start
};

// An action list as stored (a DoAction or DoInitAction body), shared by the frames and the
// functions it defines.
using ActionCode = std::shared_ptr<const QByteArray>;

// DoInitAction: the actions that set a sprite up (#initclip), run once before the first
// frame that holds them runs its own.
struct InitScript {
    std::uint16_t sprite = 0;
    ActionCode code;
};

struct Frame {
    std::vector<DisplayCommand> commands;
    std::vector<Action> actions;
    std::vector<ActionCode> scripts;     // DoAction bodies, in tag order
    std::vector<InitScript> initScripts;
    std::vector<SoundStart> sounds;
    QByteArray streamBlock;           // this frame's part of the timeline's stream sound
};

struct Timeline {
    std::vector<Frame> frames;   // frames as stored; frames past them are empty
    std::optional<SoundFormat> stream;  // SoundStreamHead: the coding of the stream blocks
    int frameCount = 0;          // frames the timeline has (at least frames.size())
    std::vector<std::pair<QString, int>> labels;

    const Frame* frame(int index) const;
    // The frame of a label (exact match first, then ignoring case); -1 if none.
    int labelFrame(const QString& label) const;
};

struct Sprite {
    Timeline timeline;
};

using Character = std::variant<Shape, MorphShape, Bitmap, Font, Text, Sprite>;

struct MovieHeader {
    char compression = 'F';  // 'F' plain, 'C' zlib, 'Z' LZMA
    int version = 0;
    std::uint32_t fileLength = 0;  // bytes once uncompressed, header included
    QRectF frameRect;              // twips
    double frameRate = 0;          // frames a second
    int frameCount = 0;            // as the header declares it
};

struct Movie {
    MovieHeader header;
    std::optional<QRgb> background;       // the first SetBackgroundColor
    std::map<std::uint16_t, Character> characters;
    std::map<std::uint16_t, EventSound> sounds;
    std::map<std::uint16_t, QRectF> scalingGrids;  // DefineScalingGrid: sprite -> centre, twips
    Timeline root;
    QStringList skipped;                   // features present in the movie that do not play

    const Character* character(std::uint16_t id) const;
    QSizeF stageSize() const { return header.frameRect.size() / TwipsPerPixel; } // pixels
};

} // namespace gf::swf
