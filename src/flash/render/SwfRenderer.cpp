#include "flash/render/SwfRenderer.h"

#include "flash/render/SwfTextField.h"

#include "flash/format/SwfGeometry.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

namespace gf::swf {
namespace {

// The gradient square of every SWF gradient: -16384..16384 twips on both axes.
constexpr double GradientHalf = 16384;
// Entries of a gradient's colour ramp, as the reference player samples a gradient.
constexpr int RampEntries = 256;

double toLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double toSrgb(double c) { return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055; }

QColor mixLinear(const QColor& a, const QColor& b, double t)
{
    auto mix = [t](double x, double y) { return toSrgb(toLinear(x) + (toLinear(y) - toLinear(x)) * t); };
    return QColor::fromRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())),
                            float(mix(a.blueF(), b.blueF())), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

QColor mixSrgb(const QColor& a, const QColor& b, double t)
{
    auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())),
                            float(mix(a.blueF(), b.blueF())), float(mix(a.alphaF(), b.alphaF())));
}

// The colour at position t of the ramp. The stops are taken in record order: the first stop
// whose ratio reaches t closes the span that holds t, so stops that share a ratio make a hard
// step (the first colour up to it, the second after), and a ratio that goes backwards closes
// its span at once, as the reference player draws them.
QColor rampColour(const std::vector<GradientStop>& stops, const std::vector<QColor>& colours, bool linear, double t)
{
    std::size_t k = 0;
    while (k < stops.size() && stops[k].ratio < t)
        ++k;
    if (k == 0)
        return colours.front();
    if (k == stops.size())
        return colours.back();
    const double from = stops[k - 1].ratio, to = stops[k].ratio;
    const double f = to > from ? std::clamp((t - from) / (to - from), 0.0, 1.0) : 1.0;
    return linear ? mixLinear(colours[k - 1], colours[k], f) : mixSrgb(colours[k - 1], colours[k], f);
}

// The gradient as Qt stops: its ramp sampled at every entry, so Qt's own mixing between two
// neighbours changes nothing.
QGradientStops gradientStops(const Gradient& gradient, const ColorTransform& colour)
{
    std::vector<QColor> colours;
    colours.reserve(gradient.stops.size());
    for (const GradientStop& stop : gradient.stops)
        colours.push_back(colour.apply(stop.colour));
    QGradientStops stops;
    stops.reserve(RampEntries);
    for (int i = 0; i < RampEntries; ++i) {
        const double t = double(i) / (RampEntries - 1);
        stops.append({t, rampColour(gradient.stops, colours, gradient.interpolation == 1, t)});
    }
    return stops;
}

QImage tint(const QImage& image, const ColorTransform& colour)
{
    QImage result = image.copy();
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x)
            line[x] = qPremultiply(colour.apply(QColor::fromRgba(qUnpremultiply(line[x]))).rgba());
    }
    return result;
}

// Draws image at bitmap coordinates with its edge pixels extended over `need`, as a clipped
// bitmap fill does.
void drawClamped(QPainter& painter, const QImage& image, const QRectF& need)
{
    const double w = image.width(), h = image.height();
    const double left = std::min(need.left(), 0.0), top = std::min(need.top(), 0.0);
    const double right = std::max(need.right(), w), bottom = std::max(need.bottom(), h);
    const double xs[] = {left, 0, w, right};
    const double ys[] = {top, 0, h, bottom};
    // The bands beside the picture repeat its first or last column or row.
    const QRectF columns[] = {{0, 0, 1, h}, {0, 0, w, h}, {w - 1, 0, 1, h}};
    const QRectF rows[] = {{0, 0, w, 1}, {0, 0, w, h}, {0, h - 1, w, 1}};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const QRectF target(QPointF(xs[col], ys[row]), QPointF(xs[col + 1], ys[row + 1]));
            if (target.isEmpty())
                continue;
            const QRectF source = columns[col] & rows[row];
            painter.drawImage(target, image, source);
        }
    }
}

} // namespace

qint64 pixelCount(const QRegion& region)
{
    qint64 pixels = 0;
    for (const QRect& rect : region)
        pixels += qint64(rect.width()) * rect.height();
    return pixels;
}

QTransform StageTransform(const QRectF& frameRect, const QSize& target, int scaleMode, int alignMode)
{
    const double stageW = frameRect.width() / TwipsPerPixel, stageH = frameRect.height() / TwipsPerPixel;
    if (stageW <= 0 || stageH <= 0)
        return QTransform::fromScale(1 / TwipsPerPixel, 1 / TwipsPerPixel);
    const double fitX = target.width() / stageW, fitY = target.height() / stageH;
    double sx = 1, sy = 1;
    switch (scaleMode) {
    case 1: sx = sy = std::max(fitX, fitY); break;
    case 2: sx = fitX; sy = fitY; break;
    case 3: break;
    default: sx = sy = std::min(fitX, fitY); break;
    }
    const double spareX = target.width() - stageW * sx, spareY = target.height() - stageH * sy;
    const double dx = (alignMode & 1) ? 0 : (alignMode & 2) ? spareX : spareX / 2;
    const double dy = (alignMode & 4) ? 0 : (alignMode & 8) ? spareY : spareY / 2;
    return QTransform::fromTranslate(-frameRect.left(), -frameRect.top()) *
           QTransform::fromScale(sx / TwipsPerPixel, sy / TwipsPerPixel) * QTransform::fromTranslate(dx, dy);
}

QRegion SwfRenderer::render(QImage& target, const TimelineState& root, const QTransform& stage, QRgb background)
{
    Scene scene;
    std::vector<std::uint16_t> path;
    collect(scene, root, stage, {}, 0, path);
    const bool holdsLastFrame = !scene_.empty() && target.cacheKey() == targetKey_ && stage == stage_ && background == background_;
    QRegion damage = holdsLastFrame ? changes(scene_, scene) & target.rect() : QRegion(target.rect());
    // Clipping to many pieces costs more than it saves once they cover much of the screen.
    if (pixelCount(damage) * 2 > qint64(target.width()) * target.height())
        damage = target.rect();
    if (!damage.isEmpty()) {
        QPainter painter(&target);
        painter.setClipRegion(damage);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(target.rect(), QColor::fromRgb(background));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setRenderHint(QPainter::Antialiasing);
        drawing_ = damage;
        frame_ = &target;
        draw(painter, root, stage);
        frame_ = nullptr;
        cache_.endFrame();
    }
    scene_ = std::move(scene);
    targetKey_ = target.cacheKey();
    stage_ = stage;
    background_ = background;
    return damage;
}

QRect SwfRenderer::collect(Scene& scene, const TimelineState& timeline, const QTransform& transform,
                           const ColorTransform& colour, int nesting, std::vector<std::uint16_t>& path)
{
    // A clip layer decides what shows of the objects it masks, so their areas are its area too.
    std::vector<std::pair<Drawn*, std::uint16_t>> masks;
    QRect covered;
    for (const auto& [depth, object] : timeline.list) {
        const ColorTransform combined = object.colour.then(colour);
        const bool isMask = object.clipDepth > depth;
        const Character* character = movie_.character(object.character);
        if ((!character && !object.text) || (!isMask && combined.mult[3] <= 0 && combined.add[3] <= 0))
            continue;
        path.push_back(depth);
        const QTransform at = object.matrix * transform;
        Drawn& drawn = scene[path];
        drawn.character = object.character;
        drawn.ratio = object.ratio;
        drawn.clipDepth = object.clipDepth;
        drawn.matrix = {at.m11(), at.m12(), at.m21(), at.m22(), at.dx(), at.dy()};
        drawn.colour = RasterCache::poseOf(object.character, object.ratio, at, combined).colour;
        if (object.sprite)
            drawn.area = nesting < SwfPlayer::MaxNesting ? collect(scene, *object.sprite, at, combined, nesting + 1, path) : QRect();
        else if (object.text) {
            drawn.area = object.visible ? deviceArea(object.text->area(), at) : QRect();
            drawn.revision = object.text->revision();
        } else
            drawn.area = deviceArea(bounds(object, *character), at);
        path.pop_back();
        std::erase_if(masks, [depth = depth](const auto& mask) { return mask.second < depth; });
        for (const auto& mask : masks)
            mask.first->area |= drawn.area;
        covered |= drawn.area;
        if (isMask)
            masks.emplace_back(&drawn, object.clipDepth);
    }
    return covered;
}

QRegion SwfRenderer::changes(const Scene& before, const Scene& after)
{
    QRegion changed;
    auto old = before.begin();
    auto now = after.begin();
    while (old != before.end() || now != after.end()) {
        if (now == after.end() || (old != before.end() && old->first < now->first)) {
            changed += (old++)->second.area;
        } else if (old == before.end() || now->first < old->first) {
            changed += (now++)->second.area;
        } else {
            if (!(old->second == now->second))
                changed += QRegion(old->second.area) + now->second.area;
            ++old;
            ++now;
        }
    }
    return changed;
}

QRect SwfRenderer::deviceArea(const QRectF& bounds, const QTransform& transform)
{
    // A straight hairline has bounds of no height or no width, and is still drawn.
    if (bounds.isNull() || bounds.width() < 0 || bounds.height() < 0)
        return {};
    // Antialiased edges and one-pixel hairlines reach past the geometry.
    constexpr int Edge = 2;
    constexpr int Far = 1 << 24;  // pixels; what reaches past it counts as everywhere
    const QRectF device = RasterCache::snapped(transform).mapRect(bounds);
    if (!(device.width() >= 0 && device.height() >= 0) || !(std::abs(device.left()) < Far && std::abs(device.top()) < Far && device.width() < Far &&
                               device.height() < Far))
        return QRect(-Far, -Far, 2 * Far, 2 * Far);
    return device.toAlignedRect().adjusted(-Edge, -Edge, Edge, Edge);
}

void SwfRenderer::draw(QPainter& painter, const TimelineState& timeline, const QTransform& transform,
                       const ColorTransform& colour, int nesting)
{
    struct Mask {
        std::uint16_t until;
        QPainterPath area;
    };
    std::vector<Mask> masks;
    for (const auto& [depth, object] : timeline.list) {
        std::erase_if(masks, [depth = depth](const Mask& m) { return m.until < depth; });
        if (object.clipDepth > depth) {
            masks.push_back({object.clipDepth, outline(object, object.matrix * transform, nesting)});
            continue;
        }
        if (masks.empty()) {
            drawObject(painter, object, transform, colour, nesting);
            continue;
        }
        painter.save();
        painter.resetTransform();
        for (const Mask& mask : masks)
            painter.setClipPath(mask.area, Qt::IntersectClip);
        ++masks_;
        drawObject(painter, object, transform, colour, nesting);
        --masks_;
        painter.restore();
    }
}

void SwfRenderer::drawObject(QPainter& painter, const DisplayObject& object, const QTransform& parent,
                             const ColorTransform& parentColour, int nesting)
{
    const ColorTransform colour = object.colour.then(parentColour);
    if (colour.mult[3] <= 0 && colour.add[3] <= 0)
        return; // fully transparent, with everything inside it
    const QTransform transform = object.matrix * parent;
    if (object.text) {
        // Text changes without its character changing: drawn each time, never cached.
        if (object.visible && drawing_.intersects(deviceArea(object.text->area(), transform)))
            object.text->draw(painter, transform, colour);
        return;
    }
    const Character* character = movie_.character(object.character);
    if (!character)
        return;
    if (object.sprite) {
        if (nesting < SwfPlayer::MaxNesting)
            draw(painter, *object.sprite, transform, colour, nesting + 1);
        return;
    }
    const QRectF area = bounds(object, *character);
    if (!drawing_.intersects(deviceArea(area, transform)))
        return;
    const auto drawCharacter = [&](QPainter& target, const QTransform& at) {
        if (const auto* shape = std::get_if<Shape>(character))
            drawLayers(target, shape->layers, at, colour);
        else if (const auto* morph = std::get_if<MorphShape>(character))
            drawLayers(target, morphPaths(object.character, *morph, object.ratio), at, colour);
        else if (const auto* text = std::get_if<Text>(character))
            drawText(target, *text, at, colour);
        else if (std::holds_alternative<Bitmap>(*character))
            drawBitmap(target, object.character, at, colour);
    };
    const bool isMorph = std::holds_alternative<MorphShape>(*character);
    const auto pose = RasterCache::poseOf(object.character, isMorph ? object.ratio : 0, transform, colour);
    const QTransform placed = RasterCache::snapped(transform);
    if (cache_.draw(painter, pose, placed, area, drawCharacter))
        return;
    drawCharacter(painter, placed);
}

void SwfRenderer::drawBitmap(QPainter& painter, std::uint16_t id, const QTransform& transform, const ColorTransform& colour)
{
    if (const QImage* image = bitmap(id, colour)) {
        painter.setWorldTransform(QTransform::fromScale(TwipsPerPixel, TwipsPerPixel) * transform);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(0, 0, *image);
    }
}

QRectF SwfRenderer::bounds(const DisplayObject& object, const Character& character)
{
    if (const auto* morph = std::get_if<MorphShape>(&character))
        return layersBounds(morphPaths(object.character, *morph, object.ratio));
    if (const auto* bitmap = std::get_if<Bitmap>(&character))
        return QRectF(QPointF(0, 0), QSizeF(bitmap->image.size()) * TwipsPerPixel);
    const auto known = bounds_.find(object.character);
    if (known != bounds_.end())
        return known->second;
    QRectF area;
    if (const auto* shape = std::get_if<Shape>(&character))
        area = layersBounds(shape->layers);
    else if (const auto* text = std::get_if<Text>(&character))
        area = textBounds(*text);
    bounds_.emplace(object.character, area);
    return area;
}

QRectF SwfRenderer::layersBounds(const std::vector<ShapePaths>& layers)
{
    QRectF area;
    for (const ShapePaths& layer : layers) {
        for (const QPainterPath& path : layer.fillPaths)
            if (!path.isEmpty())
                area |= path.controlPointRect();
        for (std::size_t i = 0; i < layer.lines.size(); ++i) {
            if (layer.linePaths[i].isEmpty())
                continue;
            // Square caps reach out by half the width diagonally, miter joins up to the limit.
            const LineStyle& line = layer.lines[i];
            const double factor = line.join == Qt::MiterJoin ? std::max(line.miterLimit, M_SQRT2) : M_SQRT2;
            const double reach = line.width / 2 * factor;
            area |= layer.linePaths[i].controlPointRect().adjusted(-reach, -reach, reach, reach);
        }
    }
    return area;
}

QRectF SwfRenderer::textBounds(const Text& text)
{
    QRectF area;
    for (const TextRun& run : text.runs) {
        const Character* character = movie_.character(run.font);
        const auto* font = character ? std::get_if<Font>(character) : nullptr;
        if (!font)
            continue;
        const double scale = run.height / font->emSquare;
        for (const auto& [glyph, origin] : run.glyphs)
            if (glyph >= 0 && std::size_t(glyph) < font->glyphs.size())
                area |= (QTransform::fromScale(scale, scale) * QTransform::fromTranslate(origin.x(), origin.y()))
                            .mapRect(font->glyphs[std::size_t(glyph)].controlPointRect());
    }
    return text.matrix.mapRect(area);
}

void SwfRenderer::drawLayers(QPainter& painter, const std::vector<ShapePaths>& layers, const QTransform& transform,
                             const ColorTransform& colour)
{
    for (const ShapePaths& layer : layers) {
        for (std::size_t i = 0; i < layer.fills.size(); ++i) {
            if (layer.fillPaths[i].isEmpty())
                continue;
            // Under an opaque rim the fill's own edge never shows: it needs no antialiasing.
            const bool hidden = rimHidesEdge(layer, layer.fillRims[i], transform, colour);
            painter.setRenderHint(QPainter::Antialiasing, !hidden);
            fillPath(painter, layer.fillPaths[i], layer.fills[i], transform, colour);
            painter.setRenderHint(QPainter::Antialiasing);
        }
        for (std::size_t i = 0; i < layer.lines.size(); ++i)
            if (!layer.linePaths[i].isEmpty())
                strokePath(painter, layer.linePaths[i], layer.lines[i], transform, colour);
    }
}

bool SwfRenderer::rimHidesEdge(const ShapePaths& layer, const std::vector<int>& rim, const QTransform& transform,
                               const ColorTransform& colour)
{
    // Pixels where an aliased edge differs from an antialiased one lie within a pixel's
    // diagonal of it; a round-capped, round-joined stroke covers them when half its width is
    // at least that.
    constexpr double MinimumWidth = 4; // device pixels, with half a pixel to spare
    const double scale = std::sqrt(std::abs(transform.determinant()));
    return !rim.empty() && std::ranges::all_of(rim, [&](int index) {
        const LineStyle& line = layer.lines[std::size_t(index)];
        return !line.fill && line.cap == Qt::RoundCap && line.endCap == Qt::RoundCap && line.join == Qt::RoundJoin &&
               !line.noHScale && !line.noVScale && line.width * scale >= MinimumWidth && colour.apply(line.colour).alpha() == 255;
    });
}

QBrush SwfRenderer::brush(const FillStyle& fill, const ColorTransform& colour)
{
    switch (fill.kind) {
    case FillKind::Solid:
        return QBrush(colour.apply(fill.colour));
    case FillKind::Bitmap: {
        const QImage* image = bitmap(fill.bitmap, colour);
        if (!image)
            return Qt::NoBrush;
        QBrush brush(*image);
        brush.setTransform(fill.matrix);
        return brush;
    }
    default: {
        if (fill.gradient.stops.empty())
            return Qt::NoBrush;
        QGradient gradient = fill.kind == FillKind::Linear
                                 ? QGradient(QLinearGradient(-GradientHalf, 0, GradientHalf, 0))
                                 : QGradient(QRadialGradient(QPointF(0, 0), GradientHalf,
                                                             QPointF(fill.gradient.focal * GradientHalf, 0)));
        gradient.setStops(gradientStops(fill.gradient, colour));
        gradient.setSpread(fill.gradient.spread == 1   ? QGradient::ReflectSpread
                           : fill.gradient.spread == 2 ? QGradient::RepeatSpread
                                                       : QGradient::PadSpread);
        QBrush brush(gradient);
        brush.setTransform(fill.matrix);
        return brush;
    }
    }
}

void SwfRenderer::fillPath(QPainter& painter, const QPainterPath& path, const FillStyle& fill,
                           const QTransform& transform, const ColorTransform& colour)
{
    painter.setWorldTransform(transform);
    if (fill.kind != FillKind::Bitmap) {
        painter.fillPath(path, brush(fill, colour));
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, fill.smooth);
    if (fill.repeat) {
        painter.fillPath(path, brush(fill, colour));
        return;
    }
    const QImage* image = bitmap(fill.bitmap, colour);
    if (!image || !fill.matrix.isInvertible())
        return;
    painter.save();
    painter.setClipPath(path, Qt::IntersectClip);
    painter.setWorldTransform(fill.matrix * transform);
    drawClamped(painter, *image, fill.matrix.inverted().mapRect(path.boundingRect()));
    painter.restore();
}

void SwfRenderer::strokePath(QPainter& painter, const QPainterPath& path, const LineStyle& line,
                             const QTransform& transform, const ColorTransform& colour)
{
    if (strokeDirectly(painter, path, line, transform, colour))
        return;
    const QBrush paint = line.fill ? brush(*line.fill, colour) : QBrush(colour.apply(line.colour));
    QPen pen(paint, line.width);
    const double onScreen = screenWidth(line, transform);
    // Strokes thinner than a pixel on screen are drawn one pixel wide, as hairlines; a stroke
    // that does not scale keeps its width in pixels.
    if (onScreen < 1 || line.noHScale || line.noVScale) {
        pen.setCosmetic(true);
        pen.setWidthF(std::max(onScreen, 1.0));
    }
    const bool twoCaps = line.cap != line.endCap && !pen.isCosmetic();
    pen.setCapStyle(twoCaps ? Qt::FlatCap : line.cap);
    pen.setJoinStyle(line.join);
    pen.setMiterLimit(line.miterLimit);
    painter.setWorldTransform(transform);
    painter.strokePath(path, pen);
    if (twoCaps)
        drawCaps(painter, path, line, paint);
}

double SwfRenderer::screenWidth(const LineStyle& line, const QTransform& transform)
{
    const double xScale = std::hypot(transform.m11(), transform.m12());
    const double yScale = std::hypot(transform.m21(), transform.m22());
    if (line.noHScale && line.noVScale)
        return line.width / TwipsPerPixel;
    if (line.noHScale)
        return line.width * yScale;
    if (line.noVScale)
        return line.width * xScale;
    return line.width * std::sqrt(std::abs(transform.determinant()));
}

void SwfRenderer::drawCaps(QPainter& painter, const QPainterPath& path, const LineStyle& line, const QBrush& paint)
{
    // Each open subpath gets the start cap at its first point and the end cap at its last,
    // each pointing along the subpath there; the flat pen drew the rest.
    const double half = line.width / 2;
    const auto cap = [&](Qt::PenCapStyle style, QPointF at, QPointF outward) {
        const double length = std::hypot(outward.x(), outward.y());
        if (style == Qt::FlatCap || length == 0)
            return;
        const QPointF along = outward / length * half, across(-along.y(), along.x());
        QPainterPath shape;
        if (style == Qt::RoundCap)
            shape.addEllipse(at, half, half);
        else
            shape.addPolygon(QPolygonF({at + across, at + across + along, at - across + along, at - across, at + across}));
        painter.fillPath(shape, paint);
    };
    for (int i = 0; i < path.elementCount();) {
        const QPointF start = path.elementAt(i);
        int end = i + 1;
        while (end < path.elementCount() && !path.elementAt(end).isMoveTo())
            ++end;
        const QPointF last = path.elementAt(end - 1);
        if (end - i > 1 && start != last) {
            // The nearest other points give the directions at both ends.
            QPointF next = start, previous = last;
            for (int k = i + 1; k < end && next == start; ++k)
                next = path.elementAt(k);
            for (int k = end - 2; k >= i && previous == last; --k)
                previous = path.elementAt(k);
            cap(line.cap, start, start - next);
            cap(line.endCap, last, last - previous);
        }
        i = end;
    }
}

bool SwfRenderer::strokeDirectly(QPainter& painter, const QPainterPath& path, const LineStyle& line,
                                 const QTransform& transform, const ColorTransform& colour)
{
    if (line.fill || line.cap != Qt::RoundCap || line.endCap != Qt::RoundCap || line.join != Qt::RoundJoin ||
        line.noHScale || line.noVScale)
        return false;
    QPaintDevice* device = painter.device();
    if (!device || device->devType() != QInternal::Image || painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        painter.opacity() != 1 || !painter.testRenderHint(QPainter::Antialiasing))
        return false;
    // The frame's painter is clipped to the damage region, and to clip paths under a clip
    // layer, which the direct stroke cannot follow; a cache image's painter is not clipped.
    const QRegion* clip = nullptr;
    if (painter.hasClipping()) {
        if (device != frame_ || masks_ > 0)
            return false;
        clip = &drawing_;
    }
    return strokes_.stroke(*static_cast<QImage*>(device), clip, path, transform, line.width, colour.apply(line.colour));
}

void SwfRenderer::drawText(QPainter& painter, const Text& text, const QTransform& transform, const ColorTransform& colour)
{
    const QTransform base = text.matrix * transform;
    for (const TextRun& run : text.runs) {
        const Character* character = movie_.character(run.font);
        const auto* font = character ? std::get_if<Font>(character) : nullptr;
        if (!font)
            continue;
        const QColor c = colour.apply(run.colour);
        const double scale = run.height / font->emSquare;
        for (const auto& [glyph, origin] : run.glyphs) {
            if (glyph < 0 || std::size_t(glyph) >= font->glyphs.size())
                continue;
            painter.setWorldTransform(QTransform::fromScale(scale, scale) *
                                      QTransform::fromTranslate(origin.x(), origin.y()) * base);
            painter.fillPath(font->glyphs[std::size_t(glyph)], c);
        }
    }
}

const QImage* SwfRenderer::bitmap(std::uint16_t id, const ColorTransform& colour)
{
    const Character* character = movie_.character(id);
    const auto* bitmap = character ? std::get_if<Bitmap>(character) : nullptr;
    if (!bitmap)
        return nullptr;
    if (colour.isIdentity())
        return &bitmap->image;
    QString key;
    for (int i = 0; i < 4; ++i)
        key += QString("%1,%2;").arg(colour.mult[i]).arg(colour.add[i]);
    if (tinted_.size() > 64)
        tinted_.clear();
    auto it = tinted_.find({id, key});
    if (it == tinted_.end())
        it = tinted_.emplace(std::pair(id, key), tint(bitmap->image, colour)).first;
    return &it->second;
}

const std::vector<ShapePaths>& SwfRenderer::morphPaths(std::uint16_t id, const MorphShape& morph, std::uint16_t ratio)
{
    auto it = morphs_.find(id);
    if (it == morphs_.end() || it->second.ratio != ratio) {
        MorphCache cache{ratio, {assembleLayer(morphLayer(morph, ratio / 65535.0))}};
        it = morphs_.insert_or_assign(id, std::move(cache)).first;
    }
    return it->second.layers;
}

QPainterPath SwfRenderer::outline(const DisplayObject& object, const QTransform& transform, int nesting)
{
    QPainterPath area;
    const auto addLayers = [&](const std::vector<ShapePaths>& layers) {
        for (const ShapePaths& layer : layers)
            for (const QPainterPath& path : layer.fillPaths)
                if (!path.isEmpty())
                    area = area.isEmpty() ? transform.map(path) : area.united(transform.map(path));
    };
    const Character* character = movie_.character(object.character);
    if (!character)
        return area;
    if (const auto* shape = std::get_if<Shape>(character)) {
        addLayers(shape->layers);
    } else if (const auto* morph = std::get_if<MorphShape>(character)) {
        addLayers(morphPaths(object.character, *morph, object.ratio));
    } else if (const auto* bitmap = std::get_if<Bitmap>(character)) {
        area.addPolygon(transform.map(QRectF(QPointF(0, 0), QSizeF(bitmap->image.size()) * TwipsPerPixel)));
    } else if (object.sprite && nesting < SwfPlayer::MaxNesting) {
        for (const auto& [depth, child] : object.sprite->list)
            if (child.clipDepth == 0)
                area = area.united(outline(child, child.matrix * transform, nesting + 1));
    } else if (const auto* text = std::get_if<Text>(character)) {
        area.addRect(transform.mapRect(text->bounds));
    } else if (object.text) {
        area.addPolygon(transform.map(object.text->area()));
    }
    return area;
}

} // namespace gf::swf
