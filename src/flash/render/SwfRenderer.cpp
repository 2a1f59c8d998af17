/*
 * Paints a tree of display objects into a QImage, repainting only what differs from the frame
 * before. render() lists the tree as a flat scene with collect(), compares it with the scene kept
 * from its last call, and clips the painting to the areas that changed. draw() and drawObject()
 * recurse through sprites; drawContent() sends single characters through the raster cache, while
 * drawLayered() builds filtered or blended objects in an image of their own. drawing_, within_,
 * frame_, masks_ and filterScale_ describe the target being painted, so code that switches target
 * saves and restores those it changes. Areas from bounds() and deviceArea() must cover what the
 * drawing touches, since both damage and skipping rest on them.
 */
#include "flash/render/SwfRenderer.h"

#include "flash/bitmap/BitmapData.h"
#include "flash/format/SwfGeometry.h"
#include "flash/render/SwfLayers.h"
#include "flash/render/SwfPoolThread.h"
#include "flash/render/SwfRamp.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace gf::swf {
namespace {

// The gradient square of every SWF gradient: -16384..16384 twips on both axes.
constexpr double GradientHalf = 16384;

// The gradient as Qt stops. Qt mixes neighbouring stops in sRGB as the reference player does,
// so stops whose ratios rise go to Qt as they are; when ratios are shared or go backwards, or
// the mixing is in linear RGB, the ramp is sampled at every entry, so Qt's mixing changes
// nothing.
QGradientStops gradientStops(const Gradient& gradient, const ColorTransform& colour)
{
    // The colour transform is applied to the stops before any mixing, so the ramp blends colours
    // that are already transformed.
    std::vector<QColor> colours;
    colours.reserve(gradient.stops.size());
    for (const GradientStop& stop : gradient.stops)
        colours.push_back(colour.apply(stop.colour));
    QGradientStops stops;
    // Looks for a neighbouring pair that does not strictly rise. Ratios 0, 0.5, 0.5, 1 contain
    // such a pair and are sampled; an empty or single-stop list contains none and counts as
    // rising.
    const bool rising = std::ranges::adjacent_find(gradient.stops, [](const GradientStop& a, const GradientStop& b) {
                            return b.ratio <= a.ratio;
                        }) == gradient.stops.end();
    if (rising && gradient.interpolation != 1) {
        for (std::size_t i = 0; i < colours.size(); ++i)
            stops.append({gradient.stops[i].ratio, colours[i]});
        return stops;
    }
    stops.reserve(RampEntries);
    for (int i = 0; i < RampEntries; ++i) {
        // Dividing by one less than the count puts the first sample at exactly 0 and the last at
        // exactly 1, so both end colours are kept.
        const double t = double(i) / (RampEntries - 1);
        stops.append({t, rampColour(gradient.stops, colours, gradient.interpolation == 1, t)});
    }
    return stops;
}

// Applies the colour transform to a copy of the image, leaving the source untouched. Pixels are
// read as QRgb, so the image must have a 32-bit premultiplied format; the transform works on
// straight colours, hence the unpremultiply before it and the premultiply after.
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
    // The target spans both the picture and the needed area. A 10 by 10 image with need from -3 to
    // 12 across gives xs of -3, 0, 10, 12: a left band, the picture and a right band.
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
            // Where need does not reach past the picture on a side, that band has no width or
            // height and is skipped.
            if (target.isEmpty())
                continue;
            // Crossing the column's strip with the row's picks the source. The top left corner
            // gets the single pixel at 0,0, the left band the first column, and the middle cell
            // the whole picture.
            const QRectF source = columns[col] & rows[row];
            painter.drawImage(target, image, source);
        }
    }
}

} // namespace

// The rectangles of a QRegion do not overlap, so their areas add up to the pixel count. The width
// is widened to 64 bits before multiplying, so a huge rectangle cannot overflow int.
qint64 pixelCount(const QRegion& region)
{
    qint64 pixels = 0;
    for (const QRect& rect : region)
        pixels += qint64(rect.width()) * rect.height();
    return pixels;
}

// Builds the map from the movie's twips to target pixels. A 550 by 400 stage in a 1100 by 600
// target has fits of 2 and 1.5: the default mode scales by 1.5 and leaves 275 pixels spare across,
// mode 1 scales by 2 and overhangs 200 pixels down, mode 2 stretches each axis by its own fit, and
// mode 3 keeps the size.
QTransform StageTransform(const QRectF& frameRect, const QSize& target, int scaleMode, int alignMode)
{
    const double stageW = frameRect.width() / TwipsPerPixel, stageH = frameRect.height() / TwipsPerPixel;
    // A frame without size would divide by zero below, so it gets the plain twips to pixels scale.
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
    // Bit 1 wins over 2, and bit 4 over 8; with neither of a pair set the stage is centred on that
    // axis. The spare is negative when the stage overhangs, so centring then cuts the same amount
    // from both sides: -200 spare gives an offset of -100.
    const double dx = (alignMode & 1) ? 0 : (alignMode & 2) ? spareX : spareX / 2;
    const double dy = (alignMode & 4) ? 0 : (alignMode & 8) ? spareY : spareY / 2;
    // The frame's corner is moved to zero before scaling, because the rectangle need not start at
    // the origin; the offsets come last, since they are in target pixels.
    return QTransform::fromTranslate(-frameRect.left(), -frameRect.top()) *
           QTransform::fromScale(sx / TwipsPerPixel, sy / TwipsPerPixel) * QTransform::fromTranslate(dx, dy);
}

// Draws the timeline and returns the region of the target that was repainted. The scene is
// collected first, without painting, so that its difference from the previous one can limit the
// painting.
QRegion SwfRenderer::render(QImage& target, const TimelineState& root, const QTransform& stage, QRgb background)
{
    Scene scene;
    std::vector<std::uint16_t> path;
    // Target pixels per stage pixel: at double size the stage matrix holds 0.1 pixels a twip,
    // times 20 gives 2. It has to be set before collect(), which uses it to work out how far
    // filters reach.
    filterScale_ = std::sqrt(std::abs(stage.determinant())) * TwipsPerPixel;
    collect(scene, root, stage, {}, 0, path);
    // Partial repainting is sound only if the target still holds exactly what the last call left
    // there. A QImage's cache key changes when its pixels are written, so a different or altered
    // image, like a new stage matrix or background, leads to a full repaint.
    const bool holdsLastFrame = !scene_.empty() && target.cacheKey() == targetKey_ && stage == stage_ && background == background_;
    QRegion damage = holdsLastFrame ? changes(scene_, scene) & target.rect() : QRegion(target.rect());
    stage_ = stage;
    background_ = background;
    // Clipping to many pieces costs more than it saves once they cover much of the screen.
    if (pixelCount(damage) * 2 > qint64(target.width()) * target.height())
        damage = target.rect();
    // With nothing changed no painter is opened, which leaves the target's cache key alone;
    // endFrame() is not reached either, so idle frames do not age the cached poses.
    if (!damage.isEmpty()) {
        QPainter painter(&target);
        painter.setClipRegion(damage);
        // Source mode overwrites the old pixels instead of blending with them; fromRgb() ignores
        // the alpha of the colour, so the background is opaque.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(target.rect(), QColor::fromRgb(background));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setRenderHint(QPainter::Antialiasing);
        // These describe the target to the nested calls: drawContent() skips characters outside
        // drawing_, drawLayered() trims its image by within_, and strokeDirectly() compares its
        // device with frame_ to know whether drawing_ is the painter's clip.
        drawing_ = damage;
        within_ = damage.boundingRect();
        frame_ = &target;
        revealsBackground_ = true;
        draw(painter, root, stage);
        revealsBackground_ = false;
        frame_ = nullptr;
        cache_.endFrame();
    }
    scene_ = std::move(scene);
    // Taken after painting, since painting changes the key; a key read earlier would never match
    // on the next call.
    targetKey_ = target.cacheKey();
    return damage;
}

// Draws a timeline into an image other than the frame, limited to clip. The lambda holds
// references to the arguments of this call, so it depends on drawOnPoolThread() returning only
// once the drawing is done.
void SwfRenderer::drawInto(QImage& target, const TimelineState& timeline, const QTransform& transform,
                           const ColorTransform& colour, const QRect& clip, bool smooth, double stageScale)
{
    const QRect area = clip & target.rect();
    if (!area.isEmpty())
        drawOnPoolThread([&] { drawClipped(target, timeline, transform, colour, area, smooth, stageScale); });
}

void SwfRenderer::drawClipped(QImage& target, const TimelineState& timeline, const QTransform& transform,
                              const ColorTransform& colour, const QRect& area, bool smooth, double stageScale)
{
    QPainter painter(&target);
    painter.setClipRect(area);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    // As a frame: drawn where the clip allows, the stage's scale for filters; this image is
    // not the last frame, so the next render() draws its target whole.
    const QRegion drawing = std::exchange(drawing_, QRegion(area));
    const QRect within = std::exchange(within_, area);
    const double scale = std::exchange(filterScale_, stageScale);
    // Naming this image as the frame lets direct strokes clip themselves by drawing_, which
    // matches the clip rectangle set on the painter above.
    const QPaintDevice* frame = std::exchange(frame_, &target);
    draw(painter, timeline, transform, colour);
    drawing_ = drawing;
    within_ = within;
    filterScale_ = scale;
    frame_ = frame;
    // A call counts as a frame for the cache, so many calls between two rendered frames make
    // unused poses expire sooner.
    cache_.endFrame();
}

// Records what each object would draw, keyed by the chain of depths leading to it, and returns the
// area they cover together. An object at depth 4 in the sprite at depth 3 has the key {3, 4}. path
// is pushed and popped around each object, so the caller gets it back unchanged.
QRect SwfRenderer::collect(Scene& scene, const TimelineState& timeline, const QTransform& transform,
                           const ColorTransform& colour, int nesting, std::vector<std::uint16_t>& path)
{
    // A clip layer decides what shows of the objects it masks, so their areas are its area too.
    std::vector<std::pair<Drawn*, std::uint16_t>> masks;
    QRect covered;
    for (const auto& [depth, object] : timeline.list) {
        const ColorTransform combined = object.colour.then(colour);
        // An object is a clip layer when its clipDepth lies above its own depth; it then masks the
        // objects after it up to and including that depth.
        const bool isMask = object.clipDepth > depth;
        const Character* character = characterOf(object);
        // Invisible objects are left out, but a transparent clip layer stays in: it masks by its
        // outline, whatever its colour. Leaving before the push keeps path balanced.
        if (!character || (!isMask && combined.mult[3] <= 0 && combined.add[3] <= 0))
            continue;
        path.push_back(depth);
        const QTransform at = object.matrix * transform;
        // This reference is held while the recursion below adds more entries, and masks keeps
        // pointers to entries too, so Scene must not move its entries on insertion.
        Drawn& drawn = scene[path];
        drawn.character = object.character;
        drawn.ratio = object.ratio;
        drawn.clipDepth = object.clipDepth;
        drawn.matrix = {at.m11(), at.m12(), at.m21(), at.m22(), at.dx(), at.dy()};
        drawn.colour = RasterCache::poseOf(object.character, object.ratio, at, combined).colour;
        // The version makes a script bitmap whose pixels were redrawn differ from the last frame,
        // even when its place and colours are the same.
        drawn.pixels = object.bitmap ? object.bitmap->version() : 0;
        // The nesting limit is the one drawContent() applies, so a sprite too deep to be drawn
        // gets an empty area.
        if (object.sprite)
            drawn.area = nesting < SwfPlayer::MaxNesting ? collect(scene, *object.sprite, at, combined, nesting + 1, path) : QRect();
        else
            drawn.area = deviceArea(bounds(object, *character), at);
        if (object.layered() || object.opaqueBackground) {
            // Filters reach past the object, and a change anywhere inside changes all of it.
            const int reach = filterReach(object.filters, filterScale_);
            drawn.area = drawn.area.adjusted(-reach, -reach, reach, reach);
            // Needs the children already in the scene and path still ending at this object, so it
            // stands after the recursion and before the pop. Mixing in the key of the contents
            // makes this entry unequal when something inside changes, which damages the whole
            // filtered area.
            drawn.effects = effectsKey(object) ^ insideKey(scene, path);
        }
        path.pop_back();
        // A mask at depth 2 with clipDepth 5 covers depths 3 to 5 and is dropped on reaching 6.
        // This relies on the list running in rising depth.
        std::erase_if(masks, [depth = depth](const auto& mask) { return mask.second < depth; });
        for (const auto& mask : masks)
            mask.first->area |= drawn.area;
        covered |= drawn.area;
        // Added only after the loop above, so a clip layer does not widen its own area; later
        // objects do, until its clipDepth is passed.
        if (isMask)
            masks.emplace_back(&drawn, object.clipDepth);
    }
    return covered;
}

// Hashes the entries below path in the tree. Sorted by path, the descendants of {3} such as {3,1}
// and {3,1,4} follow it directly, so the walk starts just after it and stops at the first key that
// does not begin with it, such as {4}.
std::size_t SwfRenderer::insideKey(const Scene& scene, const std::vector<std::uint16_t>& path)
{
    std::size_t key = 0;
    for (auto inside = scene.upper_bound(path); inside != scene.end(); ++inside) {
        const std::vector<std::uint16_t>& at = inside->first;
        if (at.size() <= path.size() || !std::equal(path.begin(), path.end(), at.begin()))
            break;
        const Drawn& drawn = inside->second;
        // Multiplying before mixing makes the order count, and the path is hashed too, so an
        // object moved to another depth alters the key. Effects of nested layers are included
        // because children are collected before their parent.
        key = key * 1000003 ^ qHashMulti(0, at, drawn.character, drawn.ratio, drawn.clipDepth, drawn.effects,
                                         qHashRange(drawn.matrix.begin(), drawn.matrix.end()),
                                         qHashRange(drawn.colour.begin(), drawn.colour.end()));
    }
    return key;
}

// Reduces the blend mode, caching flag, background and filters to one number that collect() can
// compare between frames. The presence of a background is hashed beside its value, so a background
// of value 0 differs from none.
std::size_t SwfRenderer::effectsKey(const DisplayObject& object)
{
    std::size_t key = qHashMulti(0, int(object.blend), object.cacheAsBitmap, object.opaqueBackground.value_or(0),
                                 bool(object.opaqueBackground));
    for (const Filter& f : object.filters)
        key = key * 1000003 ^ qHashMulti(0, int(f.kind), f.blurX, f.blurY, f.angle, f.distance, f.strength, f.inner,
                                         f.knockout, f.hideObject, f.onTop, f.passes, f.columns, f.rows, f.divisor,
                                         f.bias, f.clamp, f.preserveAlpha) ^
              qHashRange(f.kernel.begin(), f.kernel.end()) ^ qHashRange(f.matrix.begin(), f.matrix.end()) ^
              qHashRange(f.ratios.begin(), f.ratios.end()) ^ f.colours.size() ^ f.outside.rgba();
    // Colours are folded in one after another, so swapping two of them gives a different key even
    // though their count stays the same.
    for (const Filter& f : object.filters)
        for (const QColor& c : f.colours)
            key = key * 31 + c.rgba();
    return key;
}

// Walks two scenes in step, as in merging sorted lists; both must be sorted by the same order of
// paths.
QRegion SwfRenderer::changes(const Scene& before, const Scene& after)
{
    QRegion changed;
    auto old = before.begin();
    auto now = after.begin();
    while (old != before.end() || now != after.end()) {
        if (now == after.end() || (old != before.end() && old->first < now->first)) {
            // Only in the old scene: the object went, and what lay beneath it has to show again.
            changed += (old++)->second.area;
        } else if (old == before.end() || now->first < old->first) {
            // Only in the new scene: the object appeared, and its own area is enough.
            changed += (now++)->second.area;
        } else {
            // A changed object damages both places, the old one to clear it and the new one to
            // draw it. Entries that compare equal add nothing.
            if (!(old->second == now->second))
                changed += QRegion(old->second.area) + now->second.area;
            ++old;
            ++now;
        }
    }
    return changed;
}

// Turns bounds in a character's own coordinates into the whole pixels its drawing may touch.
// Bounds with neither width nor height mean there is nothing to draw, while those with just one of
// them zero go on.
QRect SwfRenderer::deviceArea(const QRectF& bounds, const QTransform& transform)
{
    // A straight hairline has bounds of no height or no width, and is still drawn.
    if (bounds.isNull() || bounds.width() < 0 || bounds.height() < 0)
        return {};
    // Antialiased edges and one-pixel hairlines reach past the geometry.
    constexpr int Edge = 2;
    constexpr int Far = 1 << 24;  // pixels; what reaches past it counts as everywhere
    // Uses the same snapped transform as drawContent(); the unsnapped one could place the area up
    // to a rounding step away from the pixels really drawn.
    const QRectF device = RasterCache::snapped(transform).mapRect(bounds);
    // The conditions are written as negated ranges so that a NaN fails them and ends up in the
    // large rectangle. The limit also keeps the conversion to int, and later growth by filters,
    // clear of overflow.
    if (!(device.width() >= 0 && device.height() >= 0) || !(std::abs(device.left()) < Far && std::abs(device.top()) < Far && device.width() < Far &&
                               device.height() < Far))
        return QRect(-Far, -Far, 2 * Far, 2 * Far);
    return device.toAlignedRect().adjusted(-Edge, -Edge, Edge, Edge);
}

// Paints one timeline in rising depth. A clip layer is not painted: its outline is kept and
// restricts the objects that follow until its clipDepth is passed.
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
        // Saving and clipping are costly, so they are done only under a mask. The transform is
        // reset because the outlines are already in device coordinates.
        painter.save();
        painter.resetTransform();
        // Each mask is intersected with the clip already set, so overlapping masks, the masks of
        // outer sprites and the damage region hold together.
        for (const Mask& mask : masks)
            painter.setClipPath(mask.area, Qt::IntersectClip);
        // Tells strokeDirectly() that clip paths are active which drawing_ does not describe; such
        // strokes must go through the painter.
        ++masks_;
        drawObject(painter, object, transform, colour, nesting);
        --masks_;
        painter.restore();
    }
}

// Combines the object's colour and matrix with its parent's, its own applied first, and picks the
// route: a layer of its own, or straight onto the painter.
void SwfRenderer::drawObject(QPainter& painter, const DisplayObject& object, const QTransform& parent,
                             const ColorTransform& parentColour, int nesting)
{
    const ColorTransform colour = object.colour.then(parentColour);
    if (colour.mult[3] <= 0 && colour.add[3] <= 0)
        return; // fully transparent, with everything inside it
    const QTransform transform = object.matrix * parent;
    const Character* character = characterOf(object);
    if (!character)
        return;
    if (object.layered())
        return drawLayered(painter, object, *character, transform, colour, nesting);
    if (object.opaqueBackground) {
        painter.save();
        painter.resetTransform();
        painter.setRenderHint(QPainter::Antialiasing, false);
        // contentArea() is in device pixels and includes the two-pixel margin of deviceArea(),
        // which is taken off again so the background fits the content.
        painter.fillRect(contentArea(object, transform, nesting).adjusted(2, 2, -2, -2), QColor::fromRgb(*object.opaqueBackground));
        painter.restore();
    }
    drawContent(painter, object, *character, transform, colour, nesting);
}

// Draws an object without its filters or blending. Sprites recurse; other characters are skipped
// when they miss the region being drawn, then go through the raster cache or are drawn directly.
void SwfRenderer::drawContent(QPainter& painter, const DisplayObject& object, const Character& character,
                              const QTransform& transform, const ColorTransform& colour, int nesting)
{
    if (object.sprite) {
        const auto grid = movie_.scalingGrids.find(object.character);
        // When the grid cannot be applied, drawScaledByGrid() answers false before painting
        // anything, and the sprite is drawn as an ordinary one.
        if (grid != movie_.scalingGrids.end() && drawScaledByGrid(painter, *object.sprite, grid->second, transform, colour, nesting))
            return;
        if (nesting < SwfPlayer::MaxNesting)
            draw(painter, *object.sprite, transform, colour, nesting + 1);
        return;
    }
    const QRectF area = bounds(object, character);
    if (!drawing_.intersects(deviceArea(area, transform)))
        return;
    // Shared by the direct route and the cache, which may call it with another painter, so it
    // draws only through the painter and transform it is given. Script bitmaps pass the id 0,
    // which keeps tinted() from storing their tint.
    const auto drawCharacter = [&](QPainter& target, const QTransform& at) {
        if (const auto* shape = std::get_if<Shape>(&character))
            drawLayers(target, shape->layers, at, colour);
        else if (const auto* morph = std::get_if<MorphShape>(&character))
            drawLayers(target, morphPaths(object.character, *morph, object.ratio), at, colour);
        else if (const auto* text = std::get_if<Text>(&character))
            drawText(target, *text, at, colour);
        else if (const auto* bitmap = std::get_if<Bitmap>(&character))
            drawBitmap(target, *bitmap, object.bitmap ? 0 : object.character, at, colour, !object.bitmap || object.smoothing);
    };
    const bool isMorph = std::holds_alternative<MorphShape>(character);
    // The ratio counts only for morph shapes; for others it is set to 0, so that equal drawings
    // share one cache entry.
    const auto pose = RasterCache::poseOf(object.character, isMorph ? object.ratio : 0, transform, colour);
    const QTransform placed = RasterCache::snapped(transform);
    // Script bitmaps bypass the cache because a pose does not hold the bitmap's version: a stale
    // image would be copied after its pixels changed.
    if (!object.bitmap && cache_.draw(painter, pose, placed, area, drawCharacter))
        return;
    drawCharacter(painter, placed);
}

// Draws the object into a transparent image, applies filters and colour there, and puts the result
// onto the painter. It needs a QImage as device, since blending reads pixels back; on any other
// device the object is not drawn.
void SwfRenderer::drawLayered(QPainter& painter, const DisplayObject& object, const Character& character,
                              const QTransform& transform, const ColorTransform& colour, int nesting)
{
    auto* device = painter.device() && painter.device()->devType() == QInternal::Image ? static_cast<QImage*>(painter.device()) : nullptr;
    const int reach = filterReach(object.filters, filterScale_);
    const QRect content = contentArea(object, transform, nesting);
    // Pixels beyond where drawing matters still reach into it through the filters.
    const QRect area = content & within_.adjusted(-reach, -reach, reach, reach);
    if (!device || area.isEmpty())
        return;
    QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(0);
    {
        // The block ends this painter before the filters work on the layer's pixels.
        QPainter inLayer(&layer);
        inLayer.setRenderHint(QPainter::Antialiasing);
        const QTransform shift = QTransform::fromTranslate(-area.left(), -area.top());
        // content holds both the filter reach and the two-pixel edge margin, so both are taken
        // off: with a reach of 5 the background is 7 pixels smaller on each side.
        if (object.opaqueBackground)
            inLayer.fillRect(content.adjusted(reach + 2, reach + 2, -reach - 2, -reach - 2).translated(-area.topLeft()),
                             QColor::fromRgb(*object.opaqueBackground));
        // Inside the layer everything is drawn, unclipped, in the layer's pixels; the colour
        // transform applies to the filtered whole.
        const QRegion drawing = std::exchange(drawing_, QRegion(layer.rect()));
        const QRect within = std::exchange(within_, layer.rect());
        // The layer's painter starts without clip layers; those outside take effect when the
        // finished layer is copied back.
        const int masks = std::exchange(masks_, 0);
        // The shift is by whole pixels, so objects keep their half-pixel phase. The identity
        // colour is passed down because the real one is applied to the layer afterwards; applying
        // both would count it twice.
        drawContent(inLayer, object, character, transform * shift, {}, nesting);
        drawing_ = drawing;
        within_ = within;
        masks_ = masks;
    }
    applyFilters(layer, object.filters, filterScale_);
    applyColour(layer, colour);
    painter.save();
    painter.resetTransform();
    if (object.blend == BlendMode::Normal || object.blend == BlendMode::Layer) {
        painter.drawImage(area.topLeft(), layer);
    } else {
        // The blend reads what lies below; the result goes back through the painter so its
        // clip (the damage region, clip layers) still holds.
        const QRect below = area & device->rect();
        // The part of the layer beyond the device is cut off here. With area starting at x = -5
        // and below at 0, the offset passed on is -5, the place of the layer's corner within
        // result.
        QImage result = device->copy(below);
        // The background colour is handed over only for the frame that render() is painting; the
        // image of an enclosing layer has no stage background beneath it.
        const std::optional<QRgb> revealed = device == frame_ && revealsBackground_ ? std::optional(background_) : std::nullopt;
        blendInto(result, layer, area.topLeft() - below.topLeft(), object.blend, revealed);
        // result already contains what lay below, so it replaces those pixels; drawing it over
        // them would mix them in a second time.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(below.topLeft(), result);
    }
    painter.restore();
}

namespace {

// Maps a coordinate of a sprite scaled by `scale` so that what lies outside the grid's centre
// [low, high] keeps its size on screen: the span from the content's edge to the centre shrinks
// by the scale, the centre takes up the rest. Answers nothing when the edges alone need more
// than the whole (the sprite is then scaled as a whole).
std::optional<std::function<double(double)>> gridAxis(double first, double last, double low, double high, double scale)
{
    // Keeps the centre inside the content and in order: a grid reaching outside is cut to it, and
    // one whose high lies below its low becomes a centre without width.
    low = std::clamp(low, first, last);
    high = std::clamp(high, low, last);
    // Content 0 to 100 with centre 20 to 80 at scale 2 gives edges of 10 and a centre of 80.
    // Scaled by 2 the edges measure 20 again, as they would unscaled.
    const double before = (low - first) / scale, after = (last - high) / scale;
    const double centre = (last - first) - before - after;
    // At scale 0.25 the same edges need 80 each and the centre would be -60, so there is no
    // answer. The scale is tested as well, because 0 / 0 gives a NaN that passes the first test.
    if (centre < 0 || scale <= 0)
        return std::nullopt;
    // With the numbers above the stretch is 80 / 60, so 50 stays at 50, while 90 in the far edge
    // goes to 95. A centre without width gets 0 to avoid dividing by zero; no coordinate then
    // reaches the middle formula.
    const double stretch = high > low ? centre / (high - low) : 0;
    return [=](double v) {
        if (v <= low)
            return first + (v - first) / scale;
        if (v >= high)
            return last - (last - v) / scale;
        return first + before + (v - low) * stretch;
    };
}

} // namespace

// Draws a sprite whose borders keep their width while its middle stretches. The checks that answer
// false must stay ahead of the first drawing, since the caller then draws the whole sprite again.
bool SwfRenderer::drawScaledByGrid(QPainter& painter, const TimelineState& sprite, const QRectF& grid, const QTransform& transform,
                                   const ColorTransform& colour, int nesting)
{
    // The sprite's own scale on the stage: zooming the whole stage scales the edges too.
    const QTransform own = transform * stage_.inverted();
    const double sx = std::hypot(own.m11(), own.m12()), sy = std::hypot(own.m21(), own.m22());
    // The grid applies to the shapes directly inside the sprite; their bounds are the content's.
    QRectF content;
    for (const auto& [depth, child] : sprite.list)
        if (const Character* c = movie_.character(child.character); c && std::holds_alternative<Shape>(*c))
            content |= child.matrix.mapRect(bounds(child, *c));
    // The loop below does not handle clip layers, so a sprite holding one is drawn the ordinary
    // way; so is one at a scale of about 1, where the grid would change nothing.
    const bool masks = std::ranges::any_of(sprite.list, [](const auto& entry) { return entry.second.clipDepth > entry.first; });
    if (masks || content.isEmpty() || (std::abs(sx - 1) < 1e-3 && std::abs(sy - 1) < 1e-3))
        return false;
    const auto mapX = gridAxis(content.left(), content.right(), grid.left(), grid.right(), sx);
    const auto mapY = gridAxis(content.top(), content.bottom(), grid.top(), grid.bottom(), sy);
    if (!mapX || !mapY)
        return false;
    // The path is first brought into the sprite's coordinates, where the grid is defined, and then
    // its points are moved one by one. Curve control points move as well; a straight line crossing
    // the grid stays straight, as only its ends are moved.
    const auto remap = [&](const QPainterPath& path, const QTransform& matrix) {
        QPainterPath mapped = matrix.map(path);
        for (int i = 0; i < mapped.elementCount(); ++i) {
            const QPointF at = mapped.elementAt(i);
            mapped.setElementPositionAt(i, (*mapX)(at.x()), (*mapY)(at.y()));
        }
        return mapped;
    };
    for (const auto& [depth, child] : sprite.list) {
        const Character* c = movie_.character(child.character);
        const auto* shape = c ? std::get_if<Shape>(c) : nullptr;
        if (!shape) {
            // Children that are not shapes ignore the grid and are scaled with the sprite as a
            // whole.
            drawObject(painter, child, transform, colour, nesting + 1);
            continue;
        }
        const ColorTransform childColour = child.colour.then(colour);
        // A copy, because the shape belongs to the movie and is shared by its other uses.
        std::vector<ShapePaths> layers = shape->layers;
        for (ShapePaths& layer : layers) {
            for (std::size_t i = 0; i < layer.fillPaths.size(); ++i) {
                layer.fillPaths[i] = remap(layer.fillPaths[i], child.matrix);
                // Fills follow the child's matrix but not the grid: bitmaps and gradients stretch
                // evenly with the sprite, only the outlines are remapped.
                layer.fills[i].matrix = layer.fills[i].matrix * child.matrix;
            }
            for (QPainterPath& path : layer.linePaths)
                path = remap(path, child.matrix);
        }
        drawLayers(painter, layers, transform, childColour);
    }
    return true;
}

// The device area of an object with its children, grown by the filters at each level, so a blur
// inside a blurred sprite adds both reaches. It looks at geometry alone: transparent children
// count too.
QRect SwfRenderer::contentArea(const DisplayObject& object, const QTransform& transform, int nesting)
{
    const Character* character = characterOf(object);
    if (!character)
        return {};
    QRect area;
    if (object.sprite) {
        if (nesting < SwfPlayer::MaxNesting)
            for (const auto& [depth, child] : object.sprite->list)
                area |= contentArea(child, child.matrix * transform, nesting + 1);
    } else {
        area = deviceArea(bounds(object, *character), transform);
    }
    const int reach = filterReach(object.filters, filterScale_);
    // An empty area stays empty; growing it would create a rectangle for an object that draws
    // nothing.
    return area.isEmpty() ? area : area.adjusted(-reach, -reach, reach, reach);
}

void SwfRenderer::drawBitmap(QPainter& painter, const Bitmap& bitmap, std::uint16_t id, const QTransform& transform,
                             const ColorTransform& colour, bool smooth)
{
    if (const QImage* image = tinted(bitmap, id, colour)) {
        // Bitmaps are drawn in their own pixels while the transform expects twips, so each pixel
        // is first scaled to 20 twips.
        painter.setWorldTransform(QTransform::fromScale(TwipsPerPixel, TwipsPerPixel) * transform);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        painter.drawImage(0, 0, *image);
    }
}

// Looks up what an object shows. A script bitmap is wrapped as a Bitmap character and kept per
// bitmap, so the drawing code can treat it like one from the movie.
const Character* SwfRenderer::characterOf(const DisplayObject& object)
{
    if (!object.bitmap)
        return movie_.character(object.character);
    ScriptBitmap& shown = scriptBitmaps_[object.bitmap.get()];
    // Entries are keyed by address, and a new bitmap may reuse the address of one that went;
    // comparing the weak pointer tells them apart. The version catches changed pixels in the same
    // bitmap.
    if (shown.source.lock() != object.bitmap || shown.version != object.bitmap->version() ||
        !std::holds_alternative<Bitmap>(shown.character)) {
        shown.source = object.bitmap;
        shown.version = object.bitmap->version();
        shown.character = Bitmap{object.bitmap->image()};  // shares the pixels until they change
    }
    // Bitmaps that went are forgotten now and then.
    if (scriptBitmaps_.size() > 64)
        std::erase_if(scriptBitmaps_, [](const auto& entry) { return entry.second.source.expired(); });
    return &shown.character;
}

// Bounds in the character's own twips. Morph shapes depend on the ratio, and script bitmaps bring
// an image of their own, so both are answered before the table that is keyed by character id
// alone.
QRectF SwfRenderer::bounds(const DisplayObject& object, const Character& character)
{
    if (const auto* morph = std::get_if<MorphShape>(&character))
        return layersBounds(morphPaths(object.character, *morph, object.ratio));
    if (const auto* bitmap = std::get_if<Bitmap>(&character))
        return QRectF(QPointF(0, 0), QSizeF(bitmap->image.size()) * TwipsPerPixel);
    const auto known = bounds_.find(object.character);
    if (known != bounds_.end())
        return known->second;
    // Characters that are neither shape nor text, such as fonts, keep this empty rectangle, and it
    // is stored as well.
    QRectF area;
    if (const auto* shape = std::get_if<Shape>(&character))
        area = layersBounds(shape->layers);
    else if (const auto* text = std::get_if<Text>(&character))
        area = textBounds(*text);
    bounds_.emplace(object.character, area);
    return area;
}

// Unites the bounds of fills and strokes. Control point rectangles contain their curves and are
// cheaper than exact bounds; being somewhat too large is harmless here, too small would leave
// pixels undrawn.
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

// Unites the glyph boxes under the same scale and origin as drawText(), and skips the same missing
// fonts and out-of-range glyphs. The two must change together, or text could be drawn outside its
// area.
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

// Within a layer the fills come first and the strokes over them; the next layer then covers both.
// Fills and strokes are matched with their paths by index.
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
    // Converts line widths to device pixels: at 0.05 pixels a twip a line of 80 twips is 4 pixels
    // wide and qualifies, one of 60 twips does not.
    const double scale = std::sqrt(std::abs(transform.determinant()));
    // The rim must be tested for being empty, as all_of holds for an empty list and would give a
    // bare fill a jagged edge. One line that is translucent after the colour transform is enough
    // to keep antialiasing on.
    return !rim.empty() && std::ranges::all_of(rim, [&](int index) {
        const LineStyle& line = layer.lines[std::size_t(index)];
        return !line.fill && line.cap == Qt::RoundCap && line.endCap == Qt::RoundCap && line.join == Qt::RoundJoin &&
               !line.noHScale && !line.noVScale && line.width * scale >= MinimumWidth && colour.apply(line.colour).alpha() == 255;
    });
}

// Makes the Qt brush for a fill, or none when its bitmap is missing or its gradient has no stops.
// The fill's matrix places the pattern in the shape's coordinates.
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
        // The gradient is built on the fixed gradient square, and the brush transform stretches it
        // into place. Kinds other than solid, bitmap and linear are drawn as radial, with the
        // focus moved along the x axis.
        QGradient gradient = fill.kind == FillKind::Linear
                                 ? QGradient(QLinearGradient(-GradientHalf, 0, GradientHalf, 0))
                                 : QGradient(QRadialGradient(QPointF(0, 0), GradientHalf,
                                                             QPointF(fill.gradient.focal * GradientHalf, 0)));
        std::array<double, 8> key;
        std::copy(colour.mult.begin(), colour.mult.end(), key.begin());
        std::copy(colour.add.begin(), colour.add.end(), key.begin() + 4);
        // The table is emptied before the lookup, so the entry found or made below is still there
        // when its stops are used.
        if (stops_.size() > MaxCachedGradients)
            stops_.clear();
        auto cached = stops_.find({&fill.gradient, key});
        if (cached == stops_.end())
            cached = stops_.emplace(std::pair(&fill.gradient, key), gradientStops(fill.gradient, colour)).first;
        gradient.setStops(cached->second);
        gradient.setSpread(fill.gradient.spread == 1   ? QGradient::ReflectSpread
                           : fill.gradient.spread == 2 ? QGradient::RepeatSpread
                                                       : QGradient::PadSpread);
        QBrush brush(gradient);
        brush.setTransform(fill.matrix);
        return brush;
    }
    }
}

// Solid, gradient and repeating bitmap fills use a brush. A bitmap that does not repeat is painted
// as an image clipped to the path, because a Qt texture brush tiles.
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
    // A matrix without an inverse cannot turn the path's bounds into bitmap coordinates, so
    // nothing is drawn.
    if (!image || !fill.matrix.isInvertible())
        return;
    painter.save();
    // The clip path is read in the current world transform, so it has to be set before the
    // transform changes to bitmap coordinates on the next line.
    painter.setClipPath(path, Qt::IntersectClip);
    painter.setWorldTransform(fill.matrix * transform);
    drawClamped(painter, *image, fill.matrix.inverted().mapRect(path.boundingRect()));
    painter.restore();
}

// Tries the direct stroker first and otherwise sets up a QPen. A line with different caps at its
// two ends is drawn flat, with the caps added as shapes, since a pen has one cap style.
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
        // The width of a cosmetic pen is in device pixels, whatever the transform. A line of 10
        // twips at 0.05 pixels a twip would be half a pixel wide and is drawn at 1.
        pen.setCosmetic(true);
        pen.setWidthF(std::max(onScreen, 1.0));
    }
    const bool twoCaps = line.cap != line.endCap && !pen.isCosmetic();
    pen.setCapStyle(twoCaps ? Qt::FlatCap : line.cap);
    pen.setJoinStyle(line.join);
    pen.setMiterLimit(line.miterLimit);
    painter.setWorldTransform(transform);
    painter.strokePath(path, pen);
    // drawCaps() works in the path's units and relies on the world transform set above.
    if (twoCaps)
        drawCaps(painter, path, line, paint);
}

// The width of a line in device pixels. 40 twips at a stage scale of 3 give 6 pixels, or 2 when
// neither axis scales the line; with one axis excluded, the other's scale alone decides.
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
        // along runs half a width out past the end, and across is the same length at a right
        // angle. At (100, 0) pointing right with width 20, the square cap covers 100 to 110 by -10
        // to 10.
        const QPointF along = outward / length * half, across(-along.y(), along.x());
        QPainterPath shape;
        if (style == Qt::RoundCap)
            shape.addEllipse(at, half, half);
        else
            shape.addPolygon(QPolygonF({at + across, at + across + along, at - across + along, at - across, at + across}));
        painter.fillPath(shape, paint);
    };
    // Each pass handles one subpath, from element i up to the next move or the end of the path.
    for (int i = 0; i < path.elementCount();) {
        const QPointF start = path.elementAt(i);
        int end = i + 1;
        while (end < path.elementCount() && !path.elementAt(end).isMoveTo())
            ++end;
        const QPointF last = path.elementAt(end - 1);
        // A single point, or a subpath that ends where it began, has no open ends and gets no
        // caps.
        if (end - i > 1 && start != last) {
            // The nearest other points give the directions at both ends.
            QPointF next = start, previous = last;
            // Points lying on the end itself give no direction and are passed over. On a curve the
            // nearest other point is its control point, which lies along the tangent. As start and
            // last differ, both searches find something.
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

// Strokes round, solid, scaling lines straight into the image. False means that nothing was drawn
// and strokePath() has to use the painter.
bool SwfRenderer::strokeDirectly(QPainter& painter, const QPainterPath& path, const LineStyle& line,
                                 const QTransform& transform, const ColorTransform& colour)
{
    if (line.fill || line.cap != Qt::RoundCap || line.endCap != Qt::RoundCap || line.join != Qt::RoundJoin ||
        line.noHScale || line.noVScale)
        return false;
    QPaintDevice* device = painter.device();
    // Direct strokes bypass the painter and so do not see its state; other modes, opacity below 1
    // or antialiasing turned off must therefore go the usual way.
    if (!device || device->devType() != QInternal::Image || painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        painter.opacity() != 1 || !painter.testRenderHint(QPainter::Antialiasing))
        return false;
    // The frame's painter is clipped to the damage region, and to clip paths under a clip
    // layer, which the direct stroke cannot follow; a cache image's painter is not clipped.
    const QRegion* clip = nullptr;
    if (painter.hasClipping()) {
        // drawing_ matches the painter's clip only on the frame itself and without clip layers;
        // any other clipped painter is left to Qt.
        if (device != frame_ || masks_ > 0)
            return false;
        clip = &drawing_;
    }
    return strokes_.stroke(*static_cast<QImage*>(device), clip, path, transform, line.width, colour.apply(line.colour));
}

// Fills each glyph outline on its own. The matrices apply from left to right: glyph units to text
// size, then to the glyph's origin, then through the text's matrix onto the device.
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

// Looks up a movie bitmap for a fill. An id that is unknown or names another kind of character
// gives null, which the callers take as nothing to paint.
const QImage* SwfRenderer::bitmap(std::uint16_t id, const ColorTransform& colour)
{
    const Character* character = movie_.character(id);
    const auto* bitmap = character ? std::get_if<Bitmap>(character) : nullptr;
    return bitmap ? tinted(*bitmap, id, colour) : nullptr;
}

// Gives the bitmap with the colour transform applied, or the bitmap's own image when there is
// nothing to change. Use the pointer before the next call: that may overwrite scriptTint_ or empty
// tinted_.
const QImage* SwfRenderer::tinted(const Bitmap& bitmap, std::uint16_t id, const ColorTransform& colour)
{
    if (colour.isIdentity())
        return &bitmap.image;
    if (id == 0) { // a script bitmap changes: tinted afresh
        scriptTint_ = tint(bitmap.image, colour);
        return &scriptTint_;
    }
    QString key;
    for (int i = 0; i < 4; ++i)
        key += QString("%1,%2;").arg(colour.mult[i]).arg(colour.add[i]);
    // Dropping the whole table once it has passed 64 images keeps a fading bitmap, which needs a
    // new tint for each step, from filling memory.
    if (tinted_.size() > 64)
        tinted_.clear();
    auto it = tinted_.find({id, key});
    if (it == tinted_.end())
        it = tinted_.emplace(std::pair(id, key), tint(bitmap.image, colour)).first;
    return &it->second;
}

// Keeps one set of outlines per morph character, for the ratio asked for last. Two instances at
// different ratios replace each other's, so the reference holds only until the same id is asked
// for at another ratio.
const std::vector<ShapePaths>& SwfRenderer::morphPaths(std::uint16_t id, const MorphShape& morph, std::uint16_t ratio)
{
    auto it = morphs_.find(id);
    if (it == morphs_.end() || it->second.ratio != ratio) {
        // The ratio runs from 0 to 65535, so dividing gives exactly 0 for the start shape and
        // exactly 1 for the end shape.
        MorphCache cache{ratio, {assembleLayer(morphLayer(morph, ratio / 65535.0))}};
        it = morphs_.insert_or_assign(id, std::move(cache)).first;
    }
    return it->second.layers;
}

// The area a clip layer lets through, in device coordinates. Only fills count for shapes and
// morphs, their strokes do not mask; text masks by its bounding rectangle instead of its letters.
QPainterPath SwfRenderer::outline(const DisplayObject& object, const QTransform& transform, int nesting)
{
    QPainterPath area;
    const auto addLayers = [&](const std::vector<ShapePaths>& layers) {
        for (const ShapePaths& layer : layers)
            for (const QPainterPath& path : layer.fillPaths)
                if (!path.isEmpty())
                    area = area.isEmpty() ? transform.map(path) : area.united(transform.map(path));
    };
    const Character* character = characterOf(object);
    if (!character)
        return area;
    if (const auto* shape = std::get_if<Shape>(character)) {
        addLayers(shape->layers);
    } else if (const auto* morph = std::get_if<MorphShape>(character)) {
        addLayers(morphPaths(object.character, *morph, object.ratio));
    } else if (const auto* bitmap = std::get_if<Bitmap>(character)) {
        area.addPolygon(transform.map(QRectF(QPointF(0, 0), QSizeF(bitmap->image.size()) * TwipsPerPixel)));
    } else if (object.sprite && nesting < SwfPlayer::MaxNesting) {
        // Children of a masking sprite are united into one area. Those with a clipDepth are clip
        // layers themselves and add nothing to it.
        for (const auto& [depth, child] : object.sprite->list)
            if (child.clipDepth == 0)
                area = area.united(outline(child, child.matrix * transform, nesting + 1));
    } else if (const auto* text = std::get_if<Text>(character)) {
        area.addRect(transform.mapRect(text->bounds));
    }
    return area;
}

} // namespace gf::swf
