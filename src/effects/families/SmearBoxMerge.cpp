// Smear wipes, the closing box and line merges.
// The box and the merges show a picture rectangle composed of the picture and what lies
// behind it. They draw that composition straight onto the screen, each pixel from where it
// comes: the same frame as composing it in a bitmap off screen and drawing that, without
// copying the whole rectangle twice. The box redraws only the ring its shrinking leaves.
#include "effects/families/SmearBoxMerge.h"

#include "effects/families/StretchShrink.h"

#include <QPainter>
#include <algorithm>
#include <cstdint>

namespace effects::smearBoxMerge {
namespace {

// A band [lo, hi) of rows or columns across the whole picture.
QRect band(const EffectState& v, Axis axis, int lo, int hi)
{
    return axis == Axis::Rows ? exRect(0, lo, v.PicWidth, hi) : exRect(lo, 0, hi, v.PicHeight);
}

int axisLength(const EffectState& v, Axis axis) { return axis == Axis::Rows ? v.PicHeight : v.PicWidth; }

// Draws all of t scaled into the show-area rectangle r of the screen.
void stretchOntoCanvas(EffectState& v, const QImage& t, const QRect& r)
{
    QPainter(v.ShowCanvas).drawImage(r, t);
    v.MarkChanged(r.intersected(v.ShowCanvas->rect()));
}

// The lines of a merge at step s that carry a picture line (m = 2 MidLine - 2s): the even
// lines 0..2s carry line y + m, the odd lines from m + 1 on carry line y - m (the odd run ends
// at m + 2s + 1 = 2 MidLine + 1, past the picture); lines past the picture copy nothing.
// Both runs only grow from tick to tick, so a line that shows the back showed it on the tick
// before: the back is laid only on the first tick.
struct Merge {
    Merge(int midLine, int s, int length) : shift(2 * midLine - 2 * s), evenEnd(std::min(2 * s + 1, length - shift)) {}
    int shift;
    int evenEnd;    // even lines below it carry a picture line
    int oddBegin() const { return shift + 1; }
    int from(int y) const
    {
        if (y % 2 == 0)
            return y < evenEnd ? y + shift : -1;
        return y >= oddBegin() ? y - shift : -1;
    }
};

void mergeRows(EffectState& v, const Merge& merge, bool first)
{
    for (int y = 0; y < v.PicHeight; ++y) {
        const QRect row = band(v, Axis::Rows, y, y + 1);
        const int from = merge.from(y);
        if (from >= 0)
            v.CopyRectTo(band(v, Axis::Rows, from, from + 1), *v.ShowCanvas, v.OffsetRect(row));
        else if (first)
            v.EraseRect(row);
    }
}

// Columns one pixel wide go row by row through scanline pointers. Where an even column and
// the odd one after it both carry a picture column they go in one loop, which runs at the
// speed of a plain copy; the rest of each run goes every second column.
void mergeColumns(EffectState& v, const Merge& merge, bool first)
{
    QImage& canvas = *v.ShowCanvas;
    const QImage& source = *v.ShowSource;
    const QImage& back = *v.ShowBack;
    const QRect area = v.OffsetRect(v.PictureRect()).intersected(canvas.rect()).intersected(back.rect());
    if (area.isEmpty())
        return;
    if (first) {
        CopyPixels(back, area, canvas, area.topLeft());
        v.MarkChanged(area);
    }
    // Picture columns: [x0, x1) lie on screen; the even run is [evenBegin, evenEnd), the odd
    // run [oddBegin, x1); pairs start at the even columns [pairBegin, pairStop).
    const int x0 = area.left() - v.PicLeft;
    const int x1 = exRight(area) - v.PicLeft;
    const int evenBegin = x0 + (x0 & 1);
    const int evenEnd = std::min(merge.evenEnd, x1);
    const int oddBegin = std::max(merge.oddBegin(), x0 + 1 - (x0 & 1));
    const int pairBegin = std::max(evenBegin, oddBegin - 1);
    const int pairEnd = std::min(evenEnd, x1 - 1);
    const int pairStop = pairBegin + std::max(0, pairEnd - pairBegin + 1) / 2 * 2;
    const int shift = merge.shift;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // Indexed by picture column minus x0.
        auto* dst = reinterpret_cast<std::uint32_t*>(canvas.scanLine(y)) + area.left();
        const auto* src = reinterpret_cast<const std::uint32_t*>(source.constScanLine(y - v.PicTop)) + x0;
        auto every2 = [&](int from, int to, int offset) {
            for (int x = from - x0; x < to - x0; x += 2)
                dst[x] = src[x + offset];
        };
        every2(evenBegin, std::min(evenEnd, pairBegin), shift);
        for (int x = pairBegin - x0; x < pairStop - x0; x += 2) {
            dst[x] = src[x + shift];
            dst[x + 1] = src[x + 1 - shift];
        }
        every2(pairStop, evenEnd, shift);
        every2(oddBegin, std::min(x1, pairBegin + 1), -shift);
        every2(pairStop + 1, x1, -shift);
    }
    if (evenBegin < evenEnd)
        v.MarkChanged(v.OffsetRect(exRect(evenBegin, 0, evenEnd, v.PicHeight)).intersected(area));
    if (oddBegin < x1)
        v.MarkChanged(v.OffsetRect(exRect(oddBegin, 0, x1, v.PicHeight)).intersected(area));
}

} // namespace

void startSmearWipe(EffectState& v, const EffectParams&, const EffectArgs&) { v.Begin<Fields>(); }

bool stepSmearWipe(EffectState& v, const EffectParams& p)
{
    Fields& f = v.Fields<Fields>();
    const Axis axis = p.from == Anchor::Top || p.from == Anchor::Bottom ? Axis::Rows : Axis::Columns;
    const int length = axisLength(v, axis);
    const int s = f.StepPos;
    const int d = v.StepSize;
    if (s >= length) {
        v.DrawPicture();
        return true;
    }
    // The band bitmap is StepSize thick; a step beyond the picture finishes after the first
    // tick, whose band is the whole picture, so the bitmap need never be thicker than that.
    const int thickness = std::min(d, length);
    QImage t = axis == Axis::Rows ? QImage(v.PicWidth, thickness, QImage::Format_RGB32)
                                  : QImage(thickness, v.PicHeight, QImage::Format_RGB32);
    QRect smeared, inPlace, over;
    if (!atBottom(p.from) && !atRight(p.from)) {
        // The band ahead of the front is smeared; the band behind it goes in place.
        smeared = band(v, axis, s, std::min(s + d, length));
        inPlace = band(v, axis, std::max(0, s - d), s);
        over = band(v, axis, s, length);
    } else {
        // The band put in place is the one smeared. On the first tick it is empty: the band
        // the wipe starts from is smeared over the whole picture instead.
        inPlace = band(v, axis, length - s, std::min(length + d - s, length));
        smeared = s == 0 ? band(v, axis, std::max(0, length - d), length) : inPlace;
        over = band(v, axis, 0, length - s);
    }
    v.CopyRectTo(smeared, t, t.rect());
    v.CopyRect(inPlace);
    stretchOntoCanvas(v, t, v.OffsetRect(over));
    f.StepPos += d;
    return false;
}

void startBoxIn(EffectState& v, const EffectParams&, const EffectArgs&)
{
    Fields& f = v.Begin<Fields>();
    f.LimitPos = stretchShrink::centreBoxLimit(v.PicWidth, v.PicHeight);
    f.StepPos = f.LimitPos;
    f.Box = v.PictureRect();
}

bool stepBoxIn(EffectState& v, const EffectParams&)
{
    Fields& f = v.Fields<Fields>();
    // Inside the box the back shows, around it the picture; the finishing tick has no box.
    const bool finished = f.StepPos <= 0;
    const QRect box = finished ? QRect() : stretchShrink::centreBox(v.PicWidth, v.PicHeight, f.StepPos);
    // The box only shrinks: outside the previous one the picture is already in place, and
    // inside the new one the back still shows from the first tick.
    for (const QRect& r : QRegion(f.Box).subtracted(QRegion(box)))
        v.CopyRect(r);
    if (f.Fresh)
        v.EraseRect(box);
    f.Box = box;
    f.Fresh = false;
    if (finished)
        return true;
    f.StepPos -= v.StepSize;
    return false;
}

void startLineMerge(EffectState& v, const EffectParams& p, const EffectArgs&)
{
    v.Begin<Fields>().MidLine = axisLength(v, p.axis) / 2 + 1;
}

bool stepLineMerge(EffectState& v, const EffectParams& p)
{
    Fields& f = v.Fields<Fields>();
    const int s = f.StepPos;
    // On the tick with s = MidLine every line lies in its own place; the next one finishes.
    if (f.MidLine < s)
        return true;
    const Merge merge(f.MidLine, s, axisLength(v, p.axis));
    if (p.axis == Axis::Rows)
        mergeRows(v, merge, f.Fresh);
    else
        mergeColumns(v, merge, f.Fresh);
    f.Fresh = false;
    f.StepPos += 1;   // StepSize is not used
    return false;
}

} // namespace effects::smearBoxMerge
