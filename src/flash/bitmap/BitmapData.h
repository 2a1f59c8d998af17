// The pixels of a script's bitmap (flash.display.BitmapData) and what scripts do to them.
// Pixels are kept premultiplied, as Flash keeps them, so what a script reads back is what
// Flash reads back (a translucent colour loses precision). Colours in and out are 0xAARRGGBB;
// an opaque bitmap keeps alpha 255 whatever it is given.
#pragma once

#include "flash/format/SwfMovie.h"

#include <QImage>
#include <QRect>
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

namespace gf::swf {

// Channel bits of noise, perlinNoise and copyChannel.
enum BitmapChannel : int { Red = 1, Green = 2, Blue = 4, Alpha = 8 };

// The bitmap memory one movie's scripts may hold; a bitmap past it is refused as Flash
// refuses a size it does not allow (an invalid bitmap).
class BitmapBudget {
public:
    static constexpr qint64 MaxBytes = 256ll << 20;
    bool reserve(qint64 bytes)
    {
        if (bytes < 0 || used_ + bytes > MaxBytes)
            return false;
        used_ += bytes;
        return true;
    }
    void release(qint64 bytes) { used_ = std::max<qint64>(0, used_ - bytes); }
    qint64 used() const { return used_; }

private:
    qint64 used_ = 0;
};

class BitmapData {
public:
    // The sizes Flash allows: up to SWF 9 at most 2880 pixels a side; from SWF 10 at most
    // 8191 a side and 16,777,215 pixels.
    static bool validSize(int width, int height, int swfVersion);

    BitmapData(int width, int height, bool transparent, std::uint32_t fill);

    // dispose(): the pixels are freed and the bitmap is empty from then on.
    void dispose()
    {
        pixels_ = QImage();
        ++version_;
    }
    bool disposed() const { return pixels_.isNull(); }

    int width() const { return pixels_.width(); }
    int height() const { return pixels_.height(); }
    QRect rect() const { return pixels_.rect(); }
    bool transparent() const { return transparent_; }
    qint64 bytes() const { return pixels_.sizeInBytes(); }
    // Format_ARGB32_Premultiplied, for drawing.
    const QImage& image() const { return pixels_; }

    std::uint32_t pixel32(int x, int y) const;  // 0 outside
    std::uint32_t pixel(int x, int y) const { return pixel32(x, y) & 0xFFFFFF; }
    void setPixel32(int x, int y, std::uint32_t argb);
    void setPixel(int x, int y, std::uint32_t rgb);  // keeps the pixel's alpha

    void fillRect(const QRect& area, std::uint32_t argb);
    // Fills the 4-connected area of the colour at (x, y); false when there is nothing to do.
    bool floodFill(int x, int y, std::uint32_t argb);
    // sourceRect of source (in its own pixels) into this bitmap at `to`, one channel to one
    // channel (BitmapChannel bits).
    void copyChannel(const BitmapData& source, const QRect& sourceRect, QPoint to, int sourceChannel, int destChannel);
    void colorTransform(const QRect& area, const ColorTransform& colour);
    // Moves every pixel by (dx, dy); what is uncovered keeps its old pixels.
    void scroll(int dx, int dy);
    // The rectangle of the pixels whose (pixel & mask) == colour (or, with find false, !=).
    QRect colorBoundsRect(std::uint32_t mask, std::uint32_t colour, bool find) const;

    // Random components between low and high from Park-Miller's generator, as Flash draws
    // them for the seed; channels the options leave out are 0 (alpha 255).
    void noise(int seed, int low, int high, int channels, bool grey);
    // Perlin noise as Flash computes it (Turbulence.h), its bytes stored as they come (as
    // Flash does: they read back unmultiplied); offsets per octave.
    void perlinNoise(double baseX, double baseY, int octaves, std::int64_t seed, bool stitch, bool fractal, int channels,
                     bool grey, const std::vector<std::pair<double, double>>& offsets);

    // sourceRect of source into this bitmap at `to`: copied as it is, or with mergeAlpha laid
    // over what is here; an alpha bitmap (its pixels at alphaAt match sourceRect's first)
    // multiplies the source's alpha.
    void copyPixels(const BitmapData& source, const QRect& sourceRect, QPoint to, const BitmapData* alpha = nullptr,
                    QPoint alphaAt = {}, bool mergeAlpha = false);
    // Each channel moved towards the source's by its multiplier out of 256.
    void merge(const BitmapData& source, const QRect& sourceRect, QPoint to, int red, int green, int blue, int alpha);
    // Each channel of the source looked up in its table (entries 0xAARRGGBB, added up); a
    // missing table keeps the channel.
    void paletteMap(const BitmapData& source, const QRect& sourceRect, QPoint to, const std::vector<std::uint32_t>* red,
                    const std::vector<std::uint32_t>* green, const std::vector<std::uint32_t>* blue,
                    const std::vector<std::uint32_t>* alpha);
    // Pixels of the source whose (pixel & mask) compares with (threshold & mask) by op ("<",
    // "<=", ">", ">=", "==", "!=") become colour, the others the source's (copySource) or stay;
    // answers how many matched, or -1 for an unknown op.
    int threshold(const BitmapData& source, const QRect& sourceRect, QPoint to, const QString& op, std::uint32_t threshold,
                  std::uint32_t colour, std::uint32_t mask, bool copySource);
    // count pixels of sourceRect, in an order the seed decides that visits each pixel once,
    // take the source's pixel (or, when the source is this bitmap, colour); answers the seed
    // that continues the dissolve.
    int pixelDissolve(const BitmapData& source, const QRect& sourceRect, QPoint to, int seed, int count,
                      std::uint32_t colour);
    // The filters as drawn on the movie's objects (scale 1), sourceRect of source into this
    // bitmap at `to`.
    void applyFilter(const BitmapData& source, const QRect& sourceRect, QPoint to, const Filter& filter);
    // The rectangle a filter would cover drawn on sourceRect.
    static QRect filterRect(const QRect& sourceRect, const Filter& filter);
    // Flash's compare: 0 the same, -3 widths differ, -4 heights differ, else the difference
    // bitmap (colour differences with alpha 255, or an alpha difference over white).
    std::variant<int, BitmapData> compare(const BitmapData& other) const;
    // Whether a pixel at or above the alpha threshold lies at point (in this bitmap placed at
    // `at`) or in the rectangle.
    bool hitTest(QPoint at, int alphaThreshold, const QRect& area) const;

    // Another bitmap drawn over this one at matrix (its pixels to these), tinted, blended,
    // within clip, smoothed or not, as BitmapData.draw draws a bitmap. A clip is drawn by
    // SwfRenderer::drawInto into image().
    void draw(const BitmapData& source, const QTransform& matrix, const ColorTransform& colour, BlendMode blend,
              const QRect& clip, bool smooth);
    // The pixels, for SwfRenderer::drawInto; an opaque bitmap stays opaque.
    QImage& pixels()
    {
        ++version_;
        return pixels_;
    }
    // Changes whenever the pixels may have changed, for whoever keeps a drawing of them.
    std::uint64_t version() const { return version_; }
    void keepOpaque();

    // The colour as stored: premultiplied (opaque bitmaps store alpha 255).
    std::uint32_t stored(std::uint32_t argb) const;
    static std::uint32_t unmultiplied(std::uint32_t premultiplied);

private:
    // Every write goes through here or pixels(), which count a change.
    std::uint32_t* line(int y)
    {
        ++version_;
        return reinterpret_cast<std::uint32_t*>(pixels_.scanLine(y));
    }
    const std::uint32_t* line(int y) const { return reinterpret_cast<const std::uint32_t*>(pixels_.constScanLine(y)); }

    QImage pixels_;
    bool transparent_ = true;
    std::uint64_t version_ = 0;
};

} // namespace gf::swf
