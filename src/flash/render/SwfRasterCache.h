// Characters drawn once and then copied: most objects of a movie keep their size, turn and
// colours for many frames and only move. Once a pose (character, morph ratio, the linear part
// of its on-screen transform, colour transform) has been drawn before, it is drawn into a
// premultiplied image and later frames copy that image, its position rounded to half a
// pixel (one image per half-pixel phase). A pose seen for the first time is drawn
// directly, so objects that turn or grow in every frame cost nothing extra; poses left
// undrawn for a while are forgotten.
#pragma once

#include "flash/format/SwfMovie.h"

#include <QImage>
#include <QPainter>
#include <array>
#include <compare>
#include <functional>
#include <map>

namespace gf::swf {

class RasterCache {
public:
    // Images larger than this many pixels are not kept (a character zoomed over the screen).
    static constexpr qint64 MaxImagePixels = 4096 * 1024;
    // All images together; past it, poses are drawn directly.
    static constexpr qint64 MaxBytes = 128ll * 1024 * 1024;
    static constexpr int Phases = 2;  // positions a pixel, on each axis

    struct Pose {
        std::uint16_t character = 0;
        std::uint16_t ratio = 0;
        std::array<double, 4> linear{};       // m11, m12, m21, m22 of the device transform
        std::array<double, 8> colour{};       // mult then add
        auto operator<=>(const Pose&) const = default;
    };
    // The transform with its translation on the half-pixel grid that copies stand on; drawing
    // directly at it gives the same pixels as a copy.
    static QTransform snapped(const QTransform& transform);
    static Pose poseOf(std::uint16_t character, std::uint16_t ratio, const QTransform& transform,
                       const ColorTransform& colour);

    using Draw = std::function<void(QPainter& painter, const QTransform& transform)>;
    // Draws the character (bounds: what it covers in its own coordinates) at transform through
    // the cache; false when it should be drawn directly instead.
    bool draw(QPainter& painter, const Pose& pose, const QTransform& transform, const QRectF& bounds, const Draw& draw);
    // Ends a frame; poses not drawn in the last KeepFrames frames are forgotten.
    void endFrame();
    static constexpr long KeepFrames = 16;
    qint64 bytes() const { return bytes_; }

private:
    struct Image {
        QImage pixels;
        QPoint origin;  // where its top-left lies relative to the whole-pixel position
    };
    struct Entry {
        long lastFrame = 0;
        std::array<Image, Phases * Phases> phases;
    };

    const Image* image(Entry& entry, int phase, const QTransform& transform, const QRectF& bounds, const Draw& draw);

    std::map<Pose, Entry> entries_;
    long frame_ = 0;
    qint64 bytes_ = 0;
};

} // namespace gf::swf
