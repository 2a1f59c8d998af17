/*
 * Keeps rendered pictures of drawings so that a pose seen again is copied instead of redrawn. A
 * lookup finds the pose's entry, picks the picture for the position's sub-pixel phase, renders it
 * if missing and paints it at the whole-pixel position; a false result means nothing was painted.
 * Ending a frame advances the counter that ages entries and gives back the bytes charged when
 * their pictures were made.
 */
#include "flash/render/SwfRasterCache.h"

#include <cmath>

namespace gf::swf {
namespace {

// Antialiased edges and one-pixel hairlines reach this far past the geometry.
constexpr int EdgePixels = 2;

// A device coordinate as whole pixels and a half-pixel phase (0..Phases-1).
std::pair<qint64, int> split(double at)
{
    const auto steps = std::llround(at * RasterCache::Phases);
    // Division truncates towards zero, so negative positions are floored by hand to keep the phase
    // from going negative: with two phases, -0.5 is step -1, which gives whole -1 and phase 1.
    const auto whole = steps >= 0 ? steps / RasterCache::Phases : -((-steps + RasterCache::Phases - 1) / RasterCache::Phases);
    return {whole, int(steps - whole * RasterCache::Phases)};
}

} // namespace

// Moves only the translation, onto the same grid that split uses; values that are not finite pass
// through, and draw refuses them.
QTransform RasterCache::snapped(const QTransform& transform)
{
    const auto onGrid = [](double at) { return std::isfinite(at) ? std::round(at * Phases) / Phases : at; };
    return QTransform(transform.m11(), transform.m12(), transform.m13(), transform.m21(), transform.m22(),
                      transform.m23(), onGrid(transform.m31()), onGrid(transform.m32()), transform.m33());
}

RasterCache::Pose RasterCache::poseOf(std::uint16_t character, std::uint16_t ratio, const QTransform& transform,
                                      const ColorTransform& colour)
{
    Pose pose;
    pose.character = character;
    pose.ratio = ratio;
    // The translation is left out, so an object that only moves keeps its entry.
    pose.linear = {transform.m11(), transform.m12(), transform.m21(), transform.m22()};
    for (int i = 0; i < 4; ++i) {
        pose.colour[std::size_t(i)] = colour.mult[std::size_t(i)];
        pose.colour[std::size_t(i) + 4] = colour.add[std::size_t(i)];
    }
    return pose;
}

bool RasterCache::draw(QPainter& painter, const Pose& pose, const QTransform& transform, const QRectF& bounds,
                       const Draw& draw)
{
    if (!transform.isAffine() || !std::isfinite(transform.dx()) || !std::isfinite(transform.dy()) ||
        std::abs(transform.dx()) > 1e7 || std::abs(transform.dy()) > 1e7)
        return false;
    const auto [found, firstSight] = entries_.try_emplace(pose);
    Entry& entry = found->second;
    entry.lastFrame = frame_;
    // The first lookup only records the pose, so one that never returns costs no picture.
    if (firstSight)
        return false;
    const auto [x, phaseX] = split(transform.dx());
    const auto [y, phaseY] = split(transform.dy());
    const Image* cached = image(entry, phaseY * Phases + phaseX, transform, bounds, draw);
    if (!cached)
        return false;
    painter.save();
    // The position is already in device pixels, so the painter's own transform must not apply
    // again.
    painter.resetTransform();
    painter.drawImage(QPoint(int(x) + cached->origin.x(), int(y) + cached->origin.y()), cached->pixels);
    painter.restore();
    return true;
}

const RasterCache::Image* RasterCache::image(Entry& entry, int phase, const QTransform& transform, const QRectF& bounds,
                                             const Draw& draw)
{
    Image& slot = entry.phases[std::size_t(phase)];
    if (!slot.pixels.isNull())
        return &slot;
    // Undoes the index built in draw: with two phases, index 3 is half a pixel both across and
    // down.
    const QPointF offset(double(phase % Phases) / Phases, double(phase / Phases) / Phases);
    const QTransform placed(transform.m11(), transform.m12(), transform.m21(), transform.m22(), offset.x(), offset.y());
    constexpr double Far = 1 << 28; // pixels; keeps every coordinate an int
    const QRectF area = placed.mapRect(bounds).adjusted(-EdgePixels, -EdgePixels, EdgePixels, EdgePixels);
    // The comparisons are negated so that NaN is refused as well.
    if (!area.isValid() || !(area.width() * area.height() <= double(MaxImagePixels)) ||
        !(std::abs(area.left()) < Far && std::abs(area.top()) < Far))
        return nullptr;
    const QPoint origin(int(std::floor(area.left())), int(std::floor(area.top())));
    const QSize size(int(std::ceil(area.right())) - origin.x(), int(std::ceil(area.bottom())) - origin.y());
    // Nothing is evicted here; over budget, new pictures are refused until endFrame frees some.
    if (bytes_ + qint64(size.width()) * size.height() * 4 > MaxBytes)
        return nullptr;
    QImage pixels(size, QImage::Format_ARGB32_Premultiplied);
    if (pixels.isNull())
        return nullptr;
    pixels.fill(Qt::transparent);
    {
        // The inner block ends this painter before the image is moved into its slot.
        QPainter painter(&pixels);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter, placed * QTransform::fromTranslate(-origin.x(), -origin.y()));
    }
    bytes_ += qint64(pixels.sizeInBytes());
    slot = {std::move(pixels), origin};
    return &slot;
}

void RasterCache::endFrame()
{
    std::erase_if(entries_, [this](const auto& item) {
        if (frame_ - item.second.lastFrame < KeepFrames)
            return false;
        // Phases never rendered hold null images, which count as zero bytes.
        for (const Image& image : item.second.phases)
            bytes_ -= qint64(image.pixels.sizeInBytes());
        return true;
    });
    ++frame_;
}

} // namespace gf::swf
