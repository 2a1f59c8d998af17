// Draws a SwfPlayer's display list with QPainter (antialiased): shapes as their assembled
// paths with solid, gradient (linear, radial, focal; pad, reflect, repeat; sRGB or linear-RGB
// interpolation) and bitmap fills (tiled or clipped with edge pixels extended, smoothed or
// not), strokes with their caps and joins (never thinner than a pixel; solid round ones
// straight into the image by SolidStroker), morph shapes at the placement's ratio, static
// text from font glyphs, sprites, colour transforms with alpha and clip layers as masks.
// Objects with filters, a blend mode other than normal or bitmap caching are drawn into a
// layer of their own first (SwfLayers.h). Sprites with a scale-9 grid keep the edges of their
// shapes unscaled. Not drawn: buttons, dynamic text, video.
//
// Frames cost what changes: objects stand on a half-pixel grid so that characters whose pose
// holds are copied from RasterCache, and drawing into the image that holds the last frame
// redraws only the areas of objects that changed, appeared or went.
#pragma once

#include "flash/player/SwfPlayer.h"
#include "flash/render/SwfRasterCache.h"
#include "flash/render/SwfStrokes.h"

#include <QGradient>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <array>
#include <map>
#include <vector>

namespace gf::swf {

// Movie twips -> target pixels for the control's scale modes (0 show all, 1 no border,
// 2 exact fit, 3 no scale; others show all) and align flags (1 left, 2 right, 4 top,
// 8 bottom; none: centred).
// Pixels in a region.
qint64 pixelCount(const QRegion& region);

QTransform StageTransform(const QRectF& frameRect, const QSize& target, int scaleMode, int alignMode);

class SwfRenderer {
public:
    explicit SwfRenderer(const Movie& movie) : movie_(movie) {}

    // Draws the frame at the stage transform over the background. When target still holds
    // the last frame drawn into it, only the parts that changed since are drawn again; answers
    // the area drawn.
    QRegion render(QImage& target, const TimelineState& root, const QTransform& stage, QRgb background);
    void draw(QPainter& painter, const TimelineState& timeline, const QTransform& transform,
              const ColorTransform& colour = {}, int nesting = 0);
    // Draws a timeline (a clip and what it holds) over what the image holds, at transform
    // (twips to the image's pixels), within clip, as BitmapData.draw does; `stageScale` is the
    // device pixels per stage pixel that filter sizes take.
    void drawInto(QImage& target, const TimelineState& timeline, const QTransform& transform,
                  const ColorTransform& colour, const QRect& clip, bool smooth, double stageScale = 1);

private:
    // What decides an object's pixels and where they lie, keyed by its depths from the root.
    struct Drawn {
        std::uint16_t character = 0, ratio = 0, clipDepth = 0;
        std::array<double, 6> matrix{};
        std::array<double, 8> colour{};
        std::size_t effects = 0;   // layered objects: their filters, blend mode and content
        std::uint64_t pixels = 0;  // script bitmaps: the version of their pixels
        QRect area;
        bool operator==(const Drawn&) const = default;
    };
    using Scene = std::map<std::vector<std::uint16_t>, Drawn>;
    QRect collect(Scene& scene, const TimelineState& timeline, const QTransform& transform,
                  const ColorTransform& colour, int nesting, std::vector<std::uint16_t>& path);
    void drawClipped(QImage& target, const TimelineState& timeline, const QTransform& transform,
                     const ColorTransform& colour, const QRect& area, bool smooth, double stageScale);
    static QRegion changes(const Scene& before, const Scene& after);
    // What decides the pixels of everything inside the object at path.
    static std::size_t insideKey(const Scene& scene, const std::vector<std::uint16_t>& path);
    // The device pixels that what covers bounds covers at transform (snapped).
    static QRect deviceArea(const QRectF& bounds, const QTransform& transform);

    void drawObject(QPainter& painter, const DisplayObject& object, const QTransform& transform,
                    const ColorTransform& colour, int nesting);
    void drawContent(QPainter& painter, const DisplayObject& object, const Character& character,
                     const QTransform& transform, const ColorTransform& colour, int nesting);
    // Draws the object into a layer of its own, filters and tints the layer, and composites it
    // with the object's blend mode.
    void drawLayered(QPainter& painter, const DisplayObject& object, const Character& character,
                     const QTransform& transform, const ColorTransform& colour, int nesting);
    // A sprite with a scale-9 grid (its centre in sprite twips): its shapes drawn so that what
    // lies outside the centre keeps its size; false when the sprite is drawn as a whole.
    bool drawScaledByGrid(QPainter& painter, const TimelineState& sprite, const QRectF& grid, const QTransform& transform,
                          const ColorTransform& colour, int nesting);
    // What the object with everything in it covers, in device pixels, filters included.
    QRect contentArea(const DisplayObject& object, const QTransform& transform, int nesting);
    static std::size_t effectsKey(const DisplayObject& object);
    void drawLayers(QPainter& painter, const std::vector<ShapePaths>& layers, const QTransform& transform,
                    const ColorTransform& colour);
    static bool rimHidesEdge(const ShapePaths& layer, const std::vector<int>& rim, const QTransform& transform,
                             const ColorTransform& colour);
    void fillPath(QPainter& painter, const QPainterPath& path, const FillStyle& fill,
                  const QTransform& transform, const ColorTransform& colour);
    // How wide the line is on screen, in pixels, by its scaling flags.
    static double screenWidth(const LineStyle& line, const QTransform& transform);
    // The start and end caps of a line whose two caps differ, over its flat-capped stroke.
    static void drawCaps(QPainter& painter, const QPainterPath& path, const LineStyle& line, const QBrush& paint);
    void strokePath(QPainter& painter, const QPainterPath& path, const LineStyle& line,
                    const QTransform& transform, const ColorTransform& colour);
    // Draws the stroke with SolidStroker when it is of its kind and nothing but the damage
    // region limits where the painter draws; false when QPainter must draw it.
    bool strokeDirectly(QPainter& painter, const QPainterPath& path, const LineStyle& line,
                        const QTransform& transform, const ColorTransform& colour);
    void drawText(QPainter& painter, const Text& text, const QTransform& transform, const ColorTransform& colour);
    // A bitmap character (id) or a script bitmap (id 0, not kept tinted).
    void drawBitmap(QPainter& painter, const Bitmap& bitmap, std::uint16_t id, const QTransform& transform,
                    const ColorTransform& colour, bool smooth = true);
    // What an object shows: its character, or for an attached script bitmap a bitmap
    // character over its pixels as they are now.
    const Character* characterOf(const DisplayObject& object);
    // What a character covers in its own coordinates, strokes included; empty when unknown.
    QRectF bounds(const DisplayObject& object, const Character& character);
    QRectF layersBounds(const std::vector<ShapePaths>& layers);
    QRectF textBounds(const Text& text);
    QBrush brush(const FillStyle& fill, const ColorTransform& colour);
    const QImage* bitmap(std::uint16_t id, const ColorTransform& colour);
    const QImage* tinted(const Bitmap& bitmap, std::uint16_t id, const ColorTransform& colour);
    const std::vector<ShapePaths>& morphPaths(std::uint16_t id, const MorphShape& morph, std::uint16_t ratio);
    // The area an object covers, in device pixels (for clip layers).
    QPainterPath outline(const DisplayObject& object, const QTransform& transform, int nesting);

    const Movie& movie_;
    struct MorphCache {
        std::uint16_t ratio = 0;
        std::vector<ShapePaths> layers;
    };
    std::map<std::uint16_t, MorphCache> morphs_;
    std::map<std::pair<std::uint16_t, QString>, QImage> tinted_;
    // Qt stops of the gradients drawn, by gradient and colour transform.
    static constexpr std::size_t MaxCachedGradients = 1024;
    std::map<std::pair<const Gradient*, std::array<double, 8>>, QGradientStops> stops_;
    std::map<std::uint16_t, QRectF> bounds_;  // shapes and texts
    struct ScriptBitmap {
        std::weak_ptr<const BitmapData> source;
        std::uint64_t version = 0;
        Character character;
    };
    std::map<const BitmapData*, ScriptBitmap> scriptBitmaps_;
    QImage scriptTint_;  // the last script bitmap drawn tinted
    RasterCache cache_;
    SolidStroker strokes_;
    QRegion drawing_;               // objects outside it are not drawn
    const QPaintDevice* frame_ = nullptr;  // the image render draws into, clipped to drawing_
    bool revealsBackground_ = false;       // frame_ is a frame over the movie's background
    int masks_ = 0;                 // clip layers applying to what is drawn now
    QRect within_;                  // where drawing matters, in the painter's device pixels
    double filterScale_ = 1;        // device pixels per stage pixel, for filter sizes
    // The last frame drawn, to draw only what changes into the same image.
    Scene scene_;
    qint64 targetKey_ = 0;
    QTransform stage_;
    QRgb background_ = 0;
};

} // namespace gf::swf
