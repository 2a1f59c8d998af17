// Draws a SwfPlayer's display list with QPainter (antialiased): shapes as their assembled
// paths with solid, gradient (linear, radial, focal; pad, reflect, repeat; sRGB or linear-RGB
// interpolation) and bitmap fills (tiled or clipped with edge pixels extended, smoothed or
// not), strokes with their caps and joins (never thinner than a pixel; solid round ones
// straight into the image by SolidStroker), morph shapes at the placement's ratio, static
// text from font glyphs, text fields (SwfTextField), sprites, colour transforms with alpha and clip layers as masks. Not
// drawn: filters, blend modes, buttons, video.
//
// Frames cost what changes: objects stand on a half-pixel grid so that characters whose pose
// holds are copied from RasterCache, and drawing into the image that holds the last frame
// redraws only the areas of objects that changed, appeared or went.
#pragma once

#include "flash/player/SwfPlayer.h"
#include "flash/render/SwfRasterCache.h"
#include "flash/render/SwfStrokes.h"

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

private:
    // What decides an object's pixels and where they lie, keyed by its depths from the root.
    struct Drawn {
        std::uint16_t character = 0, ratio = 0, clipDepth = 0;
        std::array<double, 6> matrix{};
        std::array<double, 8> colour{};
        QRect area;
        std::uint64_t revision = 0;   // text fields: their content's
        bool operator==(const Drawn&) const = default;
    };
    using Scene = std::map<std::vector<std::uint16_t>, Drawn>;
    QRect collect(Scene& scene, const TimelineState& timeline, const QTransform& transform,
                  const ColorTransform& colour, int nesting, std::vector<std::uint16_t>& path);
    static QRegion changes(const Scene& before, const Scene& after);
    // The device pixels that what covers bounds covers at transform (snapped).
    static QRect deviceArea(const QRectF& bounds, const QTransform& transform);

    void drawObject(QPainter& painter, const DisplayObject& object, const QTransform& transform,
                    const ColorTransform& colour, int nesting);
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
    void drawBitmap(QPainter& painter, std::uint16_t id, const QTransform& transform, const ColorTransform& colour);
    // What a character covers in its own coordinates, strokes included; empty when unknown.
    QRectF bounds(const DisplayObject& object, const Character& character);
    QRectF layersBounds(const std::vector<ShapePaths>& layers);
    QRectF textBounds(const Text& text);
    QBrush brush(const FillStyle& fill, const ColorTransform& colour);
    const QImage* bitmap(std::uint16_t id, const ColorTransform& colour);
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
    std::map<std::uint16_t, QRectF> bounds_;  // shapes and texts
    RasterCache cache_;
    SolidStroker strokes_;
    QRegion drawing_;               // objects outside it are not drawn
    const QPaintDevice* frame_ = nullptr;  // the image render draws into, clipped to drawing_
    int masks_ = 0;                 // clip layers applying to what is drawn now
    // The last frame drawn, to draw only what changes into the same image.
    Scene scene_;
    qint64 targetKey_ = 0;
    QTransform stage_;
    QRgb background_ = 0;
};

} // namespace gf::swf
