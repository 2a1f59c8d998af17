#include "flash/render/SwfStrokes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gf::swf {
namespace {

// A curve needing more pieces than this is halved first, so that the halves off the drawing
// area are dropped whole: a curve zoomed far past the screen costs what its visible part does.
constexpr int MaxPieces = 64;
constexpr int MaxDepth = 24;
// Capsules may overlap: past this many distance tests a pixel of the stroke's area (thick
// strokes along short segments), QPainter's outline is cheaper.
constexpr double WorkPerPixel = 16;
constexpr double MinimumWork = 1 << 16;
// Wider strokes lose the float precision of their distances.
constexpr double MaxHalfWidth = 1 << 14;
constexpr float Far = std::numeric_limits<float>::infinity();
// Pixels a step of the vector loops; scratch rows have room for a group begun at their last pixel.
constexpr int Group = 4;

// x * a / 255 on each byte of a premultiplied pixel, rounded as QPainter's own blends do.
inline quint32 byteMul(quint32 x, quint32 a)
{
    quint32 t = (x & 0xff00ff) * a;
    t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return x | t;
}

// Whole pixels at or above (below) v, for v well within int range.
inline int ceilInt(double v)
{
    const int i = int(v);
    return i + (v > i);
}
inline int floorInt(double v)
{
    const int i = int(v);
    return i - (v < i);
}

} // namespace

// The points within reach of a segment: a capsule, the union of the discs at its ends and the
// band between them. Being convex, it meets a horizontal line in one span.
struct SolidStroker::Segment {
    Segment(double ax, double ay, double bx, double by, double reach)
        : ax(ax), ay(ay), bx(bx), by(by), reach(reach), reach2(reach * reach), dx(float(bx - ax)), dy(float(by - ay))
    {
        const float lengthSquared = dx * dx + dy * dy;
        inverse = lengthSquared > 1e-12f ? 1 / lengthSquared : 0;  // a dot: its start point
        length = std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
        if (length < 1e-9)
            return;
        ux = (bx - ax) / length;
        uy = (by - ay) / length;
        inverseUx = std::abs(ux) > 1e-12 ? 1 / ux : 0;
        inverseUy = std::abs(uy) > 1e-12 ? 1 / uy : 0;
    }
    // The x range where the line at y comes within reach; false when it stays out of reach.
    bool span(double y, double& lo, double& hi) const
    {
        lo = std::numeric_limits<double>::infinity();
        hi = -lo;
        disc(ax, ay, y, lo, hi);
        disc(bx, by, y, lo, hi);
        if (length >= 1e-9) {
            const double ry = y - ay;
            double from = -std::numeric_limits<double>::infinity(), to = -from;
            // Along the segment: 0 <= (x - ax) ux + ry uy <= length; across it:
            // -reach <= (x - ax) uy - ry ux <= reach.
            if (within(ux, inverseUx, ry * uy, 0, length, from, to) && within(uy, inverseUy, -ry * ux, -reach, reach, from, to) &&
                from <= to) {
                lo = std::min(lo, from);
                hi = std::max(hi, to);
            }
        }
        return lo <= hi;
    }

    double ax, ay, bx, by, reach, reach2;
    double length = 0, ux = 0, uy = 0, inverseUx = 0, inverseUy = 0;
    float dx, dy, inverse;  // for the distances, relative to (ax, ay)
    int top = 0, bottom = -1;  // the rows it reaches
    int next = -1;  // the next segment whose rows begin where its do

private:
    void disc(double cx, double cy, double y, double& lo, double& hi) const
    {
        const double dy = y - cy, left = reach2 - dy * dy;
        if (left > 0) {
            const double half = std::sqrt(left);
            lo = std::min(lo, cx - half);
            hi = std::max(hi, cx + half);
        }
    }
    // Narrows [from, to] to the x where min <= (x - ax) slope + offset <= max.
    bool within(double slope, double inverse, double offset, double min, double max, double& from, double& to) const
    {
        if (inverse == 0)
            return offset >= min && offset <= max;
        double p = (min - offset) * inverse, q = (max - offset) * inverse;
        if (slope < 0)
            std::swap(p, q);
        from = std::max(from, ax + p);
        to = std::min(to, ax + q);
        return true;
    }
};

SolidStroker::SolidStroker() = default;
SolidStroker::~SolidStroker() = default;

bool SolidStroker::scalesUniformly(const QTransform& transform, double tolerance)
{
    if (!transform.isAffine())
        return false;
    const double m11 = transform.m11(), m12 = transform.m12(), m21 = transform.m21(), m22 = transform.m22();
    const double a = m11 * m11 + m12 * m12, b = m21 * m21 + m22 * m22, dot = m11 * m21 + m12 * m22;
    const double size = a + b;
    // Both axes as long (relative difference of the lengths about (a - b) / (a + b)) and at
    // right angles (cosine about 2 dot / (a + b)).
    return std::isfinite(size) && size > 0 && std::isfinite(transform.dx()) && std::isfinite(transform.dy()) &&
           std::abs(a - b) <= tolerance * size && 2 * std::abs(dot) <= tolerance * size;
}

bool SolidStroker::stroke(QImage& target, const QRegion* clip, const QPainterPath& path, const QTransform& transform,
                          double width, const QColor& colour)
{
    if (target.format() != QImage::Format_RGB32 && target.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    if (!scalesUniformly(transform))
        return false;
    const double halfWidth = width * std::sqrt(std::abs(transform.determinant())) / 2;
    if (!(halfWidth > 0.5 && halfWidth <= MaxHalfWidth))
        return false;
    QRect area = target.rect();
    if (clip)
        area &= clip->boundingRect();
    if (area.isEmpty() || colour.alpha() == 0 || path.isEmpty())
        return true;

    reach_ = halfWidth + 0.5;
    box_ = area;
    const double margin = reach_ + 1;
    left_ = area.left() - margin;
    top_ = area.top() - margin;
    right_ = area.right() + 1 + margin;
    bottom_ = area.bottom() + 1 + margin;
    segments_.clear();
    QPointF last;
    for (int i = 0, count = path.elementCount(); i < count; ++i) {
        const QPainterPath::Element& e = path.elementAt(i);
        const QPointF at = transform.map(QPointF(e.x, e.y));
        if (e.type == QPainterPath::CurveToElement && i + 2 < count) {
            const QPointF curve[4] = {last, at, transform.map(QPointF(path.elementAt(i + 1))),
                                      transform.map(QPointF(path.elementAt(i + 2)))};
            addCubic(curve, 0);
            last = curve[3];
            i += 2;
            continue;
        }
        if (e.type == QPainterPath::LineToElement)
            addLine(last.x(), last.y(), at.x(), at.y());
        last = at;
    }
    if (segments_.empty())
        return true;

    // The pixels the segments reach, and what walking them costs.
    double work = 0, minX = right_, minY = bottom_, maxX = left_, maxY = top_;
    for (const Segment& s : segments_) {
        const double x0 = std::max(std::min(s.ax, s.bx) - reach_, double(area.left()));
        const double x1 = std::min(std::max(s.ax, s.bx) + reach_, double(area.right() + 1));
        const double y0 = std::max(std::min(s.ay, s.by) - reach_, double(area.top()));
        const double y1 = std::min(std::max(s.ay, s.by) + reach_, double(area.bottom() + 1));
        if (x0 >= x1 || y0 >= y1)
            continue;
        work += (x1 - x0 + 1) * (y1 - y0 + 1);
        minX = std::min(minX, x0);
        minY = std::min(minY, y0);
        maxX = std::max(maxX, x1);
        maxY = std::max(maxY, y1);
    }
    if (minX >= maxX || minY >= maxY)
        return true;
    box_ = QRect(QPoint(int(std::floor(minX)), int(std::floor(minY))), QPoint(int(std::ceil(maxX)), int(std::ceil(maxY)))) & area;
    if (box_.isEmpty())
        return true;
    const double pixels = double(box_.width()) * box_.height();
    if (work > WorkPerPixel * pixels + MinimumWork)
        return false;

    // Each segment listed under the first row it reaches.
    starts_.assign(std::size_t(box_.height()), -1);
    for (int i = 0; i < int(segments_.size()); ++i) {
        Segment& s = segments_[std::size_t(i)];
        s.top = std::max(box_.top(), ceilInt(std::min(s.ay, s.by) - reach_ - 0.5));
        s.bottom = std::min(box_.bottom(), floorInt(std::max(s.ay, s.by) + reach_ - 0.5));
        if (s.top > s.bottom)
            continue;
        s.next = starts_[std::size_t(s.top - box_.top())];
        starts_[std::size_t(s.top - box_.top())] = i;
    }
    distance_.assign(std::size_t(box_.width() + Group - 1), Far);
    drawRows(target, clip, qPremultiply(colour.rgba()));
    return true;
}

void SolidStroker::addLine(double ax, double ay, double bx, double by)
{
    // Clipped to the drawing area widened by the reach: a point of the area within reach of the
    // segment is within reach of what is kept, and the coordinates stay small enough for floats.
    double dx = bx - ax, dy = by - ay;
    if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(dx) || !std::isfinite(dy))
        return;
    double t0 = 0, t1 = 1;
    const auto keep = [&](double p, double q) {  // p t <= q
        if (p == 0)
            return q >= 0;
        const double r = q / p;
        if (p < 0) {
            if (r > t1)
                return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0)
                return false;
            t1 = std::min(t1, r);
        }
        return true;
    };
    if (!keep(-dx, ax - left_) || !keep(dx, right_ - ax) || !keep(-dy, ay - top_) || !keep(dy, bottom_ - ay))
        return;
    segments_.emplace_back(ax + t0 * dx, ay + t0 * dy, ax + t1 * dx, ay + t1 * dy, reach_);
}

void SolidStroker::addCubic(const QPointF (&p)[4], int depth)
{
    double minX = p[0].x(), maxX = minX, minY = p[0].y(), maxY = minY;
    for (const QPointF& q : p) {
        minX = std::min(minX, q.x());
        maxX = std::max(maxX, q.x());
        minY = std::min(minY, q.y());
        maxY = std::max(maxY, q.y());
    }
    // The curve lies in its control points' hull; NaN fails every test.
    if (!(maxX >= left_ && minX <= right_ && maxY >= top_ && minY <= bottom_) || !std::isfinite(maxX - minX) ||
        !std::isfinite(maxY - minY))
        return;
    // A piece of 1/n of the curve strays from its chord by at most |B''| / (8 n^2), and |B''| is
    // at most 6 times the larger second difference of the control points.
    const QPointF d1 = p[0] - 2 * p[1] + p[2], d2 = p[1] - 2 * p[2] + p[3];
    const double bend = std::max(std::hypot(d1.x(), d1.y()), std::hypot(d2.x(), d2.y()));
    const double pieces = std::ceil(std::sqrt(0.75 * bend / Tolerance));
    if (pieces > MaxPieces && depth < MaxDepth) {
        const QPointF ab = (p[0] + p[1]) / 2, bc = (p[1] + p[2]) / 2, cd = (p[2] + p[3]) / 2;
        const QPointF abc = (ab + bc) / 2, bcd = (bc + cd) / 2, mid = (abc + bcd) / 2;
        const QPointF first[4] = {p[0], ab, abc, mid}, second[4] = {mid, bcd, cd, p[3]};
        addCubic(first, depth + 1);
        addCubic(second, depth + 1);
        return;
    }
    const int n = std::clamp(int(pieces), 1, MaxPieces);
    QPointF from = p[0];
    for (int k = 1; k <= n; ++k) {
        const double t = double(k) / n, s = 1 - t;
        const QPointF to = k == n ? p[3] : s * s * s * p[0] + 3 * s * s * t * p[1] + 3 * s * t * t * p[2] + t * t * t * p[3];
        addLine(from.x(), from.y(), to.x(), to.y());
        from = to;
    }
}

bool SolidStroker::walk(const Segment& s, int y)
{
    const double centre = y + 0.5;
    double lo, hi;
    if (!s.span(centre, lo, hi))
        return false;
    const int first = std::max(box_.left(), ceilInt(std::max(lo, box_.left() - 1.0) - 0.5));
    const int last = std::min(box_.right(), floorInt(std::min(hi, box_.right() + 1.0) - 0.5));
    if (first > last)
        return false;
    // Whole groups: the pixels past the span get their true distance too, into the row's
    // spare room where they lie past the box.
    const int n = (last + Group - first) / Group * Group;
    spans_.push_back({first, first + n});
    const float py = float(centre - s.ay);
    const float px0 = float(first + 0.5 - s.ax);
    const float along = py * s.dy;
    float* out = distance_.data() + (first - box_.left());
    int k = 0;
#if defined(__SSE2__)
    // Four pixels at a time: without fast-math flags the compiler leaves the clamps and the
    // minimum unvectorised (they differ on NaN and signed zeros, which never occur here).
    const __m128 dx = _mm_set1_ps(s.dx), dy = _mm_set1_ps(s.dy), vpy = _mm_set1_ps(py);
    const __m128 valong = _mm_set1_ps(along), inverse = _mm_set1_ps(s.inverse);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1), four = _mm_set1_ps(Group);
    for (__m128 px = _mm_add_ps(_mm_set1_ps(px0), _mm_setr_ps(0, 1, 2, 3)); k < n; k += Group, px = _mm_add_ps(px, four)) {
        __m128 t = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(px, dx), valong), inverse);
        t = _mm_min_ps(_mm_max_ps(t, zero), one);
        const __m128 ex = _mm_sub_ps(px, _mm_mul_ps(t, dx)), ey = _mm_sub_ps(vpy, _mm_mul_ps(t, dy));
        const __m128 d2 = _mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey));
        _mm_storeu_ps(out + k, _mm_min_ps(d2, _mm_loadu_ps(out + k)));
    }
#endif
    for (; k < n; ++k) {
        const float px = px0 + float(k);
        const float t = std::clamp((px * s.dx + along) * s.inverse, 0.0f, 1.0f);
        const float ex = px - t * s.dx, ey = py - t * s.dy;
        out[k] = std::min(out[k], ex * ex + ey * ey);
    }
    return true;
}

void SolidStroker::drawRows(QImage& target, const QRegion* clip, QRgb colour)
{
    const QRgb alphaBits = target.format() == QImage::Format_RGB32 ? 0xff000000u : 0u;
    const float outer = float(reach_ * reach_), ramp = float(reach_);
    uchar* bits = target.bits();
    const qsizetype bytesPerLine = target.bytesPerLine();
    const int end = box_.right() + 1;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(0x80), full = _mm_set1_epi16(255);
    const __m128i colour16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(colour)), zero);
    const __m128i alpha = _mm_set1_epi32(int(alphaBits));
    const __m128 vramp = _mm_set1_ps(ramp), scale = _mm_set1_ps(255), vouter = _mm_set1_ps(outer);
    const __m128 vhalf = _mm_set1_ps(0.5f), none = _mm_setzero_ps(), most = _mm_set1_ps(255);
    // x * a / 255 on 16-bit lanes, rounded as byteMul.
    const auto multiply = [&](__m128i x, __m128i a) {
        const __m128i t = _mm_mullo_epi16(x, a);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
    };
    // Two pixels on 16-bit lanes under the colour at their coverages.
    const auto over = [&](__m128i pixels, __m128i coverage) {
        const __m128i src = multiply(colour16, coverage);
        const __m128i srcAlpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(src, 0xff), 0xff);
        return _mm_add_epi16(src, multiply(pixels, _mm_sub_epi16(full, srcAlpha)));
    };
#endif
    // Blends the pixels [from, to) of row y.
    const auto paint = [&](int y, int from, int to) {
        if (from >= to)
            return;
        const float* distance = distance_.data() + (from - box_.left());
        auto* pixels = reinterpret_cast<QRgb*>(bits + qsizetype(y) * bytesPerLine) + from;
        const int n = to - from;
        int x = 0;
#if defined(__SSE2__)
        // Four pixels at a time; where nothing reaches, the coverage is 0 and the pixel stays.
        for (; x + Group <= n; x += Group) {
            const __m128 d2 = _mm_loadu_ps(distance + x);
            if (_mm_movemask_ps(_mm_cmplt_ps(d2, vouter)) == 0)
                continue;  // none of the four within reach
            const __m128 c = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(vramp, _mm_sqrt_ps(d2)), scale), vhalf);
            const __m128i coverage = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(c, none), most));
            const __m128i packed = _mm_packs_epi32(coverage, coverage);      // c0 c1 c2 c3 c0 c1 c2 c3
            const __m128i pairs = _mm_unpacklo_epi16(packed, packed);       // c0 c0 c1 c1 c2 c2 c3 c3
            const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + x));
            const __m128i low = over(_mm_unpacklo_epi8(dst, zero), _mm_unpacklo_epi32(pairs, pairs));
            const __m128i high = over(_mm_unpackhi_epi8(dst, zero), _mm_unpackhi_epi32(pairs, pairs));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + x), _mm_or_si128(_mm_packus_epi16(low, high), alpha));
        }
#endif
        for (; x < n; ++x) {
            const float d2 = distance[x];
            if (!(d2 < outer))
                continue;
            const int coverage = int(std::clamp((ramp - std::sqrt(d2)) * 255 + 0.5f, 0.0f, 255.0f));
            const QRgb src = byteMul(colour, quint32(coverage));
            pixels[x] = (src + byteMul(pixels[x], 255 - qAlpha(src))) | alphaBits;
        }
    };
    // With one rectangle the box lies inside it; else the rectangles of the row's band.
    const bool banded = clip && clip->rectCount() > 1;
    const QRect* band = banded ? clip->begin() : nullptr;
    active_.clear();
    for (int y = box_.top(); y <= box_.bottom(); ++y) {
        for (int i = starts_[std::size_t(y - box_.top())]; i >= 0; i = segments_[std::size_t(i)].next)
            active_.push_back(i);
        spans_.clear();
        std::erase_if(active_, [&](int i) { return segments_[std::size_t(i)].bottom < y; });
        for (const int i : active_)
            walk(segments_[std::size_t(i)], y);
        if (spans_.empty())
            continue;
        // The spans merged, in order: each pixel blended once.
        std::sort(spans_.begin(), spans_.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
        if (banded)
            while (band != clip->end() && band->bottom() < y)
                ++band;
        for (std::size_t i = 0; i < spans_.size();) {
            const int from = spans_[i].from;
            int to = spans_[i].to;
            for (++i; i < spans_.size() && spans_[i].from <= to; ++i)
                to = std::max(to, spans_[i].to);
            if (!banded) {
                paint(y, from, std::min(to, end));
            } else {
                for (const QRect* r = band; r != clip->end() && r->top() <= y; ++r)
                    paint(y, std::max(from, r->left()), std::min({to, end, r->right() + 1}));
            }
            std::fill(distance_.data() + (from - box_.left()), distance_.data() + (to - box_.left()), Far);
        }
    }
}

} // namespace gf::swf
