// Ragged wipes: every line or band of the picture reaches a random 0..49 pixels past the
// wipe's front, so the front looks torn. Row parameters:
//   straight and band wipes: a = 0 when the lines are rows (front moves horizontally), 1 when
//     they are columns; b = 1 when the front starts at the far edge; c = line width (1 or 5);
//   corner boxes: a = 1 for a right corner, b = 1 for a bottom corner; c = band size B;
//   centre boxes: a = 0 growing out of the centre, 1 shrinking into it; c = band size B.
//
// One tick's rectangles are horizontal spans (one per row at most) and vertical spans (one
// per column at most), all copied from ShowSource to the same place. The order of the copies
// does not matter, so a tick gathers its spans (drawing the random reaches in the documented
// order) and then copies them in one row-major pass.
//
// A torn picture must not stay on screen: when a speed above 50 lets the front jump past the
// end, or rounding keeps the centre box off an edge row, the last drawing tick can leave gaps,
// so the finishing tick draws the whole picture (the straight and band wipes only when a line
// is still short; for the boxes the redraw changes no pixel where the picture is complete).
#include "effects/Families.h"

#include "platform/Random.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace effects {
namespace {

constexpr int RaggedDepth = 50;

int raggedReach() { return gf::Random(RaggedDepth); }

// One span [lo, hi) per line; empty when lo >= hi.
struct Spans {
    explicit Spans(int lines) : lo(static_cast<size_t>(std::max(lines, 0)), 0), hi(lo.size(), 0) {}
    // Sets the span of lines [first, last) to [from, to), clipped to [0, limit).
    void set(int first, int last, int from, int to, int limit)
    {
        first = std::max(first, 0);
        last = std::min(last, static_cast<int>(lo.size()));
        from = std::max(from, 0);
        to = std::min(to, limit);
        if (from >= to)
            from = to = 0;
        for (int i = first; i < last; ++i) {
            lo[static_cast<size_t>(i)] = from;
            hi[static_cast<size_t>(i)] = to;
        }
    }
    std::vector<int> lo;
    std::vector<int> hi;
};

// dst[x] = src[x] for x in [x0, x1) where (lo[x] <= y < hi[x]) != invert.
void selectColumns(const std::uint32_t* __restrict src, std::uint32_t* __restrict dst,
                   const int* lo, const int* hi, int x0, int x1, int y, bool invert)
{
    int x = x0;
#if defined(__SSE2__)
    const __m128i yv = _mm_set1_epi32(y);
    const __m128i flip = invert ? _mm_set1_epi32(-1) : _mm_setzero_si128();
    for (; x + 4 <= x1; x += 4) {
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lo + x));
        const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi + x));
        // inside = (hi > y) && !(lo > y)
        __m128i m = _mm_andnot_si128(_mm_cmpgt_epi32(l, yv), _mm_cmpgt_epi32(h, yv));
        m = _mm_xor_si128(m, flip);
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x),
                         _mm_or_si128(_mm_and_si128(m, s), _mm_andnot_si128(m, d)));
    }
#endif
    for (; x < x1; ++x) {
        const bool inside = lo[x] <= y && y < hi[x];
        if (inside != invert)
            dst[x] = src[x];
    }
}

// Copies the union of the row and column spans (or, with invert, the picture minus that
// union) from ShowSource onto ShowCanvas, clipped to the picture and the canvas.
void copySpans(TShowPictureVar& v, const Spans& rows, const Spans& cols, bool invert)
{
    if (!v.ShowCanvas || !v.ShowSource)
        return;
    QImage& canvas = *v.ShowCanvas;
    const QImage& source = *v.ShowSource;
    const int w = std::min(v.PicWidth, source.width());
    const int h = std::min(v.PicHeight, source.height());
    // The part of the picture that lands on the canvas, in picture coordinates.
    const int px0 = std::max(0, -v.PicLeft);
    const int px1 = std::min(w, canvas.width() - v.PicLeft);
    const int py0 = std::max(0, -v.PicTop);
    const int py1 = std::min(h, canvas.height() - v.PicTop);
    if (px0 >= px1 || py0 >= py1)
        return;

    const bool haveRows = !rows.lo.empty();
    const bool haveCols = !cols.lo.empty();
    // Bounds of the column spans, so rows outside them skip the column pass.
    int cx0 = px1, cx1 = px0, cy0 = py1, cy1 = py0;
    if (haveCols) {
        for (int x = px0; x < px1; ++x) {
            const int lo = std::max(cols.lo[static_cast<size_t>(x)], py0);
            const int hi = std::min(cols.hi[static_cast<size_t>(x)], py1);
            if (lo < hi) {
                cx0 = std::min(cx0, x);
                cx1 = x + 1;
                cy0 = std::min(cy0, lo);
                cy1 = std::max(cy1, hi);
            }
        }
    }

    uchar* dstBase = canvas.bits();
    const qsizetype dstStride = canvas.bytesPerLine();
    const uchar* srcBase = source.constBits();
    const qsizetype srcStride = source.bytesPerLine();
    const int* colLo = haveCols ? cols.lo.data() : nullptr;
    const int* colHi = haveCols ? cols.hi.data() : nullptr;

    // Column spans that cover little of their bounding box (a few new full-height bands among
    // short ones) go as rectangles: runs of neighbouring columns with the same span, copied
    // row by row. Spans spread over the whole box go through the row-major select below.
    bool columnsDone = false;
    if (!invert && cx0 < cx1) {
        qint64 covered = 0;
        for (int x = cx0; x < cx1; ++x)
            covered += std::max(0, std::min(colHi[x], py1) - std::max(colLo[x], py0));
        if (covered * 4 < qint64(cx1 - cx0) * (cy1 - cy0)) {
            for (int x = cx0; x < cx1;) {
                const int lo = std::max(colLo[x], py0);
                const int hi = std::min(colHi[x], py1);
                int end = x + 1;
                while (end < cx1 && colLo[end] == colLo[x] && colHi[end] == colHi[x])
                    ++end;
                if (lo < hi)
                    CopyPixels(source, exRect(x, lo, end, hi), canvas, QPoint(x + v.PicLeft, lo + v.PicTop));
                x = end;
            }
            columnsDone = true;
        }
    }

    int bx0 = px1, bx1 = px0, by0 = py1, by1 = py0;
    for (int y = py0; y < py1; ++y) {
        const auto* s = reinterpret_cast<const std::uint32_t*>(srcBase + y * srcStride);
        auto* d = reinterpret_cast<std::uint32_t*>(dstBase + (y + v.PicTop) * dstStride) + v.PicLeft;
        int rl = 0, rr = 0;
        if (haveRows) {
            rl = std::max(rows.lo[static_cast<size_t>(y)], px0);
            rr = std::min(rows.hi[static_cast<size_t>(y)], px1);
            if (rl >= rr)
                rl = rr = 0;
        }
        if (!invert) {
            if (rl < rr) {
                std::memcpy(d + rl, s + rl, static_cast<size_t>(rr - rl) * 4);
                bx0 = std::min(bx0, rl);
                bx1 = std::max(bx1, rr);
                by0 = std::min(by0, y);
                by1 = y + 1;
            }
            if (haveCols && !columnsDone && y >= cy0 && y < cy1)
                selectColumns(s, d, colLo, colHi, cx0, cx1, y, false);
            continue;
        }
        // Inverted: the parts of the row outside its span, minus the column spans.
        const int segments[2][2] = {{px0, rl < rr ? rl : px1}, {rl < rr ? rr : px1, px1}};
        for (const auto& seg : segments) {
            if (seg[0] >= seg[1])
                continue;
            if (haveCols && y >= cy0 && y < cy1)
                selectColumns(s, d, colLo, colHi, seg[0], seg[1], y, true);
            else
                std::memcpy(d + seg[0], s + seg[0], static_cast<size_t>(seg[1] - seg[0]) * 4);
        }
    }
    if (invert) {
        v.MarkChanged(v.OffsetRect(exRect(px0, py0, px1, py1)));
        return;
    }
    if (bx0 < bx1)
        v.MarkChanged(v.OffsetRect(exRect(bx0, by0, bx1, by1)));
    if (cx0 < cx1)
        v.MarkChanged(v.OffsetRect(exRect(cx0, cy0, cx1, cy1)));
}

// nearest(E x Aspect), halves to even, from the 32-bit Aspect in double precision.
int boxHeight(int extent, float aspect)
{
    return static_cast<int>(std::nearbyint(static_cast<double>(extent) * static_cast<double>(aspect)));
}

// Grows the reach of lines [first, last) to bound and puts what that adds into spans: the
// reach runs from 0 upward (fromFar false) or from length downward (fromFar true).
void growReach(std::vector<int>& reach, Spans& spans, int first, int last, int bound, int length, bool fromFar)
{
    first = std::max(first, 0);
    last = std::min(last, static_cast<int>(reach.size()));
    bound = std::clamp(bound, 0, length);
    for (int i = first; i < last; ++i) {
        int& line = reach[static_cast<size_t>(i)];
        if (fromFar ? bound < line : bound > line) {
            spans.set(i, i + 1, fromFar ? bound : line, fromFar ? line : bound, length);
            line = bound;
        }
    }
}

bool finishWhole(TShowPictureVar& v)
{
    v.DrawPicture();
    return true;
}

} // namespace

void startRaggedWipe(TShowPictureVar& v, const EffectParams& p, const EffectArgs&)
{
    const int front = p.a == 0 ? v.PicWidth : v.PicHeight;
    const int across = p.a == 0 ? v.PicHeight : v.PicWidth;
    v.StepPos = p.b ? front : 0;
    if (p.c > 1)
        v.AuxValue = (across + p.c) / p.c;
    v.LineReach.assign(static_cast<size_t>(std::max(across, 0)), p.b ? front : 0);
}

bool stepRaggedWipe(TShowPictureVar& v, const EffectParams& p)
{
    const int front = p.a == 0 ? v.PicWidth : v.PicHeight;
    const int across = p.a == 0 ? v.PicHeight : v.PicWidth;
    const int pos = v.StepPos;
    std::vector<int>& reach = v.LineReach;
    if (p.b ? pos <= -RaggedDepth : pos >= front + RaggedDepth) {
        // Only a front that jumped past the end (a speed above 50) leaves lines short.
        const int done = p.b ? 0 : front;
        if (std::any_of(reach.begin(), reach.end(), [done](int r) { return r != done; }))
            v.DrawPicture();
        return true;
    }

    // Copying a source pixel again changes nothing on screen, so each line copies only the
    // part its new reach adds; the screen ends exactly as if every line were copied whole.
    Spans lines(across);
    const int count = p.c > 1 ? v.AuxValue : across;
    for (int k = 0; k < count; ++k) {
        const int r = raggedReach();
        const int first = std::min(p.c * k, across);
        const int last = std::min(first + p.c, across);
        growReach(reach, lines, first, last, p.b ? pos - r : pos + r, front, p.b != 0);
    }
    if (p.a == 0)
        copySpans(v, lines, Spans(0), false);
    else
        copySpans(v, Spans(0), lines, false);
    v.StepPos = p.b ? pos - v.StepSize : pos + v.StepSize;
    return false;
}

void startRaggedCornerBox(TShowPictureVar& v, const EffectParams& p, const EffectArgs&)
{
    v.Aspect = static_cast<float>(v.PicHeight) / static_cast<float>(v.PicWidth);
    v.StepPos = p.a ? v.PicWidth : 0;
    v.LineReach.assign(static_cast<size_t>(v.PicHeight), p.a ? v.PicWidth : 0);
    v.ColumnReach.assign(static_cast<size_t>(v.PicWidth), p.b ? v.PicHeight : 0);
}

bool stepRaggedCornerBox(TShowPictureVar& v, const EffectParams& p)
{
    const int w = v.PicWidth;
    const int h = v.PicHeight;
    const int b = p.c;
    const bool right = p.a != 0;
    const bool bottom = p.b != 0;
    const int pos = v.StepPos;
    if (right ? pos <= -RaggedDepth : pos >= w + RaggedDepth) {
        // Every row or every column revealed to the far edge means the picture is whole.
        auto reached = [](const std::vector<int>& reach, int done) {
            return std::all_of(reach.begin(), reach.end(), [done](int r) { return r == done; });
        };
        if (!reached(v.LineReach, right ? 0 : w) && !reached(v.ColumnReach, bottom ? 0 : h))
            v.DrawPicture();
        return true;
    }

    const int extent = right ? w - pos : pos;
    const int vert = boxHeight(extent, v.Aspect);
    Spans rows(h);
    Spans cols(w);
    // Horizontal bands from the corner's edge inward, each reaching past the box's side; then
    // vertical bands across the box, each reaching past its top or bottom side. As in the
    // straight wipes, each row and column copies only what its new reach adds.
    for (int i = 0; i <= vert / b; ++i) {
        const int r = raggedReach();
        const int top = bottom ? h - b * (i + 1) : b * i;
        growReach(v.LineReach, rows, top, top + b, right ? pos - r : pos + r, w, right);
    }
    for (int j = 0; j <= extent / b; ++j) {
        const int r = raggedReach();
        const int left = right ? pos + b * j : b * j;
        growReach(v.ColumnReach, cols, left, left + b, bottom ? h - vert - r : vert + r, h, bottom);
    }
    copySpans(v, rows, cols, false);
    v.StepPos = right ? pos - v.StepSize : pos + v.StepSize;
    return false;
}

void startRaggedCentreBox(TShowPictureVar& v, const EffectParams& p, const EffectArgs&)
{
    v.HalfWidth = v.PicWidth / 2 + 1;
    v.HalfHeight = v.PicHeight / 2 + 1;
    v.Aspect = static_cast<float>(v.PicHeight) / static_cast<float>(v.PicWidth);
    v.StepPos = p.a ? v.HalfWidth : 0;
}

bool stepRaggedCentreBox(TShowPictureVar& v, const EffectParams& p)
{
    const int w = v.PicWidth;
    const int h = v.PicHeight;
    const int b = p.c;
    const bool shrinking = p.a != 0;
    const int s = v.StepPos;
    if (shrinking ? s <= -RaggedDepth : s >= v.HalfWidth + RaggedDepth)
        return finishWhole(v);

    const int hw = v.HalfWidth;
    const int hh = v.HalfHeight;
    const int vert = boxHeight(s, v.Aspect);
    Spans rows(h);
    Spans cols(w);
    for (int y = std::max(hh - vert, 0); y < std::min(hh + vert, h); y += b) {
        const int r1 = raggedReach();
        const int r2 = raggedReach();
        rows.set(y, std::min(y + b, h), std::max(hw - s - r1, 0), std::min(hw + s + r2, w), w);
    }
    for (int x = std::max(hw - s, 0); x < std::min(hw + s, w); x += b) {
        const int r1 = raggedReach();
        const int r2 = raggedReach();
        cols.set(x, std::min(x + b, w), std::max(hh - vert - r1, 0), std::min(hh + vert + r2, h), h);
    }
    // Growing: copy the box. Shrinking: fill the picture in around the box.
    copySpans(v, rows, cols, shrinking);
    v.StepPos = shrinking ? s - v.StepSize : s + v.StepSize;
    return false;
}

} // namespace effects
