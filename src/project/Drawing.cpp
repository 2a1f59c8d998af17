// Drawing routines of picture staging. Everything works on Format_RGB32 scanlines: the
// gradient styles that stack shrinking rectangles or ellipses paint each step only where the
// next step will not paint over it, so a full-screen gradient touches each pixel about once.
#include "project/Drawing.h"

#include "platform/Errors.h"
#include "platform/Random.h"
#include "platform/ScreenImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr QRgb toRgb(ColorRef color)
{
    return 0xFF000000u | ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
}

void ensureRgb32(QImage& image)
{
    if (image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
}

void fillSpan(QImage& image, int y, int x0, int x1, QRgb value)
{
    if (x1 <= x0)
        return;
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    std::fill(line + x0, line + x1, value);
}

// A half-open run of pixels [x0, x1) on one row; empty when x1 <= x0.
struct Span {
    int x0 = 0;
    int x1 = 0;
    bool empty() const { return x1 <= x0; }
};

// One step of a stacked gradient: a filled rectangle or a filled, outlined ellipse.
struct Shape {
    int left, top, right, bottom;
    bool ellipse;
};

// An ellipse inside (l, t, r, b), with what its rows need worked out once.
struct EllipseRows {
    int l, t, w, h;
    float invH;       // 1 / h
    double halfW;     // w / 2
    double centre;    // l + w / 2

    EllipseRows(int left, int top, int right, int bottom)
        : l(left), t(top), w(right - left), h(bottom - top),
          invH(h > 0 ? 1.0f / static_cast<float>(h) : 0.0f), halfW(0.5 * w), centre(l + 0.5 * w)
    {
    }

    // The run on row y (which lies in [t, t + h)). Pixel centres inside the ellipse through
    // the rectangle's edges belong to it; a row whose run would be empty keeps its middle
    // pixel(s), as a one-pixel outline always touches the rectangle's top and bottom. Runs are
    // mirrored exactly about the centre.
    Span at(int y) const
    {
        const float dy = static_cast<float>(2 * (y - t) + 1 - h) * invH;  // -1 .. 1
        const float f = std::max(0.0f, 1.0f - dy * dy);
        const double edge = centre - halfW * static_cast<double>(std::sqrt(f)) - 0.5;
        int x0 = static_cast<int>(edge);  // ceil without a library call: runs per row and step
        if (x0 < edge)
            ++x0;
        x0 = std::max(x0, l);
        int x1 = 2 * l + w - x0;  // last pixel (2l + w - 1) - x0, exclusive
        if (x1 <= x0) {
            x0 = l + (w - 1) / 2;
            x1 = l + w / 2 + 1;
        }
        return {x0, x1};
    }
};

Span shapeSpan(const Shape& s, int y, int width)
{
    if (y < s.top || y >= s.bottom || s.right <= s.left)
        return {};
    Span span = s.ellipse ? EllipseRows(s.left, s.top, s.right, s.bottom).at(y)
                          : Span{s.left, s.right};
    span.x0 = std::max(span.x0, 0);
    span.x1 = std::min(span.x1, width);
    return span;
}

// Stacked rectangles, each drawn over the earlier ones. Their edges move inwards step by step,
// so a pixel shows the last step whose column range and whose row range both still hold it:
// step min(Kx(x), Ky(y)). Each row is the same base row with one middle run overwritten.
void paintStackedRectangles(QImage& image, const std::vector<Shape>& shapes,
                            const std::vector<QRgb>& colors)
{
    const int W = image.width();
    const int H = image.height();
    if (W <= 0 || H <= 0 || shapes.empty())
        return;
    const int last = static_cast<int>(shapes.size()) - 1;
    // Last step whose range along one axis holds the pixel at distance m from the near edge.
    auto lastStep = [&](int m, bool horizontal, int from) {
        int k = from;
        while (k < last && (horizontal ? shapes[k + 1].left : shapes[k + 1].top) <= m)
            ++k;
        return k;
    };
    std::vector<int> kx(static_cast<size_t>(W));
    for (int x = 0, k = 0; x <= (W - 1) / 2; ++x) {
        k = lastStep(x, true, k);
        kx[static_cast<size_t>(x)] = kx[static_cast<size_t>(W - 1 - x)] = k;
    }
    std::vector<QRgb> base(static_cast<size_t>(W));
    for (int x = 0; x < W; ++x)
        base[static_cast<size_t>(x)] = colors[static_cast<size_t>(kx[static_cast<size_t>(x)])];
    // First column (from the left) whose step reaches K; W when none does.
    std::vector<int> firstX(static_cast<size_t>(last) + 1, W);
    for (int x = 0, reached = -1; x <= (W - 1) / 2; ++x)
        for (; reached < kx[static_cast<size_t>(x)]; ++reached)
            firstX[static_cast<size_t>(reached + 1)] = x;
    for (int y = 0, k = 0; y <= (H - 1) / 2; ++y) {
        k = lastStep(y, false, k);
        for (int row : {y, H - 1 - y}) {
            std::memcpy(image.scanLine(row), base.data(), base.size() * sizeof(QRgb));
            const int x0 = firstX[static_cast<size_t>(k)];
            fillSpan(image, row, x0, W - x0, colors[static_cast<size_t>(k)]);
        }
    }
}

// Stacked concentric ellipses, each drawn over the earlier ones. The runs of one row shrink
// towards the middle from step to step, so the row is painted once, from both ends inwards:
// the part of step k's run outside step k + 1's run takes step k's colour. Rows mirror about
// the middle.
void paintStackedEllipses(QImage& image, const std::vector<Shape>& shapes,
                          const std::vector<QRgb>& colors)
{
    const int W = image.width();
    const int H = image.height();
    std::vector<EllipseRows> rows;
    rows.reserve(shapes.size());
    for (const Shape& s : shapes) {
        if (s.right <= s.left || s.bottom <= s.top)
            break;  // the later steps are empty too
        rows.emplace_back(s.left, s.top, s.right, s.bottom);
    }
    for (int y = 0; y <= (H - 1) / 2; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        int left = 0;
        int right = W;
        QRgb inner = 0;
        bool any = false;
        for (size_t k = 0; k < rows.size() && y >= rows[k].t; ++k) {
            const Span span = rows[k].at(y);
            const int x0 = std::clamp(span.x0, left, right);
            const int x1 = std::clamp(span.x1, x0, right);
            if (any) {
                for (int x = left; x < x0; ++x)
                    line[x] = inner;
                for (int x = x1; x < right; ++x)
                    line[x] = inner;
            }
            left = x0;
            right = x1;
            inner = colors[k];
            any = true;
        }
        if (any)
            std::fill(line + left, line + right, inner);
        if (H - 1 - y != y)
            std::memcpy(image.scanLine(H - 1 - y), line, static_cast<size_t>(W) * sizeof(QRgb));
    }
}

// The colour of gradient step k: each channel is from + Round(k * step), with step held as a
// 32-bit float the way the backgrounds were designed.
class GradientSteps {
public:
    GradientSteps(ColorRef from, ColorRef to, double divisor)
    {
        for (int c = 0; c < 3; ++c) {
            From[c] = static_cast<int>((from >> (8 * c)) & 0xFF);
            const int diff = static_cast<int>((to >> (8 * c)) & 0xFF) - From[c];
            // A zero divisor only arises for areas one pixel across, where the single step
            // draws the from colour.
            Step[c] = divisor != 0.0 ? static_cast<float>(diff / divisor) : 0.0f;
        }
    }

    QRgb at(int k) const
    {
        int v[3];
        for (int c = 0; c < 3; ++c) {
            const int value = From[c] + RoundHalfEven(static_cast<double>(k) * Step[c]);
            v[c] = std::clamp(value, 0, 255);
        }
        return qRgb(v[0], v[1], v[2]);
    }

private:
    int From[3];
    float Step[3];
};

// Decimal 32-bit integer with optional leading blanks and sign, nothing after the digits.
int convertPiece(QByteArrayView piece)
{
    qsizetype i = 0;
    while (i < piece.size() && (piece[i] == ' ' || piece[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == '+' || piece[i] == '-'))
        negative = piece[i++] == '-';
    const qsizetype digitsStart = i;
    long long value = 0;
    for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i) {
        value = value * 10 + (piece[i] - '0');
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
            break;
    }
    if (negative)
        value = -value;
    if (i == digitsStart || i != piece.size() || value > std::numeric_limits<int>::max() ||
        value < std::numeric_limits<int>::min())
        throw gf::ConvertError(std::string(piece.data(), static_cast<size_t>(piece.size())));
    return static_cast<int>(value);
}

} // namespace

int RoundHalfEven(double value)
{
    if (!(value == value))
        return 0;
    const double r = std::nearbyint(std::clamp(value, -2147483648.0, 2147483647.0));
    return static_cast<int>(r);
}

QSize FitSize(int pw, int ph, int bw, int bh)
{
    int w = pw;
    int h = ph;
    if (pw > bw) {
        w = bw;
        h = RoundHalfEven(static_cast<double>(ph) / pw * bw);
        if (h > bh) {
            h = bh;
            w = RoundHalfEven(static_cast<double>(pw) / ph * bh);
        }
    } else if (ph > bh) {
        h = bh;
        w = RoundHalfEven(static_cast<double>(pw) / ph * bh);
        if (w > bw) {
            w = bw;
            h = RoundHalfEven(static_cast<double>(ph) / pw * bw);
        }
    }
    return {w, h};
}

QSize FillSize(int pw, int ph, int aw, int ah)
{
    if (pw <= ph)
        return {pw, aw != 0 ? RoundHalfEven(static_cast<double>(ah) / aw * pw) : 0};
    return {ah != 0 ? RoundHalfEven(static_cast<double>(aw) / ah * ph) : 0, ph};
}

void DrawTransparent(QImage& picture, const QImage& canvas, int x, int y)
{
    if (picture.isNull() || canvas.isNull())
        return;
    ensureRgb32(picture);
    const QImage source = canvas.format() == QImage::Format_RGB32
                              ? canvas
                              : canvas.convertToFormat(QImage::Format_RGB32);
    const int w = picture.width();
    const int h = picture.height();
    const QRgb key = reinterpret_cast<const QRgb*>(picture.constScanLine(0))[0] & 0x00FFFFFFu;
    // Columns of the picture that have canvas beneath them.
    const int i0 = std::clamp(-x, 0, w);
    const int i1 = std::clamp(source.width() - x, 0, w);
    for (int j = 0; j < h; ++j) {
        const int cy = y + j;
        if (cy < 0 || cy >= source.height())
            continue;
        auto* dst = reinterpret_cast<QRgb*>(picture.scanLine(j));
        const auto* under = reinterpret_cast<const QRgb*>(source.constScanLine(cy));
        for (int i = i0; i < i1; ++i)
            if ((dst[i] & 0x00FFFFFFu) == key)
                dst[i] = under[x + i] | 0xFF000000u;
    }
}

void PaintGradient(ColorRef from, ColorRef to, int style, QImage& target)
{
    if (style < 0 || style > 11 || target.isNull())
        return;
    ensureRgb32(target);
    const int W = target.width();
    const int H = target.height();

    switch (style) {
    case 0:
    case 1: {
        const GradientSteps steps(from, to, H);
        for (int k = 0; k < H; ++k)
            fillSpan(target, k, 0, W, steps.at(style == 0 ? k : H - k));
        return;
    }
    case 2:
    case 3: {
        const GradientSteps steps(from, to, W);
        std::vector<QRgb> row(static_cast<size_t>(W));
        for (int k = 0; k < W; ++k)
            row[static_cast<size_t>(k)] = steps.at(style == 2 ? k : W - k);
        for (int y = 0; y < H; ++y)
            std::memcpy(target.scanLine(y), row.data(), row.size() * sizeof(QRgb));
        return;
    }
    default:
        break;
    }

    std::vector<Shape> shapes;
    std::vector<QRgb> colors;
    if (style <= 7) {
        const bool across = style <= 5;  // 4, 5 narrow horizontally; 6, 7 vertically
        const int half = across ? W / 2 : H / 2;
        const double divisor = across ? W / 2.0 : static_cast<double>(H / 2);
        const bool rising = style == 4 || style == 6;
        const GradientSteps steps(from, to, divisor);
        for (int k = 0; k <= half; ++k) {
            shapes.push_back(across ? Shape{k, 0, W - k, H, false} : Shape{0, k, W, H - k, false});
            colors.push_back(steps.at(rising ? k : half - k));
        }
    } else {
        int n;
        float r;
        if (H < W) {
            n = W / 2;
            r = static_cast<float>(static_cast<double>(H) / W);
        } else {
            n = H / 2;
            r = H != 0 ? static_cast<float>(static_cast<double>(W) / H) : 0.0f;
        }
        const bool rising = style == 9 || style == 11;
        const bool ellipse = style >= 10;
        const GradientSteps steps(from, to, n);
        for (int k = 0; k <= n; ++k) {
            const int scaled = RoundHalfEven(static_cast<double>(k) * r);
            const int a = W > H ? k : scaled;
            const int b = W > H ? scaled : k;
            shapes.push_back({a, b, W - a, H - b, ellipse});
            colors.push_back(steps.at(rising ? k : n - k));
        }
        if (ellipse) {
            // The whole area first, filled and framed in the colour the outer edge starts from.
            target.fill(toRgb(style == 10 ? to : from));
        }
    }
    if (style >= 10)
        paintStackedEllipses(target, shapes, colors);
    else
        paintStackedRectangles(target, shapes, colors);
}

int PickFromList(QByteArrayView text, gf::RandomSource& random)
{
    std::vector<QByteArrayView> pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == ';') {
            pieces.push_back(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    if (pieces.empty())
        return 0;
    return convertPiece(pieces[static_cast<size_t>(random(static_cast<int>(pieces.size())))]);
}

void CopyPixels(const QImage& src, const QRect& sr, QImage& dst, QPoint dstTopLeft)
{
    if (sr.isEmpty())
        return;
    const qsizetype srcStride = src.bytesPerLine();
    const qsizetype dstStride = dst.bytesPerLine();
    const uchar* s = src.constBits() + sr.y() * srcStride + sr.x() * 4;
    uchar* d = dst.bits() + dstTopLeft.y() * dstStride + dstTopLeft.x() * 4;
    const size_t bytes = static_cast<size_t>(sr.width()) * 4;
    for (int row = 0; row < sr.height(); ++row) {
        std::memcpy(d, s, bytes);
        s += srcStride;
        d += dstStride;
    }
}

QRect CopyWhole(const QImage& src, QImage& dst)
{
    const QRect r = src.rect().intersected(dst.rect());
    CopyPixels(src, r, dst, r.topLeft());
    return r;
}

void CopyPartInto(const QImage& src, const QRect& part, QImage& dst)
{
    if (part.isEmpty()) {
        dst = QImage();
        return;
    }
    if (dst.size() != part.size() || dst.format() != QImage::Format_RGB32)
        dst = gf::NewScreenImage(part.size());
    if (dst.isNull())
        return;
    const QRect inside = part.intersected(src.rect());
    if (inside != part)
        dst.fill(0u);
    if (inside.isEmpty())
        return;
    const QImage words = src.format() == QImage::Format_RGB32 ? src : src.convertToFormat(QImage::Format_RGB32);
    CopyPixels(words, inside, dst, inside.topLeft() - part.topLeft());
}

void TileBitmap(QImage& target, const QImage& tile)
{
    if (target.isNull() || tile.isNull())
        return;
    ensureRgb32(target);
    const QImage source =
        tile.format() == QImage::Format_RGB32 ? tile : tile.convertToFormat(QImage::Format_RGB32);
    const int tw = source.width();
    const int th = source.height();
    const int nx = target.width() / tw;
    const int ny = target.height() / th;
    for (int a = 0; a <= nx; ++a) {
        const int x = a * tw;
        const int cols = std::min(tw, target.width() - x);
        if (cols <= 0)
            continue;
        for (int b = 0; b <= ny; ++b) {
            const int y = b * th;
            const int rows = std::min(th, target.height() - y);
            for (int j = 0; j < rows; ++j)
                std::memcpy(reinterpret_cast<QRgb*>(target.scanLine(y + j)) + x,
                            source.constScanLine(j), static_cast<size_t>(cols) * sizeof(QRgb));
        }
    }
}

void FillEllipse(QImage& target, int left, int top, int right, int bottom, ColorRef color)
{
    if (target.isNull() || right <= left || bottom <= top)
        return;
    ensureRgb32(target);
    const Shape shape{left, top, right, bottom, true};
    const int y0 = std::max(top, 0);
    const int y1 = std::min(bottom, target.height());
    for (int y = y0; y < y1; ++y) {
        const Span span = shapeSpan(shape, y, target.width());
        fillSpan(target, y, span.x0, span.x1, toRgb(color));
    }
}
