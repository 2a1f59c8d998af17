/*
 * Implements drawing and pixel operations on a bitmap kept as premultiplied ARGB. Colours from
 * callers are unmultiplied: they enter through stored(), which also forces alpha to 255 on an
 * opaque bitmap, and leave through unmultiplied(). Operations that take a source clip both
 * rectangles and read from a copy or a separate layer, since the source may be the target itself.
 * Filters and draw() build their result in a temporary layer before it reaches the pixels.
 */
#include "flash/bitmap/BitmapData.h"

#include "flash/bitmap/Turbulence.h"
#include "flash/render/SwfLayers.h"
#include "flash/render/SwfPoolThread.h"

#include <QPainter>

#include <algorithm>
#include <bit>
#include <cmath>
#include <span>

namespace gf::swf {
namespace {

// Each component must already lie in 0..255, because a larger one would spill into its neighbour.
std::uint32_t argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

std::uint32_t component(std::uint32_t colour, int shift) { return colour >> shift & 0xFF; }

// The byte Flash gets from a double: truncated, NaN as 0, saturated.
std::uint32_t saturatedByte(double v) { return std::isnan(v) ? 0 : std::uint32_t(std::clamp(v, 0.0, 255.0)); }

// Takes a single channel flag. Anything else, including several flags combined, gives -1, which
// copyChannel treats differently for source and destination.
int channelShift(int channel)
{
    switch (channel) {
    case Red: return 16;
    case Green: return 8;
    case Blue: return 0;
    case Alpha: return 24;
    default: return -1;
    }
}

} // namespace

// Before version 10 only the sides are limited. From 10 on the area counts as well: 4096 x 4096 is
// 16777216 pixels, one too many, while 8191 x 2048 is 16775168 and passes.
bool BitmapData::validSize(int width, int height, int swfVersion)
{
    if (width <= 0 || height <= 0)
        return false;
    if (swfVersion < 10)
        return width <= 2880 && height <= 2880;
    return width <= 8191 && height <= 8191 && qint64(width) * height <= 16777215;
}

BitmapData::BitmapData(int width, int height, bool transparent, std::uint32_t fill)
    : pixels_(width, height, QImage::Format_ARGB32_Premultiplied), transparent_(transparent)
{
    // stored() reads transparent_, so the fill has to wait until that member is set. On an opaque
    // bitmap the alpha of the fill colour is dropped.
    pixels_.fill(stored(fill));
}

// Converts a caller's colour to the form kept in memory. On a transparent bitmap 0x80FF0000 has a
// factor of 128/255, so red 255 becomes 128 and the result is 0x80800000; on an opaque one it
// becomes 0xFFFF0000.
std::uint32_t BitmapData::stored(std::uint32_t colour) const
{
    const std::uint32_t a = transparent_ ? colour >> 24 : 255;
    const double k = a / 255.0;
    const auto times = [&](int shift) { return std::uint32_t(std::lround(component(colour, shift) * k)); };
    return argb(a, times(16), times(8), times(0));
}

// The inverse of stored(), with losses at low alpha: 0x01640000 is stored with red 100/255,
// rounded to 0, and reads back as 0x01000000. At alpha 0 the division 0/0 gives NaN, which
// saturatedByte turns into 0, so no special case is needed.
std::uint32_t BitmapData::unmultiplied(std::uint32_t colour)
{
    const double k = (colour >> 24) / 255.0;
    const auto divided = [&](int shift) { return saturatedByte(std::round(component(colour, shift) / k)); };
    return argb(colour >> 24, divided(16), divided(8), divided(0));
}

// Reading outside the bitmap gives 0, and the two setters below ignore such points.
std::uint32_t BitmapData::pixel32(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width() || y >= height())
        return 0;
    return unmultiplied(line(y)[x]);
}

void BitmapData::setPixel32(int x, int y, std::uint32_t colour)
{
    if (x >= 0 && y >= 0 && x < width() && y < height())
        line(y)[x] = stored(colour);
}

void BitmapData::setPixel(int x, int y, std::uint32_t rgb)
{
    // The pixel keeps its alpha and takes only the new colour. Where alpha is 0, premultiplying
    // reduces the colour to 0 as well, so nothing of it remains.
    if (x >= 0 && y >= 0 && x < width() && y < height())
        line(y)[x] = stored((line(y)[x] & 0xFF000000u) | (rgb & 0xFFFFFF));
}

void BitmapData::fillRect(const QRect& area, std::uint32_t colour)
{
    // Without an overlap the intersection is empty, its bottom lies above its top, and the loop
    // doesn't run. QRect's right() is inclusive, hence the + 1 for the end of the fill.
    const QRect r = area & rect();
    const std::uint32_t value = stored(colour);
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::fill(line(y) + r.left(), line(y) + r.right() + 1, value);
}

// Fills the region connected through the four sides, comparing pixels in their stored form.
// Answers true only if something changed.
bool BitmapData::floodFill(int x, int y, std::uint32_t colour)
{
    if (x < 0 || y < 0 || x >= width() || y >= height())
        return false;
    const std::uint32_t from = line(y)[x], to = stored(colour);
    // Needed for termination as well: with equal colours, filled pixels would still match from and
    // the loop would keep pushing them.
    if (from == to)
        return false;
    // Row spans, so the stack stays small on large areas.
    std::vector<QPoint> pending{{x, y}};
    while (!pending.empty()) {
        const QPoint p = pending.back();
        pending.pop_back();
        std::uint32_t* row = line(p.y());
        // The same run can be pushed from more than one neighbouring span, so it may have been
        // filled since.
        if (row[p.x()] != from)
            continue;
        int left = p.x(), right = p.x();
        while (left > 0 && row[left - 1] == from)
            --left;
        while (right + 1 < width() && row[right + 1] == from)
            ++right;
        std::fill(row + left, row + right + 1, to);
        for (const int ny : {p.y() - 1, p.y() + 1}) {
            if (ny < 0 || ny >= height())
                continue;
            const std::uint32_t* next = line(ny);
            // Pushes only the first pixel of each matching run under the span. If columns 0, 1 and
            // 3 match, 0 and 3 are pushed; the rest of a run, including what lies beyond the span,
            // is found when it is popped and widened.
            for (int nx = left; nx <= right; ++nx)
                if (next[nx] == from && (nx == left || next[nx - 1] != from))
                    pending.push_back({nx, ny});
        }
    }
    return true;
}

void BitmapData::copyChannel(const BitmapData& source, const QRect& sourceRect, QPoint to, int sourceChannel, int destChannel)
{
    // An invalid destination channel leaves the bitmap untouched, whereas an invalid source
    // channel counts as 0 and clears the destination channel.
    const int from = channelShift(sourceChannel), into = channelShift(destChannel);
    if (into < 0)
        return;
    const QRect within = sourceRect & source.rect();
    // A copy first: the source may be this bitmap.
    const QImage copy = source.pixels_.copy(within);
    for (int y = 0; y < copy.height(); ++y) {
        // Adds back what clipping took off the source rectangle. With sourceRect starting at x =
        // -5 and to.x() = 10, source column 0 lands at 15; the rows work the same way.
        const int ty = to.y() + (within.top() - sourceRect.top()) + y;
        if (ty < 0 || ty >= height())
            continue;
        const auto* in = reinterpret_cast<const std::uint32_t*>(copy.constScanLine(y));
        for (int x = 0; x < copy.width(); ++x) {
            const int tx = to.x() + (within.left() - sourceRect.left()) + x;
            if (tx < 0 || tx >= width())
                continue;
            const std::uint32_t part = from < 0 ? 0 : component(unmultiplied(in[x]), from);
            const std::uint32_t original = unmultiplied(line(ty)[tx]);
            // The swap happens on the unmultiplied colour, so replacing alpha rescales the other
            // components properly. On an opaque bitmap a new alpha has no effect, because stored()
            // sets 255 again.
            line(ty)[tx] = stored((original & ~(0xFFu << into)) | part << into);
        }
    }
}

void BitmapData::colorTransform(const QRect& area, const ColorTransform& colour)
{
    // Flash leaves the pixels as they are when the transform only multiplies alpha by 1 or
    // more.
    if (colour.mult[0] == 1 && colour.mult[1] == 1 && colour.mult[2] == 1 && colour.mult[3] >= 1 &&
        colour.add == std::array<double, 4>{0, 0, 0, 0})
        return;
    const QRect r = area & rect();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        std::uint32_t* row = line(y);
        for (int x = r.left(); x <= r.right(); ++x) {
            const std::uint32_t c = unmultiplied(row[x]);
            const auto channel = [&](int shift, int index) {
                // The offsets are on the 0..255 scale and are added after multiplying: 200 * 1.5 +
                // 20 = 320 saturates to 255. Fractions are cut off, so 101 * 0.5 gives 50.
                return saturatedByte(component(c, shift) * colour.mult[std::size_t(index)] + colour.add[std::size_t(index)]);
            };
            // The transform's arrays run red, green, blue, alpha, unlike the order of the bytes in
            // the pixel, hence the pairs of shift and index.
            row[x] = stored(argb(channel(24, 3), channel(16, 0), channel(8, 1), channel(0, 2)));
        }
    }
}

void BitmapData::scroll(int dx, int dy)
{
    // Old and new positions overlap, so the rows are read from a copy.
    const QImage before = pixels_.copy();
    // The part of the bitmap that receives moved pixels. In a width of 10 with dx = 3, columns
    // 3..9 take the old 0..6 and columns 0..2 keep what they had. A shift past the edge makes it
    // empty and changes nothing.
    const QRect moved = rect().translated(dx, dy) & rect();
    for (int y = moved.top(); y <= moved.bottom(); ++y) {
        const auto* from = reinterpret_cast<const std::uint32_t*>(before.constScanLine(y - dy));
        std::copy(from + moved.left() - dx, from + moved.right() - dx + 1, line(y) + moved.left());
    }
}

QRect BitmapData::colorBoundsRect(std::uint32_t mask, std::uint32_t colour, bool find) const
{
    // The bounds start inside out, so the first hit sets all four. If right is still -1 at the
    // end, nothing was found and the answer is an empty rectangle.
    int left = width(), top = height(), right = -1, bottom = -1;
    for (int y = 0; y < height(); ++y) {
        const std::uint32_t* row = line(y);
        for (int x = 0; x < width(); ++x) {
            const bool match = (unmultiplied(row[x]) & mask) == (colour & mask);
            // With find false the rectangle encloses the pixels that don't match. The mask was
            // applied to both sides, so bits outside it play no part.
            if (match == find) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

namespace {

// The pixels of source's sourceRect that land inside a target of `size` at `to`: calls
// each(sourcePoint, targetPoint) for every one, row by row. The source is read from a copy,
// so a bitmap may copy onto itself.
template <typename Each>
void forEachLanding(const QImage& source, const QRect& sourceRect, QPoint to, QSize size, Each each)
{
    // Clipped on the source side first, then on the target side after the move. Both points passed
    // to each are therefore inside their images, and the callbacks index scan lines without
    // checks. With sourceRect starting at x = -2 and to at 0, the shift is 2 and source column 0
    // lands in column 2.
    const QRect within = sourceRect & source.rect();
    const QPoint shift = to - sourceRect.topLeft();
    const QRect landing = within.translated(shift) & QRect(QPoint(0, 0), size);
    for (int y = landing.top(); y <= landing.bottom(); ++y)
        for (int x = landing.left(); x <= landing.right(); ++x)
            each(QPoint(x, y) - shift, QPoint(x, y));
}

} // namespace

void BitmapData::copyPixels(const BitmapData& source, const QRect& sourceRect, QPoint to, const BitmapData* alpha,
                            QPoint alphaAt, bool mergeAlpha)
{
    const QImage from = source.pixels_.copy();
    // Premultiplied components all scale with the alpha.
    const auto scaled = [](std::uint32_t p, std::uint32_t k) {
        std::uint32_t out = 0;
        // Adding 127 before dividing by 255 rounds to the nearest value: 128 scaled by 128 is
        // 16511 / 255 = 64.
        for (int shift = 0; shift < 32; shift += 8)
            out |= (component(p, shift) * k + 127) / 255 << shift;
        return out;
    };
    forEachLanding(from, sourceRect, to, pixels_.size(), [&](QPoint s, QPoint t) {
        std::uint32_t colour = reinterpret_cast<const std::uint32_t*>(from.constScanLine(s.y()))[s.x()];
        if (alpha) {
            // alphaAt lines up with the top-left corner of sourceRect. Where the alpha bitmap has
            // no pixel the factor is 0 and the source pixel becomes fully transparent.
            const QPoint a = alphaAt + (s - sourceRect.topLeft());
            colour = scaled(colour, alpha->rect().contains(a) ? alpha->line(a.y())[a.x()] >> 24 : 0);
        }
        std::uint32_t& here = line(t.y())[t.x()];
        // Works on whole pixels without overflow between bytes, because a premultiplied component
        // never exceeds its alpha. 0x80800000 over 0xFF0000FF scales the latter by 127 to
        // 0x7F00007F, and the sum is 0xFF80007F.
        if (mergeAlpha) // source over destination
            colour = colour + scaled(here, 255 - (colour >> 24));
        // An opaque target takes the unmultiplied colour at full alpha, so 0x80800000 arrives as
        // 0xFFFF0000 and not as a darker red.
        here = transparent_ ? colour : stored(unmultiplied(colour) | 0xFF000000u);
    });
}

void BitmapData::merge(const BitmapData& source, const QRect& sourceRect, QPoint to, int red, int green, int blue, int alpha)
{
    const QImage from = source.pixels_.copy();
    // Ordered blue, green, red, alpha to match the shift c * 8 in the loop. The range ends at 256,
    // not 255, so the largest factor takes the source alone.
    const int mult[4] = {std::clamp(blue, 0, 256), std::clamp(green, 0, 256), std::clamp(red, 0, 256), std::clamp(alpha, 0, 256)};
    forEachLanding(from, sourceRect, to, pixels_.size(), [&](QPoint s, QPoint t) {
        const std::uint32_t a = unmultiplied(reinterpret_cast<const std::uint32_t*>(from.constScanLine(s.y()))[s.x()]);
        const std::uint32_t b = unmultiplied(line(t.y())[t.x()]);
        std::uint32_t out = 0;
        for (int c = 0; c < 4; ++c) {
            const int shift = c * 8;
            const std::uint32_t m = std::uint32_t(mult[c]);
            // A weighted mean on unmultiplied components: 200 from the source and 100 from the
            // target with factor 128 give (25600 + 12800) / 256 = 150. Factor 0 leaves the
            // target's component.
            out |= ((component(a, shift) * m + component(b, shift) * (256 - m)) / 256) << shift;
        }
        line(t.y())[t.x()] = stored(out);
    });
}

void BitmapData::paletteMap(const BitmapData& source, const QRect& sourceRect, QPoint to, const std::vector<std::uint32_t>* red,
                            const std::vector<std::uint32_t>* green, const std::vector<std::uint32_t>* blue,
                            const std::vector<std::uint32_t>* alpha)
{
    const QImage from = source.pixels_.copy();
    // A table entry is a whole 32-bit colour and not just a byte, so red's table can feed the
    // green channel. Without a table, or past its end, the component keeps its own place.
    const auto look = [](const std::vector<std::uint32_t>* table, std::uint32_t value, int shift) {
        return table && value < table->size() ? (*table)[value] : value << shift;
    };
    forEachLanding(from, sourceRect, to, pixels_.size(), [&](QPoint s, QPoint t) {
        const std::uint32_t c = unmultiplied(reinterpret_cast<const std::uint32_t*>(from.constScanLine(s.y()))[s.x()]);
        // The four entries are added, not combined by bits, so a channel that exceeds 255 carries
        // into the next one up.
        const std::uint32_t out = look(red, component(c, 16), 16) + look(green, component(c, 8), 8) +
                                  look(blue, component(c, 0), 0) + look(alpha, component(c, 24), 24);
        line(t.y())[t.x()] = stored(out);
    });
}

int BitmapData::threshold(const BitmapData& source, const QRect& sourceRect, QPoint to, const QString& op,
                          std::uint32_t limit, std::uint32_t colour, std::uint32_t mask, bool copySource)
{
    using Compare = bool (*)(std::uint32_t, std::uint32_t);
    static const std::pair<const char*, Compare> ops[] = {
        {"<", [](std::uint32_t a, std::uint32_t b) { return a < b; }}, {"<=", [](std::uint32_t a, std::uint32_t b) { return a <= b; }},
        {">", [](std::uint32_t a, std::uint32_t b) { return a > b; }}, {">=", [](std::uint32_t a, std::uint32_t b) { return a >= b; }},
        {"==", [](std::uint32_t a, std::uint32_t b) { return a == b; }}, {"!=", [](std::uint32_t a, std::uint32_t b) { return a != b; }}};
    Compare compare = nullptr;
    for (const auto& [name, f] : ops)
        if (op == QLatin1String(name))
            compare = f;
    // An unknown operator answers -1 before any pixel is touched, which sets it apart from 0
    // matches.
    if (!compare)
        return -1;
    const QImage from = source.pixels_.copy();
    int matched = 0;
    forEachLanding(from, sourceRect, to, pixels_.size(), [&](QPoint s, QPoint t) {
        const std::uint32_t stored32 = reinterpret_cast<const std::uint32_t*>(from.constScanLine(s.y()))[s.x()];
        const std::uint32_t c = unmultiplied(stored32);
        // An unsigned comparison with the mask applied to both sides. With mask 0x00FF0000, limit
        // 0x00800000 and >, the pixels whose red is above 128 match. Only pixels that land in the
        // target are counted.
        if (compare(c & mask, limit & mask)) {
            line(t.y())[t.x()] = stored(colour);
            ++matched;
        } else if (copySource) {
            line(t.y())[t.x()] = stored(c);
        }
    });
    return matched;
}

int BitmapData::pixelDissolve(const BitmapData& source, const QRect& sourceRect, QPoint to, int seed, int count,
                              std::uint32_t colour)
{
    const QRect area = sourceRect & source.rect();
    const std::uint32_t n = std::uint32_t(std::max(0, area.width())) * std::uint32_t(std::max(0, area.height()));
    // With nothing to do, the seed comes back unchanged and the walk keeps its place.
    if (n == 0 || count <= 0)
        return seed;
    // The pixels' indices in a full-period walk over the next power of two (x' = 5x + 3 mod m
    // visits every value once), skipping those past the area; the seed is where the walk
    // stands.
    const std::uint32_t m = std::bit_ceil(std::max<std::uint32_t>(n, 2));
    std::uint32_t at = std::uint32_t(seed) & (m - 1);
    const bool self = &source == this;
    const QImage from = self ? QImage() : source.pixels_.copy();
    const std::uint32_t fill = stored(colour);
    // Capped at n, since one full walk meets each pixel of the area once. Pixels that fall outside
    // the target count too, so clipping doesn't change where the walk ends.
    for (std::uint32_t done = 0; done < std::min<std::uint32_t>(std::uint32_t(count), n);) {
        at = (at * 5 + 3) & (m - 1);
        if (at >= n)
            continue;
        ++done;
        const QPoint s(area.left() + int(at % std::uint32_t(area.width())), area.top() + int(at / std::uint32_t(area.width())));
        const QPoint t = to + (s - sourceRect.topLeft());
        if (!rect().contains(t))
            continue;
        // Within one bitmap the chosen pixels take the fill colour; otherwise they take the
        // source's stored value.
        line(t.y())[t.x()] = self ? fill : reinterpret_cast<const std::uint32_t*>(from.constScanLine(s.y()))[s.x()];
    }
    // Where the walk stopped. Passing it as the next seed with the same area continues with pixels
    // not yet visited.
    return int(at);
}

void BitmapData::applyFilter(const BitmapData& source, const QRect& sourceRect, QPoint to, const Filter& filter)
{
    // How far the filter can spread past its input. The layer gets that margin on all sides: a 10
    // x 10 source with a reach of 4 needs 18 x 18.
    const int reach = filterReach({filter}, 1);
    QImage layer(sourceRect.size() + QSize(2 * reach, 2 * reach), QImage::Format_ARGB32_Premultiplied);
    layer.fill(0);
    {
        // The inner block ends the painter before applyFilters works on the layer.
        QPainter painter(&layer);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPoint(reach, reach), source.pixels_, sourceRect);
    }
    applyFilters(layer, {filter}, 1);
    // The layer's origin lies reach pixels above and to the left of to, so the margin is written
    // as well. The index reach - to in the loops converts a bitmap position back into the layer.
    const QRect area = QRect(to - QPoint(reach, reach), layer.size()) & rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* from = reinterpret_cast<const std::uint32_t*>(layer.constScanLine(y - to.y() + reach));
        for (int x = area.left(); x <= area.right(); ++x) {
            const std::uint32_t p = from[x - to.x() + reach];
            line(y)[x] = transparent_ ? p : stored(unmultiplied(p) | 0xFF000000u);
        }
    }
}

// Uses the same reach as applyFilter, so this is the area a filter can touch before clipping to
// the target.
QRect BitmapData::filterRect(const QRect& sourceRect, const Filter& filter)
{
    const int reach = filterReach({filter}, 1);
    return sourceRect.adjusted(-reach, -reach, reach, reach);
}

// Answers -3 for different widths, -4 for different heights, 0 for equal pixels, and otherwise a
// bitmap of the differences, in which equal pixels stay fully transparent.
std::variant<int, BitmapData> BitmapData::compare(const BitmapData& other) const
{
    if (width() != other.width())
        return -3;
    if (height() != other.height())
        return -4;
    BitmapData difference(width(), height(), true, 0);
    bool same = true;
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x) {
            const std::uint32_t a = unmultiplied(line(y)[x]), b = unmultiplied(other.line(y)[x]);
            if (a == b)
                continue;
            same = false;
            if ((a & 0xFFFFFF) != (b & 0xFFFFFF)) {
                std::uint32_t d = 0xFF000000u;
                for (int shift = 0; shift < 24; shift += 8)
                    d |= ((component(a, shift) - component(b, shift)) & 0xFF) << shift;
                // Differences wrap within a byte: 0x10 against 0x20 gives 0xF0. Alpha is set to
                // full here even if the two alphas differ as well.
                difference.line(y)[x] = difference.stored(d);
            } else {
                // Only the alphas differ, so the difference goes into alpha with white as the
                // colour: 0x80 against 0xFF gives 0x81FFFFFF.
                difference.line(y)[x] = difference.stored(((component(a, 24) - component(b, 24)) & 0xFF) << 24 | 0xFFFFFF);
            }
        }
    if (same)
        return 0;
    return difference;
}

void BitmapData::draw(const BitmapData& source, const QTransform& matrix, const ColorTransform& colour, BlendMode blend,
                      const QRect& clip, bool smooth)
{
    const QRect area = clip & rect();
    if (area.isEmpty())
        return;
    // The source tinted and placed in a layer over the area, then blended in.
    QImage tinted = source.pixels_.copy();
    // The tint changes pixels in place, so it works on the copy and leaves the source as it was.
    applyColour(tinted, colour);
    QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(0);
    // The lambda holds references to locals, and the layer is blended right afterwards, so this
    // relies on the call returning only when the painting is done.
    drawOnPoolThread([&] {
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        painter.setRenderHint(QPainter::Antialiasing, smooth);
        // The layer starts at the area's corner, so the matrix is followed by a move back by that
        // much: with the area at (20, 10), a point mapped to (25, 12) is painted at (5, 2).
        painter.setTransform(matrix * QTransform::fromTranslate(-area.left(), -area.top()));
        painter.drawImage(0, 0, tinted);
    });
    blendInto(pixels(), layer, area.topLeft(), blend);
    // Blending may leave alpha below 255, which an opaque bitmap must not hold.
    keepOpaque();
}

void BitmapData::keepOpaque()
{
    if (transparent_)
        return;
    for (int y = 0; y < height(); ++y)
        for (std::uint32_t& p : std::span(line(y), std::size_t(width())))
            if (p >> 24 != 255)
                p = stored(unmultiplied(p) | 0xFF000000u);
}

bool BitmapData::hitTest(QPoint at, int alphaThreshold, const QRect& area) const
{
    // area is in the caller's coordinates and at is where the bitmap's corner lies in them, so it
    // is moved into bitmap coordinates first. Premultiplying doesn't alter alpha, so the stored
    // byte can be compared directly. A threshold of 0 hits as soon as the two overlap.
    const QRect r = area.translated(-at) & rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (int(line(y)[x] >> 24) >= alphaThreshold)
                return true;
    return false;
}

void BitmapData::noise(int seed, int low, int high, int channels, bool grey)
{
    low = std::clamp(low, 0, 255);
    // Clamped against the corrected low, so the range is never reversed: low 200 with high 50
    // becomes 200..200.
    high = std::clamp(high, low, 255);
    // Seeds of 0 and below are mapped to positive ones: 0 becomes 1 and -5 becomes 6. The 64-bit
    // negation also holds for the smallest int.
    ParkMiller random(seed <= 0 ? std::uint32_t(-std::int64_t(seed) + 1) : std::uint32_t(seed));
    const auto draw = [&] { return std::uint32_t(random.between(std::uint8_t(low), std::uint8_t(high))); };
    const bool alpha = transparent_ && (channels & Alpha);
    for (int y = 0; y < height(); ++y) {
        std::uint32_t* row = line(y);
        for (int x = 0; x < width(); ++x) {
            std::uint32_t c;
            if (grey) {
                const std::uint32_t g = draw();
                c = argb(alpha ? draw() : 255, g, g, g);
            } else {
                // The order of the draws fixes the picture for a seed: red, green, blue, then
                // alpha. A channel not asked for is 0 and uses up no number, so drawing it anyway
                // would shift all that follow.
                const std::uint32_t r = channels & Red ? draw() : 0;
                const std::uint32_t g = channels & Green ? draw() : 0;
                const std::uint32_t b = channels & Blue ? draw() : 0;
                c = argb(alpha ? draw() : 255, r, g, b);
            }
            row[x] = stored(c);
        }
    }
}

void BitmapData::perlinNoise(double baseX, double baseY, int octaves, std::int64_t seed, bool stitch, bool fractal,
                             int channels, bool grey, const std::vector<std::pair<double, double>>& offsets)
{
    const Turbulence turbulence(seed);
    Turbulence::Octaves o;
    // The base is a size in pixels and the frequency its reciprocal; a base of 0 gives frequency 0
    // instead of a division by zero.
    o.frequencyX = baseX == 0 ? 0 : 1 / baseX;
    o.frequencyY = baseY == 0 ? 0 : 1 / baseY;
    o.count = std::clamp(octaves, 0, 32);
    o.fractal = fractal;
    o.stitch = stitch;
    o.width = width();
    o.height = height();
    o.offsets = &offsets;
    // Flash's rounding of a -1..1 (fractal) or 0..1 value to a byte, half added before halving.
    const int sets = std::popcount(unsigned(channels & 15));
    // In fractal mode -1, 0 and 1 give 0.25, 127.75 and 255.25, which end up as 0, 127 and 255.
    // Otherwise 0.5 gives 128.
    const auto toByte = [&](double v) { return saturatedByte(fractal ? (v * 255 + 255 + 0.5) / 2 : v * 255 + 0.5); };
    for (int y = 0; y < height(); ++y) {
        std::uint32_t* row = line(y);
        for (int x = 0; x < width(); ++x) {
            double n[4] = {0, 0, 0, 1}, sums[4];
            if (grey) {
                // Grey needs one gradient set for the shared shade and a second only if alpha is
                // asked for; the colour flags are ignored.
                turbulence.at(channels & Alpha ? 2 : 1, x, y, o, sums);
                n[0] = n[1] = n[2] = sums[0];
                n[3] = channels & Alpha ? sums[1] : 1;
            } else {
                // Each channel asked for takes the next gradient set; the others stay dark
                // (alpha opaque).
                turbulence.at(sets, x, y, o, sums);
                int set = 0;
                // With channels 5, bits 0 and 2, sums[0] goes to n[0] and sums[1] to n[2]. The
                // filler -1 becomes byte 0 in both modes and alpha's 1 becomes 255.
                for (int c = 0; c < 4; ++c)
                    n[c] = channels & (1 << c) ? sums[set++] : c == 3 ? 1 : -1;
            }
            // Flash stores these bytes as they are, as if premultiplied already; a component
            // above its alpha is kept at the alpha, which premultiplied pixels need.
            const std::uint32_t a = transparent_ ? toByte(n[3]) : 255;
            row[x] = argb(a, std::min(toByte(n[0]), a), std::min(toByte(n[1]), a), std::min(toByte(n[2]), a));
        }
    }
}

} // namespace gf::swf
