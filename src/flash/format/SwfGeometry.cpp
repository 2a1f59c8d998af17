// Shape geometry: a layer's edges assembled into fill contours and stroke paths, and a morph
// shape's layer at a ratio. An edge carries the fill on its left (fill0) and on its right
// (fill1); each fill's edges, turned so that the fill lies on their right, are chained end to
// start into closed contours.
#include "flash/format/SwfGeometry.h"

#include <map>
#include <optional>
#include <set>

namespace gf::swf {
namespace {

// Turns a layer's loose edges into painter paths. assembleLayer puts each edge in the lists of the
// fills it bounds and appends it to the path of its stroke; chainContours then joins a fill's list
// by matching end points. morphLayer works one step earlier, blending paired styles and edges into
// a ShapeLayer of the form assembleLayer takes. Style indices in edges are 1-based, so they are
// lowered by one before use and must lie within the layer's lists.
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
    // Edges join only where their coordinates are exactly equal as doubles.
    std::map<std::pair<double, double>, std::vector<std::size_t>> starts;
    // Filled backwards so that back() is the lowest index: if edges 2 and 5 leave the same point,
    // 2 is taken first.
    for (std::size_t i = edges.size(); i-- > 0;)
        starts[{edges[i].from.x(), edges[i].from.y()}].push_back(i);
    std::vector<bool> used(edges.size(), false);
    auto nextFrom = [&](const QPointF& p) -> std::optional<std::size_t> {
        const auto it = starts.find({p.x(), p.y()});
        if (it == starts.end())
            return std::nullopt;
        auto& list = it->second;
        // An edge drawn as the first of a contour is still in its list, so used ones are dropped
        // here.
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
            // A contour ends on its first return to its start; other edges from that point open
            // contours of their own.
            if (e.to == edges[first].from)
                break;
            current = nextFrom(e.to);
        }
        path.closeSubpath();
    }
    return path;
}

double lerp(double a, double b, double t) { return a + (b - a) * t; }

QPointF lerp(const QPointF& a, const QPointF& b, double t) { return a + (b - a) * t; }

QColor lerp(const QColor& a, const QColor& b, double t)
{
    return QColor(qRound(lerp(a.red(), b.red(), t)), qRound(lerp(a.green(), b.green(), t)),
                  qRound(lerp(a.blue(), b.blue(), t)), qRound(lerp(a.alpha(), b.alpha(), t)));
}

QTransform lerp(const QTransform& a, const QTransform& b, double t)
{
    return QTransform(lerp(a.m11(), b.m11(), t), lerp(a.m12(), b.m12(), t), lerp(a.m21(), b.m21(), t),
                      lerp(a.m22(), b.m22(), t), lerp(a.dx(), b.dx(), t), lerp(a.dy(), b.dy(), t));
}

FillStyle lerp(const FillStyle& a, const FillStyle& b, double t)
{
    // What is not blended below, such as kind, bitmap and spread, comes from the start style;
    // start stops without a partner stay as they are.
    FillStyle fill = a;
    fill.colour = lerp(a.colour, b.colour, t);
    fill.matrix = lerp(a.matrix, b.matrix, t);
    fill.gradient.focal = lerp(a.gradient.focal, b.gradient.focal, t);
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

ShapePaths assembleLayer(const ShapeLayer& layer, Qt::FillRule fillRule)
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
        // Swapping the ends puts a left-hand fill on the right; a quadratic keeps its control
        // point when reversed. An edge from (0,0) to (100,0) with fill1 = 1 and fill0 = 2 enters
        // list 0 unchanged and list 1 from (100,0) to (0,0).
        if (e.fill0 != 0 && e.fill1 != e.fill0)
            addOutline(e.fill0, {e.to, e.control, e.from, e.curve}, e.line);
        if (e.line != 0) {
            QPainterPath& path = paths.linePaths[std::size_t(e.line - 1)];
            // Edges that follow on share a subpath, so the pen joins them instead of capping each.
            if (path.isEmpty() || path.currentPosition() != e.from)
                path.moveTo(e.from);
            addEdge(path, e.control, e.to, e.curve);
        }
    }
    // A fill without edges still gets an empty path, which keeps fills, fillPaths and fillRims
    // index for index.
    for (std::size_t i = 0; i < fillEdges.size(); ++i) {
        paths.fillPaths.push_back(chainContours(fillEdges[i]));
        paths.fillPaths.back().setFillRule(fillRule);
        paths.fillRims.push_back(bare[i] ? std::vector<int>() : std::vector<int>(rims[i].begin(), rims[i].end()));
    }
    return paths;
}

// The end lists are indexed by the sizes of the start lists and must be at least as long.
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
        Edge e = a;
        e.curve = a.curve || b.curve;
        e.from = lerp(a.from, b.from, t);
        e.to = lerp(a.to, b.to, t);
        // A straight (0,0)-(100,0) paired with a curve whose control is (50,40) has its own
        // control at (50,0), so halfway the control is (50,20).
        e.control = lerp(controlOf(a), controlOf(b), t);
        layer.edges.push_back(e);
    }
    return layer;
}

} // namespace gf::swf
