// Shapes: fill and line styles and the shape records (style changes, moves, straight and
// curved edges), assembled into paths by SwfGeometry. Morph shapes keep both edge lists and
// are interpolated at drawing time.
#include "flash/format/SwfGeometry.h"
#include "flash/format/SwfParse.h"

#include <algorithm>

namespace gf::swf {
namespace {

// Colours carry an alpha byte from shape version 3 on; versions 1 and 2 store three bytes. A wrong
// version here would shift every field that follows.
QColor readColour(Cursor& cursor, int shapeVersion)
{
    return shapeVersion >= 3 ? readRgba(cursor) : readRgb(cursor);
}

// The head byte packs spread (top two bits), interpolation (next two) and the stop count (low
// four), so there are at most 15 stops. A head of 0x52 gives spread 1, interpolation 1 and 2
// stops.
Gradient readGradient(Cursor& cursor, int shapeVersion, bool focal, ReadContext& context)
{
    Gradient gradient;
    const int head = cursor.u8();
    gradient.spread = (head >> 6) & 3;
    gradient.interpolation = (head >> 4) & 3;
    const int count = head & 0x0F;
    // Charged before the stops are read, at two per entry, since the style is held both as read
    // and as assembled.
    context.charge(2 * count * std::int64_t(sizeof(GradientStop)));
    for (int i = 0; i < count; ++i) {
        const double ratio = cursor.u8() / 255.0;
        gradient.stops.push_back({ratio, readColour(cursor, shapeVersion)});
    }
    // Signed 16 bits in steps of 1/256: 128 gives 0.5, while 512 would give 2.0 and is held at
    // 1.0. The field follows the stops in focal gradients only, so reading it for another kind
    // would eat the next style's bytes.
    if (focal)
        gradient.focal = std::clamp(readI16(cursor) / 256.0, -1.0, 1.0);
    return gradient;
}

// The type byte decides how many bytes follow. A style of unknown type therefore has no known
// length and cannot be stepped over, so it ends the read.
FillStyle readFillStyle(Cursor& cursor, int shapeVersion, ReadContext& context)
{
    FillStyle fill;
    const int type = cursor.u8();
    switch (type) {
    case 0x00:
        fill.colour = readColour(cursor, shapeVersion);
        break;
    case 0x10:
    case 0x12:
    case 0x13:
        fill.kind = type == 0x10 ? FillKind::Linear : type == 0x12 ? FillKind::Radial : FillKind::Focal;
        fill.matrix = readMatrix(cursor);
        fill.gradient = readGradient(cursor, shapeVersion, type == 0x13, context);
        break;
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
        fill.kind = FillKind::Bitmap;
        fill.bitmap = cursor.u16le();
        fill.matrix = readMatrix(cursor);
        // The low two type bits choose both options: 0x40 repeats and smooths, 0x41 smooths
        // without repeating, 0x42 repeats unsmoothed and 0x43 does neither.
        fill.repeat = type == 0x40 || type == 0x42;
        fill.smooth = type == 0x40 || type == 0x41;
        break;
    default:
        fail("unknown fill style type " + std::to_string(type));
    }
    return fill;
}

// With extended counts, a first byte of 0xFF means that a 16-bit count follows: FF 2C 01 gives
// 300. Without them 0xFF is simply 255.
int readCount(Cursor& cursor, bool extended)
{
    const int count = cursor.u8();
    return count == 0xFF && extended ? cursor.u16le() : count;
}

// Counts a shape's styles against their budget and their bytes against the movie's; a style
// is kept twice (read and assembled) with its outline and rim list.
void chargeStyles(ReadContext& context, int count, std::size_t styleBytes)
{
    // Adds up over all the style lists of one shape, those of later layers included. readShape and
    // readMorphShape set it to 0 before their first list.
    context.shapeStyles += count;
    if (context.shapeStyles > MaxShapeStyles)
        fail("more than " + std::to_string(MaxShapeStyles) + " fill and line styles in one shape");
    context.charge(std::int64_t(count) * std::int64_t(2 * styleBytes + sizeof(QPainterPath) + 64));
}

std::vector<FillStyle> readFillStyles(Cursor& cursor, int shapeVersion, ReadContext& context)
{
    std::vector<FillStyle> fills;
    const int count = readCount(cursor, shapeVersion >= 2);
    // The claimed count is tested before any style is read, so an excessive one fails before the
    // vector grows.
    chargeStyles(context, count, sizeof(FillStyle));
    for (int i = 0; i < count; ++i)
        fills.push_back(readFillStyle(cursor, shapeVersion, context));
    return fills;
}

// Codes 0 and 3 both give a round cap, so the two-bit field needs no error path.
Qt::PenCapStyle capStyle(unsigned code)
{
    return code == 1 ? Qt::FlatCap : code == 2 ? Qt::SquareCap : Qt::RoundCap;
}

Qt::PenJoinStyle joinStyle(unsigned code)
{
    return code == 1 ? Qt::BevelJoin : code == 2 ? Qt::MiterJoin : Qt::RoundJoin;
}

// The flags of LineStyle2 and MorphLineStyle2, after the width(s); answers hasFill.
bool readLineFlags(Cursor& cursor, LineStyle& line)
{
    // The fields up to the end cap add up to 2+2+1+1+1+7+2 = 16 bits. The reader thus stops on a
    // byte boundary, and the miter limit can be read straight from the cursor.
    BitReader bits(cursor);
    line.cap = capStyle(bits.ub(2));
    const unsigned join = bits.ub(2);
    line.join = joinStyle(join);
    const bool hasFill = bits.flag();
    line.noHScale = bits.flag();
    line.noVScale = bits.flag();
    bits.ub(1 + 5 + 1); // pixel hinting, reserved, no-close
    line.endCap = capStyle(bits.ub(2));
    // Present for miter joins only, in steps of 1/256: 768 gives a limit of 3.0.
    if (join == 2)
        line.miterLimit = cursor.u16le() / 256.0;
    return hasFill;
}

std::vector<LineStyle> readLineStyles(Cursor& cursor, int shapeVersion, ReadContext& context)
{
    std::vector<LineStyle> lines;
    const int count = readCount(cursor, true);
    chargeStyles(context, count, sizeof(LineStyle));
    for (int i = 0; i < count; ++i) {
        LineStyle line;
        line.width = cursor.u16le();
        // Before version 4 a line is a width and a colour. From version 4 flags come between them,
        // and hasFill says whether a whole fill style stands in place of the colour.
        if (shapeVersion < 4) {
            line.colour = readColour(cursor, shapeVersion);
        } else if (readLineFlags(cursor, line)) {
            line.fill = readFillStyle(cursor, shapeVersion, context);
        } else {
            line.colour = readRgba(cursor);
        }
        lines.push_back(line);
    }
    return lines;
}

// Reads SHAPERECORDs into layers; the first layer's styles are given. NewStyles records
// start a new layer (not allowed where stylesAllowed is false).
std::vector<ShapeLayer> readRecords(Cursor& cursor, int shapeVersion, ShapeLayer first, bool stylesAllowed,
                                    ReadContext& context)
{
    // An edge is kept as read, then as a directed copy per fill and a path element or two.
    constexpr std::int64_t EdgeBytes = sizeof(Edge) + 2 * (sizeof(QPointF) * 3 + 8) + 3 * sizeof(QPainterPath::Element);
    std::vector<ShapeLayer> layers{std::move(first)};
    BitReader bits(cursor);
    int fillBits = static_cast<int>(bits.ub(4));
    int lineBits = static_cast<int>(bits.ub(4));
    std::int64_t x = 0, y = 0;
    int fill0 = 0, fill1 = 0, line = 0;
    // Style indices count from 1, and 0 means no style. With 3 fills, 1 to 3 are kept and 4
    // becomes 0, so no edge can point past its layer's list.
    auto style = [&](int index, std::size_t count) { return index >= 0 && std::size_t(index) <= count ? index : 0; };
    for (;;) {
        if (!bits.flag()) {
            const unsigned flags = bits.ub(5);
            // A clear type bit followed by five clear flags is the end record.
            if (flags == 0)
                break;
            if (flags & 0x01) {
                const int n = static_cast<int>(bits.ub(5));
                // A move gives a position from the shape's origin, not a step from the current
                // point as edges do.
                x = bits.sb(n);
                y = bits.sb(n);
            }
            ShapeLayer& layer = layers.back();
            if (flags & 0x02)
                fill0 = style(static_cast<int>(bits.ub(fillBits)), layer.fills.size());
            if (flags & 0x04)
                fill1 = style(static_cast<int>(bits.ub(fillBits)), layer.fills.size());
            if (flags & 0x08)
                line = style(static_cast<int>(bits.ub(lineBits)), layer.lines.size());
            if ((flags & 0x10) && shapeVersion >= 2) {
                if (!stylesAllowed)
                    fail("new styles inside a shape that cannot have them");
                // The style lists start on a byte boundary and are read through the cursor itself,
                // so the bits left in the current byte must be dropped first.
                bits.align();
                context.charge(sizeof(ShapeLayer) + sizeof(ShapePaths));
                ShapeLayer next;
                next.fills = readFillStyles(cursor, shapeVersion, context);
                next.lines = readLineStyles(cursor, shapeVersion, context);
                // This may reallocate layers, so the layer reference taken above must not be used
                // from here on.
                layers.push_back(std::move(next));
                // The index widths suit the new lists and follow them in the stream; the old
                // widths would misread each later style change.
                fillBits = static_cast<int>(bits.ub(4));
                lineBits = static_cast<int>(bits.ub(4));
                // The chosen styles belonged to the layer just closed. The pen position x, y
                // carries on into the new one.
                fill0 = fill1 = line = 0;
            }
            continue;
        }
        context.charge(EdgeBytes);
        Edge edge;
        edge.from = QPointF(double(x), double(y));
        const bool straight = bits.flag();
        // Four bits plus 2 give deltas of 2 to 17 bits.
        const int n = static_cast<int>(bits.ub(4)) + 2;
        if (straight) {
            std::int64_t dx = 0, dy = 0;
            // A set first flag means both deltas are stored. Otherwise a second flag tells
            // vertical from horizontal, and the missing delta stays 0.
            if (bits.flag()) {
                dx = bits.sb(n);
                dy = bits.sb(n);
            } else if (bits.flag()) {
                dy = bits.sb(n);
            } else {
                dx = bits.sb(n);
            }
            x += dx;
            y += dy;
        } else {
            edge.curve = true;
            // The control point is relative to the current point, and the end point is relative to
            // the control point. From (100, 100), deltas (20, 0) and (0, 20) give control (120,
            // 100) and end (120, 120).
            x += bits.sb(n);
            y += bits.sb(n);
            edge.control = QPointF(double(x), double(y));
            x += bits.sb(n);
            y += bits.sb(n);
        }
        edge.to = QPointF(double(x), double(y));
        edge.fill0 = fill0;
        edge.fill1 = fill1;
        edge.line = line;
        layers.back().edges.push_back(edge);
    }
    return layers;
}

// Morph styles: a start and an end style read side by side.
void readMorphFill(Cursor& cursor, FillStyle& start, FillStyle& end, ReadContext& context)
{
    // One type byte serves both ends, so start and end have the same kind of fill. The fields then
    // alternate, start before end, and must be read in that order.
    const int type = cursor.u8();
    switch (type) {
    case 0x00:
        start.colour = readRgba(cursor);
        end.colour = readRgba(cursor);
        break;
    case 0x10:
    case 0x12:
    case 0x13: {
        start.kind = end.kind = type == 0x10 ? FillKind::Linear : type == 0x12 ? FillKind::Radial : FillKind::Focal;
        start.matrix = readMatrix(cursor);
        end.matrix = readMatrix(cursor);
        const int head = cursor.u8();
        start.gradient.spread = end.gradient.spread = (head >> 6) & 3;
        start.gradient.interpolation = end.gradient.interpolation = (head >> 4) & 3;
        // Three stops an entry: the start's, the end's and the one interpolated between them for
        // drawing.
        context.charge(3 * (head & 0x0F) * std::int64_t(sizeof(GradientStop)));
        for (int i = 0, count = head & 0x0F; i < count; ++i) {
            const double startRatio = cursor.u8() / 255.0;
            const QColor startColour = readRgba(cursor);
            const double endRatio = cursor.u8() / 255.0;
            start.gradient.stops.push_back({startRatio, startColour});
            end.gradient.stops.push_back({endRatio, readRgba(cursor)});
        }
        if (type == 0x13) {
            start.gradient.focal = std::clamp(readI16(cursor) / 256.0, -1.0, 1.0);
            end.gradient.focal = std::clamp(readI16(cursor) / 256.0, -1.0, 1.0);
        }
        break;
    }
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
        start.kind = end.kind = FillKind::Bitmap;
        start.bitmap = end.bitmap = cursor.u16le();
        start.matrix = readMatrix(cursor);
        end.matrix = readMatrix(cursor);
        start.repeat = end.repeat = type == 0x40 || type == 0x42;
        start.smooth = end.smooth = type == 0x40 || type == 0x41;
        break;
    default:
        fail("unknown morph fill style type " + std::to_string(type));
    }
}

void readMorphLine(Cursor& cursor, int morphVersion, LineStyle& start, LineStyle& end, ReadContext& context)
{
    start.width = cursor.u16le();
    end.width = cursor.u16le();
    // The flags go into start alone; the copy below hands them to end.
    const bool hasFill = morphVersion >= 2 && readLineFlags(cursor, start);
    // Everything but the width and the colour is shared by both ends of the morph.
    const double endWidth = end.width;
    // The copy overwrites end.width, which is why it was saved above. It also has to come before
    // the fills and colours are read, as those differ between the ends.
    end = start;
    end.width = endWidth;
    if (hasFill) {
        start.fill.emplace();
        end.fill.emplace();
        readMorphFill(cursor, *start.fill, *end.fill, context);
        return;
    }
    start.colour = readRgba(cursor);
    end.colour = readRgba(cursor);
}

} // namespace

Shape readShape(Cursor& cursor, int shapeVersion, ReadContext& context)
{
    // A fresh style budget for this shape. The reads below follow the tag's order: bounds, version
    // 4 extras, fills, lines, records.
    context.shapeStyles = 0;
    Shape shape;
    shape.bounds = readRect(cursor);
    bool nonZero = false;
    if (shapeVersion >= 4) {
        readRect(cursor); // edge bounds
        nonZero = cursor.u8() & 0x04; // beside the scaling-stroke hints: the fill rule
    }
    ShapeLayer first;
    first.fills = readFillStyles(cursor, shapeVersion, context);
    first.lines = readLineStyles(cursor, shapeVersion, context);
    for (const ShapeLayer& layer : readRecords(cursor, shapeVersion, std::move(first), true, context))
        shape.layers.push_back(assembleLayer(layer, nonZero ? Qt::WindingFill : Qt::OddEvenFill));
    return shape;
}

QPainterPath readGlyph(Cursor& cursor, ReadContext& context)
{
    ShapeLayer glyph;
    // A glyph's records carry no style lists but do select fill 1. One default fill makes that
    // index valid; without it the index would become 0 and there would be no fill path to return.
    glyph.fills.resize(1);
    // Version 1 ignores the new-styles flag, so readRecords gives back exactly one layer.
    return assembleLayer(readRecords(cursor, 1, std::move(glyph), false, context).front()).fillPaths.front();
}

MorphShape readMorphShape(Cursor& cursor, int morphVersion, ReadContext& context)
{
    context.shapeStyles = 0;
    MorphShape morph;
    morph.startBounds = readRect(cursor);
    morph.endBounds = readRect(cursor);
    if (morphVersion >= 2) {
        readRect(cursor);
        readRect(cursor);
        cursor.u8();
    }
    const std::uint32_t offset = cursor.u32le();
    // The offset counts from the byte after the offset field itself: with the cursor at 40 there,
    // an offset of 100 puts the end edges at 140.
    const std::size_t endEdgesAt = cursor.pos() + offset;
    const int fillCount = readCount(cursor, true);
    // Start and end styles, and a third copy at each ratio drawn.
    chargeStyles(context, fillCount, 2 * sizeof(FillStyle));
    morph.startFills.resize(std::size_t(fillCount));
    morph.endFills.resize(std::size_t(fillCount));
    for (int i = 0; i < fillCount; ++i)
        readMorphFill(cursor, morph.startFills[std::size_t(i)], morph.endFills[std::size_t(i)], context);
    const int lineCount = readCount(cursor, true);
    chargeStyles(context, lineCount, 2 * sizeof(LineStyle));
    morph.startLines.resize(std::size_t(lineCount));
    morph.endLines.resize(std::size_t(lineCount));
    for (int i = 0; i < lineCount; ++i)
        readMorphLine(cursor, morphVersion, morph.startLines[std::size_t(i)], morph.endLines[std::size_t(i)], context);

    ShapeLayer styles;
    // The start edges are checked against the start lists. Both ends have equally many styles, so
    // an index that holds for one holds for the other.
    styles.fills = morph.startFills;
    styles.lines = morph.startLines;
    morph.startEdges = readRecords(cursor, 3, std::move(styles), false, context).front().edges;
    if (offset == 0 || endEdgesAt > cursor.size())
        fail("morph shape end edges outside the tag");
    cursor.seek(endEdgesAt);
    // An empty layer turns each style index of the end edges into 0. They supply geometry alone,
    // and the styles come from the start edge at the same place in the list.
    morph.endEdges = readRecords(cursor, 3, ShapeLayer{}, false, context).front().edges;
    // Edges are paired by position when interpolated, so lists of different length cannot be
    // matched.
    if (morph.startEdges.size() != morph.endEdges.size())
        fail("morph shape start and end edges differ in number");
    return morph;
}

} // namespace gf::swf
