#include "flash/render/SwfLayers.h"

#include "flash/render/SwfRamp.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace gf::swf {
namespace {

// Flash's own limits: blurs of at most 255 stage pixels, 15 passes, 15 x 15 kernels.
constexpr double MaxBlur = 255;
constexpr int MaxPasses = 15;
constexpr int MaxKernelSide = 15;

using Kind = Filter::Kind;

// The box passes are compiled for AVX2 too, and the machine's best is chosen when loaded.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define BOX_TARGETS __attribute__((target_clones("avx2", "default")))
#else
#define BOX_TARGETS
#endif

// Premultiplied components, 0..1 (colour matrix, convolution and blending work in these).
struct Pixel {
    float r = 0, g = 0, b = 0, a = 0;
    Pixel operator*(float k) const { return {r * k, g * k, b * k, a * k}; }
    Pixel operator+(const Pixel& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
};

Pixel unpack(QRgb p) { return {qRed(p) / 255.0f, qGreen(p) / 255.0f, qBlue(p) / 255.0f, qAlpha(p) / 255.0f}; }

int toByte(float v) { return int(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); }

QRgb pack(const Pixel& p)
{
    const int a = toByte(p.a);
    return qRgba(std::min(toByte(p.r), a), std::min(toByte(p.g), a), std::min(toByte(p.b), a), a);
}

// The four 8-bit components of a premultiplied pixel times k / 255 (k 0..255), rounded, two
// components at a time.
inline std::uint32_t byteMul(std::uint32_t x, std::uint32_t k)
{
    std::uint32_t even = (x & 0x00FF00FFu) * k;
    even = ((even + ((even >> 8) & 0x00FF00FFu) + 0x00800080u) >> 8) & 0x00FF00FFu;
    std::uint32_t odd = ((x >> 8) & 0x00FF00FFu) * k;
    odd = (odd + ((odd >> 8) & 0x00FF00FFu) + 0x00800080u) & 0xFF00FF00u;
    return odd | even;
}

// Component-wise sum, each component saturating at 255.
inline std::uint32_t addSaturated(std::uint32_t x, std::uint32_t y)
{
    const std::uint32_t low = (x & 0x7F7F7F7Fu) + (y & 0x7F7F7F7Fu);
    const std::uint32_t carry = ((x & y) | ((x ^ y) & low)) & 0x80808080u;
    return (low ^ ((x ^ y) & 0x80808080u)) | ((carry >> 7) * 0xFFu);
}

double blurSize(double size, double scale) { return std::clamp(size, 0.0, MaxBlur) * scale; }
int passes(const Filter& filter) { return std::clamp(filter.passes, 1, MaxPasses); }

// A box of `width` pixels: the 2 * half + 1 samples around a pixel count whole, the next one
// on each side by what is left of the width; the sum is divided by the width. Weights are
// 16-bit fractions: a sum of whole samples is at most 255 * width, so it times `whole` fits.
struct Box {
    int half = 0;
    std::uint32_t whole = 65536, end = 0;
    explicit Box(double width)
        : half(int((width - 1) / 2)), whole(std::uint32_t(std::lround(65536 / width))),
          end(std::uint32_t(std::lround(65536 * (width - (2 * half + 1)) / 2 / width)))
    {
    }
    std::uint8_t value(std::uint32_t sum, std::uint32_t ends) const
    {
        return std::uint8_t(std::min<std::uint32_t>((sum * whole + ends * end + 32768) >> 16, 255));
    }
};

// 8-bit samples, `channels` interleaved per pixel (4 for ARGB, 1 for an alpha plane), rows
// `stride` bytes apart; one box pass along the rows or down the columns, zero outside.
struct Samples {
    std::uint8_t* data;
    int width, height, channels;
    std::ptrdiff_t stride;
    std::uint8_t* row(int y) const { return data + y * stride; }
};

// The four components of a pixel as lanes of one vector, so a row's four running sums move
// together.
using Lanes = std::uint32_t __attribute__((vector_size(16)));

inline Lanes lanesAt(const std::uint8_t* p) { return Lanes{p[0], p[1], p[2], p[3]}; }

BOX_TARGETS void boxPixelRows(const Samples& s, const Box& box)
{
    const int h = box.half, n = s.width;
    std::vector<std::uint8_t> padded(std::size_t(n + 2 * h + 2) * 4, 0);
    std::uint8_t* mid = padded.data() + std::size_t(h + 1) * 4;
    const Lanes whole = {box.whole, box.whole, box.whole, box.whole}, end = {box.end, box.end, box.end, box.end};
    for (int y = 0; y < s.height; ++y) {
        std::uint8_t* r = s.row(y);
        std::copy(r, r + std::ptrdiff_t(n) * 4, mid);
        Lanes sum{};
        for (int x = -h; x < h; ++x)
            sum += lanesAt(mid + x * 4);
        for (int x = 0; x < n; ++x) {
            sum += lanesAt(mid + (x + h) * 4);
            const Lanes value = (sum * whole + (lanesAt(mid + (x - h - 1) * 4) + lanesAt(mid + (x + h + 1) * 4)) * end + 32768) >> 16;
            for (int k = 0; k < 4; ++k)
                r[x * 4 + k] = std::uint8_t(std::min<std::uint32_t>(value[k], 255));
            sum -= lanesAt(mid + (x - h) * 4);
        }
    }
}

BOX_TARGETS void boxRows(const Samples& s, const Box& box)
{
    if (s.channels == 4)
        return boxPixelRows(s, box);
    const int h = box.half, n = s.width, c = s.channels;
    // The row with h + 1 zero pixels on either side.
    std::vector<std::uint8_t> padded(std::size_t(n + 2 * h + 2) * std::size_t(c), 0);
    std::uint8_t* mid = padded.data() + std::size_t(h + 1) * std::size_t(c);
    for (int y = 0; y < s.height; ++y) {
        std::uint8_t* r = s.row(y);
        std::copy(r, r + std::ptrdiff_t(n) * c, mid);
        for (int k = 0; k < c; ++k) {
            const std::uint8_t* p = mid + k;
            std::uint32_t sum = 0;
            for (int x = -h; x < h; ++x)
                sum += p[x * c];
            for (int x = 0; x < n; ++x) {
                sum += p[(x + h) * c];
                r[x * c + k] = box.value(sum, p[(x - h - 1) * c] + p[(x + h + 1) * c]);
                sum -= p[(x - h) * c];
            }
        }
    }
}

// Rows above the one being written were overwritten already: the last 2 * half + 2 rows read
// are kept as they were in a ring.
BOX_TARGETS void boxColumns(const Samples& s, const Box& box)
{
    const int h = box.half, n = s.height;
    const std::size_t bytes = std::size_t(s.width) * std::size_t(s.channels);
    const int ring = 2 * h + 2;
    const std::vector<std::uint8_t> zeros(bytes, 0);
    std::vector<std::uint8_t> kept(bytes * std::size_t(std::min(ring, n)));
    const auto keptRow = [&](int y) { return kept.data() + std::size_t(y % ring) * bytes; };
    // Rows from y on are still as they were; rows before it come from the ring.
    const auto in = [&](int y, int written) -> const std::uint8_t* {
        if (y < 0 || y >= n)
            return zeros.data();
        return y < written ? keptRow(y) : s.row(y);
    };
    std::vector<std::uint32_t> sums(bytes, 0);
    for (int y = 0; y < h && y < n; ++y) {
        const std::uint8_t* r = s.row(y);
        for (std::size_t i = 0; i < bytes; ++i)
            sums[i] += r[i];
    }
    for (int y = 0; y < n; ++y) {
        const std::uint8_t *add = in(y + h, y), *before = in(y - h - 1, y), *after = in(y + h + 1, y), *sub = in(y - h, y);
        std::copy(s.row(y), s.row(y) + bytes, keptRow(y));
        if (sub == s.row(y))
            sub = keptRow(y);
        std::uint8_t* out = s.row(y);
        for (std::size_t i = 0; i < bytes; ++i) {
            const std::uint32_t sum = sums[i] + add[i];
            out[i] = box.value(sum, std::uint32_t(before[i]) + after[i]);
            sums[i] = sum - sub[i];
        }
    }
}

// Flash's blur: `passes` box passes of blurX by blurY device pixels; 1 or less leaves an
// axis as it is.
void blurSamples(const Samples& s, double blurX, double blurY, int count)
{
    for (int pass = 0; pass < count; ++pass) {
        if (blurX > 1)
            boxRows(s, Box(blurX));
        if (blurY > 1)
            boxColumns(s, Box(blurY));
    }
}

// An 8-bit plane: the alpha of a layer, blurred.
struct Plane {
    int width = 0, height = 0;
    std::vector<std::uint8_t> values;

    Plane(int w, int h) : width(w), height(h), values(std::size_t(w) * std::size_t(h), 0) {}
    const std::uint8_t* row(int y) const { return values.data() + std::size_t(y) * std::size_t(width); }
    Samples samples() { return {values.data(), width, height, 1, width}; }
};

Plane alphaPlane(const QImage& layer)
{
    Plane plane(layer.width(), layer.height());
    const int width = layer.width();
    for (int y = 0; y < layer.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        std::uint8_t* out = plane.values.data() + std::size_t(y) * std::size_t(plane.width);
        for (int x = 0; x < width; ++x)
            out[x] = std::uint8_t(line[x] >> 24);
    }
    return plane;
}

// The plane's values along row y moved by (dx, dy): out[x] = plane(x - dx, y - dy), zero
// outside.
void shiftedRow(const Plane& plane, int y, int dx, int dy, std::vector<std::uint8_t>& out)
{
    out.assign(std::size_t(plane.width), 0);
    const int from = y - dy;
    if (from < 0 || from >= plane.height)
        return;
    const std::uint8_t* r = plane.row(from);
    const int first = std::max(0, dx), last = std::min(plane.width, plane.width + dx);
    for (int x = first; x < last; ++x)
        out[std::size_t(x)] = r[x - dx];
}

int reachOf(const Filter& filter, double scale)
{
    const auto boxReach = [&](double size) { return size > 1 ? int(std::ceil(size / 2)) * passes(filter) : 0; };
    const int blurReach = std::max(boxReach(blurSize(filter.blurX, scale)), boxReach(blurSize(filter.blurY, scale)));
    const int offset = int(std::ceil(std::abs(filter.distance) * scale));
    switch (filter.kind) {
    case Kind::Blur: return blurReach;
    case Kind::ColorMatrix: return 0;
    case Kind::Convolution: return std::max(filter.columns, filter.rows) / 2 + 1;
    case Kind::Glow: return filter.inner ? 0 : blurReach;
    default: return filter.inner && !filter.onTop ? 0 : blurReach + offset;
    }
}

void blurFilter(QImage& layer, const Filter& filter, double scale)
{
    blurSamples({layer.bits(), layer.width(), layer.height(), 4, layer.bytesPerLine()}, blurSize(filter.blurX, scale),
                blurSize(filter.blurY, scale), passes(filter));
    // Rounding may leave a component a step above its alpha.
    const int width = layer.width();
    for (int y = 0; y < layer.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb p = line[x];
            const std::uint32_t a = p >> 24;
            line[x] = std::min(p & 0xFF, a) | std::min(p >> 8 & 0xFF, a) << 8 | std::min(p >> 16 & 0xFF, a) << 16 | a << 24;
        }
    }
}

// How an effect drawn from the object's outline joins the object: `effect` is what the
// filter draws at a pixel before masking, both premultiplied.
QRgb compose(const Filter& filter, QRgb source, QRgb effect, bool full)
{
    const std::uint32_t a = source >> 24;
    const QRgb masked = full ? effect : filter.inner ? byteMul(effect, a) : byteMul(effect, 255 - a);
    if (filter.knockout)
        return masked;
    if (filter.hideObject)
        return filter.inner || full ? masked : effect;
    if (full)
        return addSaturated(effect, byteMul(source, 255 - (effect >> 24)));
    if (filter.inner)
        return addSaturated(masked, byteMul(source, 255 - (masked >> 24)));
    return addSaturated(source, masked);
}

std::vector<QRgb> filterRamp(const Filter& filter)
{
    std::vector<GradientStop> stops;
    for (std::size_t i = 0; i < filter.colours.size() && i < filter.ratios.size(); ++i)
        stops.push_back({filter.ratios[i] / 255.0, filter.colours[i]});
    return premultipliedRamp(stops, false);
}

// Strength as a multiplier in 1/256ths, for 8-bit values.
int strength256(const Filter& filter) { return int(std::clamp(filter.strength, 0.0, 255.0) * 256); }

// Drop shadow, glow and gradient glow: the outline's alpha (or, inside, what lies outside
// it) blurred, moved by the distance along the angle (to whole pixels), strengthened,
// coloured.
void shadowFilter(QImage& layer, const Filter& filter, double scale)
{
    Plane shadow = alphaPlane(layer);
    blurSamples(shadow.samples(), blurSize(filter.blurX, scale), blurSize(filter.blurY, scale), passes(filter));
    const double distance = filter.kind == Kind::Glow ? 0 : filter.distance * scale;
    const int dx = int(std::lround(std::cos(filter.angle) * distance)), dy = int(std::lround(std::sin(filter.angle) * distance));
    const bool gradient = filter.kind == Kind::GradientGlow;
    const std::vector<QRgb> ramp = gradient ? filterRamp(filter) : std::vector<QRgb>{};
    const QRgb colour = gradient || filter.colours.empty() ? 0 : qPremultiply(filter.colours.front().rgba());
    const int strength = strength256(filter);
    std::vector<std::uint8_t> covered;
    const int width = layer.width();
    for (int y = 0; y < layer.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(layer.scanLine(y));
        shiftedRow(shadow, y, dx, dy, covered);
        for (int x = 0; x < width; ++x) {
            const int c = filter.inner ? 255 - covered[std::size_t(x)] : covered[std::size_t(x)];
            const auto s = std::uint32_t(std::min((c * strength + 128) >> 8, 255));
            const QRgb effect = gradient ? ramp[s] : byteMul(colour, s);
            line[x] = compose(filter, line[x], effect, false);
        }
    }
}

// Bevel and gradient bevel: the blurred outline compared a distance apart along the angle;
// the side facing the light gets the highlight, the other the shadow.
void bevelFilter(QImage& layer, const Filter& filter, double scale)
{
    Plane outline = alphaPlane(layer);
    blurSamples(outline.samples(), blurSize(filter.blurX, scale), blurSize(filter.blurY, scale), passes(filter));
    const double half = filter.distance * scale / 2;
    const int dx = int(std::lround(std::cos(filter.angle) * half)), dy = int(std::lround(std::sin(filter.angle) * half));
    const bool gradient = filter.kind == Kind::GradientBevel;
    const std::vector<QRgb> ramp = gradient ? filterRamp(filter) : std::vector<QRgb>{};
    const QRgb highlight = filter.colours.size() > 0 && !gradient ? qPremultiply(filter.colours[0].rgba()) : 0;
    const QRgb shadow = filter.colours.size() > 1 && !gradient ? qPremultiply(filter.colours[1].rgba()) : 0;
    const int strength = strength256(filter);
    std::vector<std::uint8_t> ahead, behind;
    const int width = layer.width();
    for (int y = 0; y < layer.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(layer.scanLine(y));
        shiftedRow(outline, y, -dx, -dy, ahead);
        shiftedRow(outline, y, dx, dy, behind);
        for (int x = 0; x < width; ++x) {
            const int lit = int(ahead[std::size_t(x)]) - int(behind[std::size_t(x)]);
            const int t = std::clamp((lit * strength) / 256, -255, 255);
            QRgb effect;
            if (gradient) // 0 is the highlight's end of the ramp, 255 the shadow's, 128 neither
                effect = ramp[std::size_t(128 - (127 * t) / 255)];
            else
                effect = t > 0 ? byteMul(highlight, std::uint32_t(t)) : byteMul(shadow, std::uint32_t(-t));
            line[x] = compose(filter, line[x], effect, filter.onTop);
        }
    }
}

void colourMatrixFilter(QImage& layer, const Filter& filter)
{
    if (filter.matrix.size() != 20)
        return;
    const auto& m = filter.matrix;
    for (int y = 0; y < layer.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < layer.width(); ++x) {
            const QRgb p = qUnpremultiply(line[x]);
            const float in[4] = {float(qRed(p)), float(qGreen(p)), float(qBlue(p)), float(qAlpha(p))};
            int out[4];
            for (int row = 0; row < 4; ++row) {
                const float* k = &m[std::size_t(row) * 5];
                out[row] = int(std::lround(std::clamp(k[0] * in[0] + k[1] * in[1] + k[2] * in[2] + k[3] * in[3] + k[4], 0.0f, 255.0f)));
            }
            line[x] = qPremultiply(qRgba(out[0], out[1], out[2], out[3]));
        }
    }
}

void convolutionFilter(QImage& layer, const Filter& filter)
{
    const int columns = filter.columns, rows = filter.rows;
    if (columns <= 0 || rows <= 0 || columns > MaxKernelSide || rows > MaxKernelSide ||
        filter.kernel.size() != std::size_t(columns) * std::size_t(rows))
        return;
    const QImage source = layer.convertToFormat(QImage::Format_ARGB32);
    const float divisor = filter.divisor == 0 ? 1.0f : filter.divisor;
    const QRgb outside = filter.outside.rgba();
    const int w = source.width(), h = source.height();
    const auto pixel = [&](int x, int y) -> QRgb {
        if (x >= 0 && y >= 0 && x < w && y < h)
            return reinterpret_cast<const QRgb*>(source.constScanLine(y))[x];
        if (!filter.clamp)
            return outside;
        return reinterpret_cast<const QRgb*>(source.constScanLine(std::clamp(y, 0, h - 1)))[std::clamp(x, 0, w - 1)];
    };
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < w; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (int j = 0; j < rows; ++j)
                for (int i = 0; i < columns; ++i) {
                    const QRgb p = pixel(x + i - columns / 2, y + j - rows / 2);
                    const float k = filter.kernel[std::size_t(j) * std::size_t(columns) + std::size_t(i)];
                    sum[0] += k * float(qRed(p));
                    sum[1] += k * float(qGreen(p));
                    sum[2] += k * float(qBlue(p));
                    sum[3] += k * float(qAlpha(p));
                }
            const auto channel = [&](int c) { return int(std::lround(std::clamp(sum[c] / divisor + filter.bias, 0.0f, 255.0f))); };
            const int alpha = filter.preserveAlpha ? qAlpha(pixel(x, y)) : channel(3);
            line[x] = qPremultiply(qRgba(channel(0), channel(1), channel(2), alpha));
        }
    }
}

// The separable blend function B(backdrop, source) of the W3C compositing model, which
// Flash's modes follow, on premultiplied components (sa, da: the alphas).
float blendChannel(BlendMode mode, float s, float d, float sa, float da)
{
    const float both = s * da, other = d * sa;
    switch (mode) {
    case BlendMode::Multiply: return s * d + s * (1 - da) + d * (1 - sa);
    case BlendMode::Screen: return s + d - s * d;
    case BlendMode::Lighten: return std::max(both, other) + s * (1 - da) + d * (1 - sa);
    case BlendMode::Darken: return std::min(both, other) + s * (1 - da) + d * (1 - sa);
    case BlendMode::Difference: return s + d - 2 * std::min(both, other);
    case BlendMode::Add: return std::min(s + d, 1.0f);
    case BlendMode::Subtract: return std::max(d - s, 0.0f) + s * (1 - da);
    case BlendMode::Invert: return d * (1 - sa) + (da - d) * sa;
    case BlendMode::Overlay:
        return (2 * d <= da ? 2 * s * d : sa * da - 2 * (da - d) * (sa - s)) + s * (1 - da) + d * (1 - sa);
    case BlendMode::HardLight:
        return (2 * s <= sa ? 2 * s * d : sa * da - 2 * (da - d) * (sa - s)) + s * (1 - da) + d * (1 - sa);
    default: return s + d * (1 - sa);
    }
}

} // namespace

int filterReach(const std::vector<Filter>& filters, double scale)
{
    int reach = 0;
    for (const Filter& filter : filters)
        reach += reachOf(filter, scale);
    return std::min(reach, MaxFilterReach);
}

void applyFilters(QImage& layer, const std::vector<Filter>& filters, double scale)
{
    for (const Filter& filter : filters) {
        switch (filter.kind) {
        case Kind::Blur: blurFilter(layer, filter, scale); break;
        case Kind::DropShadow: case Kind::Glow: case Kind::GradientGlow: shadowFilter(layer, filter, scale); break;
        case Kind::Bevel: case Kind::GradientBevel: bevelFilter(layer, filter, scale); break;
        case Kind::ColorMatrix: colourMatrixFilter(layer, filter); break;
        case Kind::Convolution: convolutionFilter(layer, filter); break;
        }
    }
}

void applyColour(QImage& layer, const ColorTransform& colour)
{
    if (colour.isIdentity())
        return;
    const bool alphaOnly = colour.add == std::array<double, 4>{0, 0, 0, 0} && colour.mult[0] == 1 && colour.mult[1] == 1 &&
                           colour.mult[2] == 1 && colour.mult[3] <= 1;
    const auto fade = std::uint32_t(std::lround(std::max(colour.mult[3], 0.0) * 255));
    for (int y = 0; y < layer.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < layer.width(); ++x) {
            if (alphaOnly) { // fading: premultiplied components scale alike
                line[x] = byteMul(line[x], fade);
                continue;
            }
            line[x] = qPremultiply(colour.apply(QColor::fromRgba(qUnpremultiply(line[x]))).rgba());
        }
    }
}

void blendInto(QImage& backdrop, const QImage& layer, QPoint at, BlendMode mode, std::optional<QRgb> revealed)
{
    const QRect area = QRect(at, layer.size()) & backdrop.rect();
    const Pixel shown = revealed ? unpack(qPremultiply(*revealed | 0xFF000000u)) : Pixel{};
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(backdrop.scanLine(y));
        const auto* source = reinterpret_cast<const QRgb*>(layer.constScanLine(y - at.y()));
        for (int x = area.left(); x <= area.right(); ++x) {
            const Pixel s = unpack(source[x - at.x()]);
            const Pixel d = unpack(line[x]);
            if (mode == BlendMode::Alpha || mode == BlendMode::Erase) {
                const float keep = mode == BlendMode::Alpha ? s.a : 1 - s.a;
                line[x] = pack(revealed ? d * keep + shown * (1 - keep) : d * keep);
                continue;
            }
            if (s.a == 0)
                continue;
            // Invert only changes the backdrop's colours; the others cover as source-over does.
            const float alpha = mode == BlendMode::Add      ? std::min(s.a + d.a, 1.0f)
                                : mode == BlendMode::Invert ? d.a
                                                            : s.a + d.a * (1 - s.a);
            line[x] = pack({blendChannel(mode, s.r, d.r, s.a, d.a), blendChannel(mode, s.g, d.g, s.a, d.a),
                            blendChannel(mode, s.b, d.b, s.a, d.a), alpha});
        }
    }
}

} // namespace gf::swf
