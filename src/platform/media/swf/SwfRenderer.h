// Draws a SwfPlayer's display list with QPainter (antialiased): shapes as their assembled
// paths with solid, gradient (linear, radial, focal; pad, reflect, repeat; sRGB or linear-RGB
// interpolation) and bitmap fills (tiled or clipped with edge pixels extended, smoothed or
// not), strokes with their caps and joins (never thinner than a pixel), morph shapes at the
// placement's ratio, static text from font glyphs, sprites, colour transforms with alpha and
// clip layers as masks. Not drawn: filters, blend modes, buttons, dynamic text, video.
#pragma once

#include "platform/media/swf/SwfPlayer.h"

#include <QImage>
#include <QPainter>
#include <map>

namespace gf::swf {

// Movie twips -> target pixels for the control's scale modes (0 show all, 1 no border,
// 2 exact fit, 3 no scale; others show all) and align flags (1 left, 2 right, 4 top,
// 8 bottom; none: centred).
QTransform StageTransform(const QRectF& frameRect, const QSize& target, int scaleMode, int alignMode);

class SwfRenderer {
public:
    explicit SwfRenderer(const Movie& movie) : movie_(movie) {}

    // Fills target with the background, then draws the frame at the stage transform.
    void render(QImage& target, const TimelineState& root, const QTransform& stage, QRgb background);
    void draw(QPainter& painter, const TimelineState& timeline, const QTransform& transform,
              const ColorTransform& colour = {}, int nesting = 0);

private:
    void drawObject(QPainter& painter, const DisplayObject& object, const QTransform& transform,
                    const ColorTransform& colour, int nesting);
    void drawLayers(QPainter& painter, const std::vector<ShapePaths>& layers, const QTransform& transform,
                    const ColorTransform& colour);
    void fillPath(QPainter& painter, const QPainterPath& path, const FillStyle& fill,
                  const QTransform& transform, const ColorTransform& colour);
    void strokePath(QPainter& painter, const QPainterPath& path, const LineStyle& line,
                    const QTransform& transform, const ColorTransform& colour);
    void drawText(QPainter& painter, const Text& text, const QTransform& transform, const ColorTransform& colour);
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
};

} // namespace gf::swf
