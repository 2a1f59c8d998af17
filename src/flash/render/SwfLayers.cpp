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

// One channel of a layer, 0..1.
struct Plane {
    int width = 0, height = 0;
    std::vector<float> values;

    Plane(int w, int h) : width(w), height(h), values(std::size_t(w) * std::size_t(h), 0.0f) {}
    float& at(int x, int y) { return values[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    float get(int x, int y) const
    {
        return x < 0 || y < 0 || x >= width || y >= height ? 0.0f : values[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
    // Bilinear, zero outside.
    float sample(double x, double y) const
    {
        const double fx = std::floor(x), fy = std::floor(y);
        const int x0 = int(fx), y0 = int(fy);
        const float tx = float(x - fx), ty = float(y - fy);
        const float top = get(x0, y0) + (get(x0 + 1, y0) - get(x0, y0)) * tx;
        const float bottom = get(x0, y0 + 1) + (get(x0 + 1, y0 + 1) - get(x0, y0 + 1)) * tx;
        return top + (bottom - top) * ty;
    }
};

// Premultiplied components, 0..1.
struct Pixel {
    float r = 0, g = 0, b = 0, a = 0;
    Pixel operator*(float k) const { return {r * k, g * k, b * k, a * k}; }
    Pixel operator+(const Pixel& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
};

Pixel unpack(QRgb p) { return {qRed(p) / 255.0f, qGreen(p) / 255.0f, qBlue(p) / 255.0f, qAlpha(p) / 255.0f}; }

QRgb pack(const Pixel& p)
{
    const auto byte = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    const int a = byte(p.a);
    return qRgba(std::min(byte(p.r), a), std::min(byte(p.g), a), std::min(byte(p.b), a), a);
}

Pixel premultiplied(const QColor& colour) { return unpack(qPremultiply(colour.rgba())); }

double blurSize(double size, double scale) { return std::clamp(size, 0.0, MaxBlur) * scale; }
int passes(const Filter& filter) { return std::clamp(filter.passes, 1, MaxPasses); }

// One pass of a box of `width` pixels (the two end samples weighted by what is left of the
// width) along a line of n values `stride` apart; zero outside.
void boxLine(float* data, int n, std::ptrdiff_t stride, double width, std::vector<double>& prefix)
{
    const int half = int((width - 1) / 2);
    const double edge = (width - (2 * half + 1)) / 2;
    prefix.assign(std::size_t(n) + 1, 0.0);
    for (int i = 0; i < n; ++i)
        prefix[std::size_t(i) + 1] = prefix[std::size_t(i)] + data[i * stride];
    const auto value = [&](int i) { return i < 0 || i >= n ? 0.0 : prefix[std::size_t(i) + 1] - prefix[std::size_t(i)]; };
    for (int i = 0; i < n; ++i) {
        const int lo = std::max(i - half, 0), hi = std::min(i + half, n - 1);
        double sum = prefix[std::size_t(hi) + 1] - prefix[std::size_t(lo)];
        if (edge > 0)
            sum += edge * (value(i - half - 1) + value(i + half + 1));
        data[i * stride] = float(sum / width);
    }
}

// Flash's blur: `passes` box passes of blurX by blurY device pixels; 1 or less leaves an
// axis as it is.
void blur(Plane& plane, double blurX, double blurY, int count)
{
    std::vector<double> prefix;
    for (int pass = 0; pass < count; ++pass) {
        if (blurX > 1)
            for (int y = 0; y < plane.height; ++y)
                boxLine(&plane.at(0, y), plane.width, 1, blurX, prefix);
        if (blurY > 1)
            for (int x = 0; x < plane.width; ++x)
                boxLine(&plane.at(x, 0), plane.height, plane.width, blurY, prefix);
    }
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

Plane alphaPlane(const QImage& layer)
{
    Plane plane(layer.width(), layer.height());
    for (int y = 0; y < layer.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        for (int x = 0; x < layer.width(); ++x)
            plane.at(x, y) = qAlpha(line[x]) / 255.0f;
    }
    return plane;
}

void blurFilter(QImage& layer, const Filter& filter, double scale)
{
    const double bx = blurSize(filter.blurX, scale), by = blurSize(filter.blurY, scale);
    if (bx <= 1 && by <= 1)
        return;
    std::array<Plane, 4> planes{Plane(layer.width(), layer.height()), Plane(layer.width(), layer.height()),
                                Plane(layer.width(), layer.height()), Plane(layer.width(), layer.height())};
    for (int y = 0; y < layer.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        for (int x = 0; x < layer.width(); ++x) {
            const Pixel p = unpack(line[x]);
            planes[0].at(x, y) = p.r;
            planes[1].at(x, y) = p.g;
            planes[2].at(x, y) = p.b;
            planes[3].at(x, y) = p.a;
        }
    }
    for (Plane& plane : planes)
        blur(plane, bx, by, passes(filter));
    for (int y = 0; y < layer.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < layer.width(); ++x)
            line[x] = pack({planes[0].at(x, y), planes[1].at(x, y), planes[2].at(x, y), planes[3].at(x, y)});
    }
}

// How an effect drawn from the object's outline joins the object: `effect` is what the
// filter draws at a pixel before masking.
QRgb compose(const Filter& filter, const Pixel& source, const Pixel& effect, bool full)
{
    const float a = source.a;
    const Pixel masked = full ? effect : filter.inner ? effect * a : effect * (1 - a);
    if (filter.knockout)
        return pack(masked);
    if (filter.hideObject)
        return pack(filter.inner || full ? masked : effect);
    if (full)
        return pack(effect + source * (1 - effect.a));
    if (filter.inner)
        return pack(masked + source * (1 - masked.a));
    return pack(source + masked);
}

std::vector<QRgb> filterRamp(const Filter& filter)
{
    std::vector<GradientStop> stops;
    for (std::size_t i = 0; i < filter.colours.size() && i < filter.ratios.size(); ++i)
        stops.push_back({filter.ratios[i] / 255.0, filter.colours[i]});
    return premultipliedRamp(stops, false);
}

// Drop shadow, glow and gradient glow: the outline's alpha (or, inside, what lies outside
// it) blurred, moved by the distance along the angle, strengthened, coloured.
void shadowFilter(QImage& layer, const Filter& filter, double scale)
{
    Plane shadow = alphaPlane(layer);
    blur(shadow, blurSize(filter.blurX, scale), blurSize(filter.blurY, scale), passes(filter));
    const double distance = filter.kind == Kind::Glow ? 0 : filter.distance * scale;
    const double dx = std::cos(filter.angle) * distance, dy = std::sin(filter.angle) * distance;
    const bool gradient = filter.kind == Kind::GradientGlow;
    const std::vector<QRgb> ramp = gradient ? filterRamp(filter) : std::vector<QRgb>{};
    const Pixel colour = gradient || filter.colours.empty() ? Pixel{} : premultiplied(filter.colours.front());
    const bool whole = distance == 0;
    for (int y = 0; y < layer.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < layer.width(); ++x) {
            float covered = whole ? shadow.at(x, y) : shadow.sample(x - dx, y - dy);
            if (filter.inner)
                covered = 1 - covered;
            const float s = std::clamp(covered * float(filter.strength), 0.0f, 1.0f);
            const Pixel effect = gradient ? unpack(ramp[std::size_t(std::lround(s * 255))]) : colour * s;
            line[x] = compose(filter, unpack(line[x]), effect, false);
        }
    }
}

// Bevel and gradient bevel: the blurred outline compared a distance apart along the angle;
// the side facing the light gets the highlight, the other the shadow.
void bevelFilter(QImage& layer, const Filter& filter, double scale)
{
    Plane outline = alphaPlane(layer);
    blur(outline, blurSize(filter.blurX, scale), blurSize(filter.blurY, scale), passes(filter));
    const double half = filter.distance * scale / 2;
    const double dx = std::cos(filter.angle) * half, dy = std::sin(filter.angle) * half;
    const bool gradient = filter.kind == Kind::GradientBevel;
    const std::vector<QRgb> ramp = gradient ? filterRamp(filter) : std::vector<QRgb>{};
    const Pixel highlight = filter.colours.size() > 0 && !gradient ? premultiplied(filter.colours[0]) : Pixel{};
    const Pixel shadow = filter.colours.size() > 1 && !gradient ? premultiplied(filter.colours[1]) : Pixel{};
    for (int y = 0; y < layer.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < layer.width(); ++x) {
            const float lit = outline.sample(x + dx, y + dy) - outline.sample(x - dx, y - dy);
            const float t = std::clamp(lit * float(filter.strength), -1.0f, 1.0f);
            Pixel effect;
            if (gradient) // 0 is the highlight's end of the ramp, 255 the shadow's, 128 neither
                effect = unpack(ramp[std::size_t(std::lround(128 - 127 * t))]);
            else
                effect = t > 0 ? highlight * t : shadow * -t;
            line[x] = compose(filter, unpack(line[x]), effect, filter.onTop);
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
    for (int y = 0; y < layer.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < layer.width(); ++x) {
            if (alphaOnly) { // fading: premultiplied components scale alike
                const Pixel p = unpack(line[x]) * float(std::max(colour.mult[3], 0.0));
                line[x] = pack(p);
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
