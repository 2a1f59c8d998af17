// Ragged wipes: torn fronts drawn from the show's random source.
// One tick's rectangles are horizontal spans (one per row at most) and vertical spans (one
// per column at most), all copied from ShowSource to the same place. The order of the copies
// does not matter, so a tick gathers its spans (drawing the random reaches in the documented
// order) and then copies them in one row-major pass.
// When a speed above 50 lets the front jump past the end, or rounding keeps the centre box off
// an edge row, the last drawing tick can leave gaps; the frame completes the picture on the
// finishing tick.
#include "effects/families/RaggedWipes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace effects::raggedWipes {
namespace {

constexpr int RaggedDepth = 50;

int raggedReach(EffectState& v) { return v.Random(RaggedDepth); }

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

// The bounding box of the column spans within the picture part [px0, px1) x [py0, py1);
// empty (x0 >= x1) when no span reaches into it.
struct SpanBox {
    int x0, x1, y0, y1;
};
SpanBox columnBounds(const Spans& cols, int px0, int px1, int py0, int py1)
{
    SpanBox box{px1, px0, py1, py0};
    for (int x = px0; x < px1; ++x) {
        const int lo = std::max(cols.lo[static_cast<size_t>(x)], py0);
        const int hi = std::min(cols.hi[static_cast<size_t>(x)], py1);
        if (lo < hi) {
            box.x0 = std::min(box.x0, x);
            box.x1 = x + 1;
            box.y0 = std::min(box.y0, lo);
            box.y1 = std::max(box.y1, hi);
        }
    }
    return box;
}

// Column spans that cover little of their bounding box (a few new full-height bands among
// short ones) go as rectangles: runs of neighbouring columns with the same span, copied row
// by row. Answers false, copying nothing, for spans spread over the whole box: those go
// through the row-major select.
bool copySparseColumns(EffectState& v, const int* colLo, const int* colHi, const SpanBox& box, int py0, int py1)
{
    qint64 covered = 0;
    for (int x = box.x0; x < box.x1; ++x)
        covered += std::max(0, std::min(colHi[x], py1) - std::max(colLo[x], py0));
    if (covered * 4 >= qint64(box.x1 - box.x0) * (box.y1 - box.y0))
        return false;
    for (int x = box.x0; x < box.x1;) {
        const int lo = std::max(colLo[x], py0);
        const int hi = std::min(colHi[x], py1);
        int end = x + 1;
        while (end < box.x1 && colLo[end] == colLo[x] && colHi[end] == colHi[x])
            ++end;
        if (lo < hi)
            CopyPixels(*v.ShowSource, exRect(x, lo, end, hi), *v.ShowCanvas, QPoint(x + v.PicLeft, lo + v.PicTop));
        x = end;
    }
    return true;
}

// Copies the union of the row and column spans (or, with invert, the picture minus that
// union) from ShowSource onto ShowCanvas, clipped to the picture and the canvas.
void copySpans(EffectState& v, const Spans& rows, const Spans& cols, bool invert)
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
    const SpanBox box = haveCols ? columnBounds(cols, px0, px1, py0, py1) : SpanBox{px1, px0, py1, py0};
    const int cx0 = box.x0, cx1 = box.x1, cy0 = box.y0, cy1 = box.y1;

    uchar* dstBase = canvas.bits();
    const qsizetype dstStride = canvas.bytesPerLine();
    const uchar* srcBase = source.constBits();
    const qsizetype srcStride = source.bytesPerLine();
    const int* colLo = haveCols ? cols.lo.data() : nullptr;
    const int* colHi = haveCols ? cols.hi.data() : nullptr;

    const bool columnsDone = !invert && cx0 < cx1 && copySparseColumns(v, colLo, colHi, box, py0, py1);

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

// Splits each line's span into the parts outside what the line has copied so far: before
// the copied span and after it. A growing centre box gives every line spans that reach the
// line's centre, so what a line has copied stays one span, grown here by the new one.
void splitOffCopied(const Spans& spans, std::vector<int>& doneLo, std::vector<int>& doneHi, Spans& before, Spans& after)
{
    for (size_t i = 0; i < spans.lo.size(); ++i) {
        const int lo = spans.lo[i];
        const int hi = spans.hi[i];
        if (lo >= hi)
            continue;
        before.lo[i] = lo;
        before.hi[i] = std::min(hi, doneLo[i]);
        after.lo[i] = std::max(lo, doneHi[i]);
        after.hi[i] = hi;
        if (lo <= doneHi[i] && hi >= doneLo[i]) {
            doneLo[i] = std::min(doneLo[i], lo);
            doneHi[i] = std::max(doneHi[i], hi);
        }
    }
}

} // namespace

namespace {

// Straight and band wipes: the lines are rows when the front moves sideways.
struct WipeGeometry {
    bool rows;      // lines are rows (front starts at the left or right edge)
    bool fromFar;   // the front starts at the right or bottom edge
    int front;      // the length the front travels
    int across;     // the number of lines
};

WipeGeometry wipeGeometry(const EffectState& v, const EffectParams& p)
{
    const bool rows = p.from == Anchor::Left || p.from == Anchor::Right;
    return {rows, atRight(p.from) || atBottom(p.from), rows ? v.PicWidth : v.PicHeight,
            rows ? v.PicHeight : v.PicWidth};
}

} // namespace

void startRaggedWipe(EffectState& v, const EffectParams& p, const EffectArgs&)
{
    const WipeGeometry g = wipeGeometry(v, p);
    Fields& f = v.Begin<Fields>();
    f.StepPos = g.fromFar ? g.front : 0;
    if (p.band > 1)
        f.AuxValue = (g.across + p.band) / p.band;
    f.LineReach.assign(static_cast<size_t>(std::max(g.across, 0)), g.fromFar ? g.front : 0);
}

bool stepRaggedWipe(EffectState& v, const EffectParams& p)
{
    Fields& f = v.Fields<Fields>();
    const WipeGeometry g = wipeGeometry(v, p);
    const int front = g.front;
    const int across = g.across;
    const int pos = f.StepPos;
    std::vector<int>& reach = f.LineReach;
    if (g.fromFar ? pos <= -RaggedDepth : pos >= front + RaggedDepth)
        return true;

    // Copying a source pixel again changes nothing on screen, so each line copies only the
    // part its new reach adds; the screen ends exactly as if every line were copied whole.
    Spans lines(across);
    const int count = p.band > 1 ? f.AuxValue : across;
    for (int k = 0; k < count; ++k) {
        const int r = raggedReach(v);
        const int first = std::min(p.band * k, across);
        const int last = std::min(first + p.band, across);
        growReach(reach, lines, first, last, g.fromFar ? pos - r : pos + r, front, g.fromFar);
    }
    if (g.rows)
        copySpans(v, lines, Spans(0), false);
    else
        copySpans(v, Spans(0), lines, false);
    f.StepPos = g.fromFar ? pos - v.StepSize : pos + v.StepSize;
    return false;
}

void startRaggedCornerBox(EffectState& v, const EffectParams& p, const EffectArgs&)
{
    Fields& f = v.Begin<Fields>();
    const bool right = atRight(p.from);
    f.Aspect = static_cast<float>(v.PicHeight) / static_cast<float>(v.PicWidth);
    f.StepPos = right ? v.PicWidth : 0;
    f.LineReach.assign(static_cast<size_t>(v.PicHeight), right ? v.PicWidth : 0);
    f.ColumnReach.assign(static_cast<size_t>(v.PicWidth), atBottom(p.from) ? v.PicHeight : 0);
}

bool stepRaggedCornerBox(EffectState& v, const EffectParams& p)
{
    Fields& f = v.Fields<Fields>();
    const int w = v.PicWidth;
    const int h = v.PicHeight;
    const int b = p.band;
    const bool right = atRight(p.from);
    const bool bottom = atBottom(p.from);
    const int pos = f.StepPos;
    if (right ? pos <= -RaggedDepth : pos >= w + RaggedDepth)
        return true;

    const int extent = right ? w - pos : pos;
    const int vert = boxHeight(extent, f.Aspect);
    Spans rows(h);
    Spans cols(w);
    // Horizontal bands from the corner's edge inward, each reaching past the box's side; then
    // vertical bands across the box, each reaching past its top or bottom side. As in the
    // straight wipes, each row and column copies only what its new reach adds.
    for (int i = 0; i <= vert / b; ++i) {
        const int r = raggedReach(v);
        const int top = bottom ? h - b * (i + 1) : b * i;
        growReach(f.LineReach, rows, top, top + b, right ? pos - r : pos + r, w, right);
    }
    for (int j = 0; j <= extent / b; ++j) {
        const int r = raggedReach(v);
        const int left = right ? pos + b * j : b * j;
        growReach(f.ColumnReach, cols, left, left + b, bottom ? h - vert - r : vert + r, h, bottom);
    }
    copySpans(v, rows, cols, false);
    f.StepPos = right ? pos - v.StepSize : pos + v.StepSize;
    return false;
}

void startRaggedCentreBox(EffectState& v, const EffectParams& p, const EffectArgs&)
{
    Fields& f = v.Begin<Fields>();
    f.HalfWidth = v.PicWidth / 2 + 1;
    f.HalfHeight = v.PicHeight / 2 + 1;
    f.Aspect = static_cast<float>(v.PicHeight) / static_cast<float>(v.PicWidth);
    f.StepPos = p.inward ? f.HalfWidth : 0;
    if (!p.inward) {
        const int cx = std::min(f.HalfWidth, v.PicWidth);
        const int cy = std::min(f.HalfHeight, v.PicHeight);
        f.RowDoneLo.assign(static_cast<size_t>(v.PicHeight), cx);
        f.RowDoneHi = f.RowDoneLo;
        f.ColumnDoneLo.assign(static_cast<size_t>(v.PicWidth), cy);
        f.ColumnDoneHi = f.ColumnDoneLo;
    }
}

bool stepRaggedCentreBox(EffectState& v, const EffectParams& p)
{
    Fields& f = v.Fields<Fields>();
    const int w = v.PicWidth;
    const int h = v.PicHeight;
    const int b = p.band;
    const bool shrinking = p.inward;
    const int s = f.StepPos;
    if (shrinking ? s <= -RaggedDepth : s >= f.HalfWidth + RaggedDepth)
        return true;

    const int hw = f.HalfWidth;
    const int hh = f.HalfHeight;
    const int vert = boxHeight(s, f.Aspect);
    Spans rows(h);
    Spans cols(w);
    for (int y = std::max(hh - vert, 0); y < std::min(hh + vert, h); y += b) {
        const int r1 = raggedReach(v);
        const int r2 = raggedReach(v);
        rows.set(y, std::min(y + b, h), std::max(hw - s - r1, 0), std::min(hw + s + r2, w), w);
    }
    for (int x = std::max(hw - s, 0); x < std::min(hw + s, w); x += b) {
        const int r1 = raggedReach(v);
        const int r2 = raggedReach(v);
        cols.set(x, std::min(x + b, w), std::max(hh - vert - r1, 0), std::min(hh + vert + r2, h), h);
    }
    if (shrinking) {
        // Fill the picture in around the box.
        copySpans(v, rows, cols, true);
    } else {
        // Copy the box: only what earlier ticks have not copied already.
        Spans rowsBefore(h), rowsAfter(h), colsBefore(w), colsAfter(w);
        splitOffCopied(rows, f.RowDoneLo, f.RowDoneHi, rowsBefore, rowsAfter);
        splitOffCopied(cols, f.ColumnDoneLo, f.ColumnDoneHi, colsBefore, colsAfter);
        copySpans(v, rowsBefore, colsBefore, false);
        copySpans(v, rowsAfter, colsAfter, false);
    }
    f.StepPos = shrinking ? s - v.StepSize : s + v.StepSize;
    return false;
}

} // namespace effects::raggedWipes
