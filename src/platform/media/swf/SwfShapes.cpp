// Shapes: fill and line styles, the shape records (style changes, moves, straight and curved
// edges) and their assembly into paths. An edge carries the fill on its left (fill0) and on
// its right (fill1); each fill's edges, turned so that the fill lies on their right, are
// chained end to start into closed contours. Morph shapes keep both edge lists and are
// interpolated at drawing time.
#include "platform/media/swf/SwfParse.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace gf::swf {
namespace {

// Shape versions 1 and 2 store three colour bytes and later ones four. A wrong version here would
// shift every field that follows.
QColor readColour(Cursor& cursor, int shapeVersion)
{
    return shapeVersion >= 3 ? readRgba(cursor) : readRgb(cursor);
}

Gradient readGradient(Cursor& cursor, int shapeVersion, bool focal)
{
    Gradient gradient;
    const int head = cursor.u8();
    // One byte holds three values: 0x43 gives spread 1, interpolation 0 and 3 stops. Four bits
    // limit a gradient to 15 stops.
    gradient.spread = (head >> 6) & 3;
    gradient.interpolation = (head >> 4) & 3;
    const int count = head & 0x0F;
    for (int i = 0; i < count; ++i) {
        const double ratio = cursor.u8() / 255.0;
        gradient.stops.push_back({ratio, readColour(cursor, shapeVersion)});
    }
    if (focal)
        gradient.focal = std::clamp(readI16(cursor) / 256.0, -1.0, 1.0);
    return gradient;
}

FillStyle readFillStyle(Cursor& cursor, int shapeVersion)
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
        fill.gradient = readGradient(cursor, shapeVersion, type == 0x13);
        break;
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
        fill.kind = FillKind::Bitmap;
        fill.bitmap = cursor.u16le();
        fill.matrix = readMatrix(cursor);
        // The four bitmap types combine two choices: 0x40 and 0x42 tile while 0x41 and 0x43 clip,
        // and 0x40 and 0x41 smooth while the other two do not.
        fill.repeat = type == 0x40 || type == 0x42;
        fill.smooth = type == 0x40 || type == 0x41;
        break;
    default:
        // The length of a style depends on its type, so an unknown one cannot be stepped over and
        // the rest of the shape would be misread.
        fail("unknown fill style type " + std::to_string(type));
    }
    return fill;
}

// A count byte of 255 announces a 16-bit count, but only where extended is true; otherwise it
// means 255 entries.
int readCount(Cursor& cursor, bool extended)
{
    const int count = cursor.u8();
    return count == 0xFF && extended ? cursor.u16le() : count;
}

std::vector<FillStyle> readFillStyles(Cursor& cursor, int shapeVersion)
{
    std::vector<FillStyle> fills;
    const int count = readCount(cursor, shapeVersion >= 2);
    for (int i = 0; i < count; ++i)
        fills.push_back(readFillStyle(cursor, shapeVersion));
    return fills;
}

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
    // The flags fill exactly 16 bits (2 + 2 + 1 + 9 + 2), so every field must be consumed, used or
    // not, for the cursor to stand on the miter limit or on the colour or fill after it.
    BitReader bits(cursor);
    line.cap = capStyle(bits.ub(2));
    const unsigned join = bits.ub(2);
    line.join = joinStyle(join);
    const bool hasFill = bits.flag();
    bits.ub(3 + 5 + 1); // no-scale flags, pixel hinting, reserved, no-close
    bits.ub(2);         // end cap: one cap style for both ends here
    if (join == 2)
        line.miterLimit = cursor.u16le() / 256.0;
    return hasFill;
}

std::vector<LineStyle> readLineStyles(Cursor& cursor, int shapeVersion)
{
    std::vector<LineStyle> lines;
    const int count = readCount(cursor, true);
    for (int i = 0; i < count; ++i) {
        LineStyle line;
        line.width = cursor.u16le();
        if (shapeVersion < 4) {
            line.colour = readColour(cursor, shapeVersion);
        } else if (readLineFlags(cursor, line)) {
            line.fill = readFillStyle(cursor, shapeVersion);
        } else {
            line.colour = readRgba(cursor);
        }
        lines.push_back(line);
    }
    return lines;
}

// Reads SHAPERECORDs into layers; the first layer's styles are given. NewStyles records
// start a new layer (not allowed where stylesAllowed is false).
std::vector<ShapeLayer> readRecords(Cursor& cursor, int shapeVersion, ShapeLayer first, bool stylesAllowed)
{
    std::vector<ShapeLayer> layers{std::move(first)};
    BitReader bits(cursor);
    int fillBits = static_cast<int>(bits.ub(4));
    int lineBits = static_cast<int>(bits.ub(4));
    std::int64_t x = 0, y = 0;
    int fill0 = 0, fill1 = 0, line = 0;
    // Indices count from 1, with 0 for no style. One beyond the current list becomes 0, which lets
    // assembleLayer subtract 1 and index without checking again.
    auto style = [&](int index, std::size_t count) { return index >= 0 && std::size_t(index) <= count ? index : 0; };
    for (;;) {
        if (!bits.flag()) {
            const unsigned flags = bits.ub(5);
            if (flags == 0)
                break;
            if (flags & 0x01) {
                const int n = static_cast<int>(bits.ub(5));
                // A move gives an absolute position in the shape, unlike the edges below, which
                // add deltas to the current point.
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
                // Glyphs never get here, as they are read as version 1, where the flag is ignored.
                // Morph shapes do, and must stay in one layer because readMorphShape takes only
                // the first.
                if (!stylesAllowed)
                    fail("new styles inside a shape that cannot have them");
                // The style lists are byte-aligned and read through the cursor itself, so the rest
                // of the current byte is dropped first. The new index widths follow directly after
                // the lists.
                bits.align();
                ShapeLayer next;
                next.fills = readFillStyles(cursor, shapeVersion);
                next.lines = readLineStyles(cursor, shapeVersion);
                // Adding a layer may move the vector's elements, so the reference layer must not
                // be used after this.
                layers.push_back(std::move(next));
                fillBits = static_cast<int>(bits.ub(4));
                lineBits = static_cast<int>(bits.ub(4));
                fill0 = fill1 = line = 0;
            }
            continue;
        }
        Edge edge;
        edge.from = QPointF(double(x), double(y));
        const bool straight = bits.flag();
        // The stored width is two less than the real one, giving deltas of 2 to 17 bits.
        const int n = static_cast<int>(bits.ub(4)) + 2;
        if (straight) {
            std::int64_t dx = 0, dy = 0;
            // The first flag means that both deltas are stored. Otherwise a second flag picks the
            // single one: set for a vertical line, clear for a horizontal one.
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
            // The control point is relative to the start and the end point relative to the control
            // point. From (100, 100), deltas (50, 0) and (50, 50) give control (150, 100) and end
            // (200, 150).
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

void addEdge(QPainterPath& path, const QPointF& control, const QPointF& to, bool curve)
{
    if (curve)
        path.quadTo(control, to);
    else
        path.lineTo(to);
}

struct Directed {
    QPointF from, control, to;
    bool curve;
};

// Chains the edges of one fill, each turned so the fill lies on its right, into contours.
QPainterPath chainContours(const std::vector<Directed>& edges)
{
    // Points are matched exactly, with no tolerance. That works because record coordinates are
    // whole numbers, and morphLayer computes equal pairs of points to equal results.
    std::map<std::pair<double, double>, std::vector<std::size_t>> starts;
    // Filled from the last edge to the first, so that back() is the earliest edge in file order
    // and used ones can be popped cheaply.
    for (std::size_t i = edges.size(); i-- > 0;)
        starts[{edges[i].from.x(), edges[i].from.y()}].push_back(i);
    std::vector<bool> used(edges.size(), false);
    auto nextFrom = [&](const QPointF& p) -> std::optional<std::size_t> {
        const auto it = starts.find({p.x(), p.y()});
        if (it == starts.end())
            return std::nullopt;
        auto& list = it->second;
        while (!list.empty() && used[list.back()])
            list.pop_back();
        if (list.empty())
            return std::nullopt;
        return list.back();
    };

    QPainterPath path;
    for (std::size_t first = 0; first < edges.size(); ++first) {
        if (used[first])
            continue;
        path.moveTo(edges[first].from);
        std::optional<std::size_t> current = first;
        while (current) {
            const Directed& e = edges[*current];
            used[*current] = true;
            addEdge(path, e.control, e.to, e.curve);
            if (e.to == edges[first].from)
                break;
            current = nextFrom(e.to);
        }
        // A chain that found no next edge is closed too, with a straight line back to its start.
        path.closeSubpath();
    }
    return path;
}

// Morph styles: a start and an end style read side by side.
void readMorphFill(Cursor& cursor, FillStyle& start, FillStyle& end)
{
    const int type = cursor.u8();
    switch (type) {
    case 0x00:
        start.colour = readRgba(cursor);
        end.colour = readRgba(cursor);
        break;
    case 0x10:
    case 0x12:
    case 0x13: {
        // One type byte serves both styles, so kind, spread, interpolation, bitmap and number of
        // stops agree between start and end. The blending of two fills relies on this and takes
        // them from the start.
        start.kind = end.kind = type == 0x10 ? FillKind::Linear : type == 0x12 ? FillKind::Radial : FillKind::Focal;
        start.matrix = readMatrix(cursor);
        end.matrix = readMatrix(cursor);
        const int head = cursor.u8();
        start.gradient.spread = end.gradient.spread = (head >> 6) & 3;
        start.gradient.interpolation = end.gradient.interpolation = (head >> 4) & 3;
        for (int i = 0, count = head & 0x0F; i < count; ++i) {
            // Stops are interleaved: start ratio and colour, then end ratio and colour. The reads
            // sit in separate statements to keep that order.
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

void readMorphLine(Cursor& cursor, int morphVersion, LineStyle& start, LineStyle& end)
{
    start.width = cursor.u16le();
    end.width = cursor.u16le();
    // Version 1 has no flags, and the short circuit keeps them from being read. In version 2 the
    // flags are stored once for both ends and tell whether two fills or two colours follow.
    if (morphVersion >= 2 && readLineFlags(cursor, start)) {
        end.cap = start.cap;
        end.join = start.join;
        end.miterLimit = start.miterLimit;
        // Both fills are created together, so a morph line has either two fills or none, as
        // morphLayer expects.
        start.fill.emplace();
        end.fill.emplace();
        readMorphFill(cursor, *start.fill, *end.fill);
        return;
    }
    end.cap = start.cap;
    end.join = start.join;
    end.miterLimit = start.miterLimit;
    start.colour = readRgba(cursor);
    end.colour = readRgba(cursor);
}

double lerp(double a, double b, double t) { return a + (b - a) * t; }

QPointF lerp(const QPointF& a, const QPointF& b, double t) { return a + (b - a) * t; }

QColor lerp(const QColor& a, const QColor& b, double t)
{
    // Channels are rounded, not cut off: halfway between 0 and 255 is 127.5, which becomes 128.
    return QColor(qRound(lerp(a.red(), b.red(), t)), qRound(lerp(a.green(), b.green(), t)),
                  qRound(lerp(a.blue(), b.blue(), t)), qRound(lerp(a.alpha(), b.alpha(), t)));
}

QTransform lerp(const QTransform& a, const QTransform& b, double t)
{
    // Each of the six affine elements is blended separately; the matrix is not split into rotation
    // and scale.
    return QTransform(lerp(a.m11(), b.m11(), t), lerp(a.m12(), b.m12(), t), lerp(a.m21(), b.m21(), t),
                      lerp(a.m22(), b.m22(), t), lerp(a.dx(), b.dx(), t), lerp(a.dy(), b.dy(), t));
}

FillStyle lerp(const FillStyle& a, const FillStyle& b, double t)
{
    FillStyle fill = a;
    fill.colour = lerp(a.colour, b.colour, t);
    fill.matrix = lerp(a.matrix, b.matrix, t);
    fill.gradient.focal = lerp(a.gradient.focal, b.gradient.focal, t);
    // Checking both sizes protects the access to b; stops without a partner keep the start's
    // values.
    for (std::size_t i = 0; i < fill.gradient.stops.size() && i < b.gradient.stops.size(); ++i) {
        fill.gradient.stops[i].ratio = lerp(a.gradient.stops[i].ratio, b.gradient.stops[i].ratio, t);
        fill.gradient.stops[i].colour = lerp(a.gradient.stops[i].colour, b.gradient.stops[i].colour, t);
    }
    return fill;
}

// The end edges' points for a start edge's kind: a straight edge paired with a curve
// becomes a curve through its midpoint.
QPointF controlOf(const Edge& e) { return e.curve ? e.control : (e.from + e.to) / 2; }

} // namespace

Shape readShape(Cursor& cursor, int shapeVersion)
{
    Shape shape;
    shape.bounds = readRect(cursor);
    if (shapeVersion >= 4) {
        readRect(cursor); // edge bounds
        cursor.u8();      // scaling-stroke flags
    }
    ShapeLayer first;
    first.fills = readFillStyles(cursor, shapeVersion);
    first.lines = readLineStyles(cursor, shapeVersion);
    // Each layer is assembled separately because its edges index that layer's own style lists.
    // Layers are kept in file order.
    for (const ShapeLayer& layer : readRecords(cursor, shapeVersion, std::move(first), true))
        shape.layers.push_back(assembleLayer(layer));
    return shape;
}

QPainterPath readGlyph(Cursor& cursor)
{
    ShapeLayer glyph;
    // A glyph has no style lists, yet its edges refer to fill 1. This placeholder makes that index
    // valid and guarantees one fill path, so front() also works for a glyph without edges, such as
    // a space.
    glyph.fills.resize(1);
    return assembleLayer(readRecords(cursor, 1, std::move(glyph), false).front()).fillPaths.front();
}

MorphShape readMorphShape(Cursor& cursor, int morphVersion)
{
    MorphShape morph;
    morph.startBounds = readRect(cursor);
    morph.endBounds = readRect(cursor);
    if (morphVersion >= 2) {
        readRect(cursor);
        readRect(cursor);
        cursor.u8();
    }
    const std::uint32_t offset = cursor.u32le();
    // The offset counts from just after its own field: with the cursor at 30 and an offset of 200,
    // the end edges begin at 230.
    const std::size_t endEdgesAt = cursor.pos() + offset;
    const int fillCount = readCount(cursor, true);
    morph.startFills.resize(std::size_t(fillCount));
    morph.endFills.resize(std::size_t(fillCount));
    for (int i = 0; i < fillCount; ++i)
        readMorphFill(cursor, morph.startFills[std::size_t(i)], morph.endFills[std::size_t(i)]);
    const int lineCount = readCount(cursor, true);
    morph.startLines.resize(std::size_t(lineCount));
    morph.endLines.resize(std::size_t(lineCount));
    for (int i = 0; i < lineCount; ++i)
        readMorphLine(cursor, morphVersion, morph.startLines[std::size_t(i)], morph.endLines[std::size_t(i)]);

    ShapeLayer styles;
    // Copies, needed so that readRecords accepts the style indices of the start edges; the morph
    // keeps its own lists for blending.
    styles.fills = morph.startFills;
    styles.lines = morph.startLines;
    morph.startEdges = readRecords(cursor, 3, std::move(styles), false).front().edges;
    if (offset == 0 || endEdgesAt > cursor.size())
        fail("morph shape end edges outside the tag");
    cursor.seek(endEdgesAt);
    // With no styles given, every index of the end edges becomes 0. That does no harm, since
    // morphLayer takes the indices from the start edges.
    morph.endEdges = readRecords(cursor, 3, ShapeLayer{}, false).front().edges;
    // morphLayer pairs the two lists by position, so equal sizes are what keeps its access to
    // endEdges within bounds.
    if (morph.startEdges.size() != morph.endEdges.size())
        fail("morph shape start and end edges differ in number");
    return morph;
}

ShapePaths assembleLayer(const ShapeLayer& layer)
{
    ShapePaths paths;
    paths.fills = layer.fills;
    paths.lines = layer.lines;
    std::vector<std::vector<Directed>> fillEdges(layer.fills.size());
    std::vector<std::set<int>> rims(layer.fills.size());
    std::vector<bool> bare(layer.fills.size(), false);
    const auto addOutline = [&](int fill, const Directed& edge, int line) {
        fillEdges[std::size_t(fill - 1)].push_back(edge);
        if (line == 0)
            bare[std::size_t(fill - 1)] = true;
        else
            rims[std::size_t(fill - 1)].insert(line - 1);
    };
    paths.linePaths.resize(layer.lines.size());
    for (const Edge& e : layer.edges) {
        // The same fill on both sides is inside it: no boundary there.
        if (e.fill1 != 0 && e.fill1 != e.fill0)
            addOutline(e.fill1, {e.from, e.control, e.to, e.curve}, e.line);
        // fill0 lies on the left, so start and end are swapped to bring it to the right. The
        // control point stays, as a quadratic curve is the same backwards.
        if (e.fill0 != 0 && e.fill1 != e.fill0)
            addOutline(e.fill0, {e.to, e.control, e.from, e.curve}, e.line);
        if (e.line != 0) {
            QPainterPath& path = paths.linePaths[std::size_t(e.line - 1)];
            // A new subpath starts only where the line is interrupted. Moving for each edge would
            // break the stroke into pieces with caps where joins belong.
            if (path.isEmpty() || path.currentPosition() != e.from)
                path.moveTo(e.from);
            addEdge(path, e.control, e.to, e.curve);
        }
    }
    for (std::size_t i = 0; i < fillEdges.size(); ++i) {
        paths.fillPaths.push_back(chainContours(fillEdges[i]));
        paths.fillRims.push_back(bare[i] ? std::vector<int>() : std::vector<int>(rims[i].begin(), rims[i].end()));
    }
    return paths;
}

// Builds an ordinary layer for the moment t, from 0 (start) to 1 (end), ready for assembleLayer.
// Cap, join and miter limit come from the start line, which shares them with the end.
ShapeLayer morphLayer(const MorphShape& morph, double t)
{
    ShapeLayer layer;
    for (std::size_t i = 0; i < morph.startFills.size(); ++i)
        layer.fills.push_back(lerp(morph.startFills[i], morph.endFills[i], t));
    for (std::size_t i = 0; i < morph.startLines.size(); ++i) {
        LineStyle line = morph.startLines[i];
        const LineStyle& end = morph.endLines[i];
        line.width = lerp(line.width, end.width, t);
        line.colour = lerp(line.colour, end.colour, t);
        if (line.fill && end.fill)
            line.fill = lerp(*line.fill, *end.fill, t);
        layer.lines.push_back(line);
    }
    for (std::size_t i = 0; i < morph.startEdges.size(); ++i) {
        const Edge& a = morph.startEdges[i];
        const Edge& b = morph.endEdges[i];
        // The copy brings along the start edge's fill and line indices, the only ones that are
        // valid.
        Edge e = a;
        // If either edge is curved, the result is too. The straight one then contributes its
        // midpoint as control point: (0, 0) to (100, 0) gives (50, 0), which still draws a
        // straight line.
        e.curve = a.curve || b.curve;
        e.from = lerp(a.from, b.from, t);
        e.to = lerp(a.to, b.to, t);
        e.control = lerp(controlOf(a), controlOf(b), t);
        layer.edges.push_back(e);
    }
    return layer;
}

} // namespace gf::swf
