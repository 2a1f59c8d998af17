// Smear wipes, the closing box and line merges.
// The box and the merges show a picture rectangle composed of the picture and what lies
// behind it. They draw that composition straight onto the screen, each pixel once from where
// it comes, which gives the frame a bitmap composed off screen would, without copying the
// whole rectangle twice; the box redraws only the ring its shrinking leaves behind.
#include "effects/families/SmearBoxMerge.h"

#include "effects/families/StretchShrink.h"

#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace effects::smearBoxMerge {
namespace {

// A band [lo, hi) of rows or columns across the whole picture.
QRect band(const TShowPictureVar& v, Axis axis, int lo, int hi)
{
    return axis == Axis::Rows ? exRect(0, lo, v.PicWidth, hi) : exRect(lo, 0, hi, v.PicHeight);
}

int axisLength(const TShowPictureVar& v, Axis axis) { return axis == Axis::Rows ? v.PicHeight : v.PicWidth; }

// Draws all of t scaled into the show-area rectangle r of the screen.
void stretchOntoCanvas(TShowPictureVar& v, const QImage& t, const QRect& r)
{
    QPainter(v.ShowCanvas).drawImage(r, t);
    v.MarkChanged(r.intersected(v.ShowCanvas->rect()));
}

// Which picture line lands on line y of a merge at step s (m = 2 MidLine - 2s): even lines
// 0..2s carry line y + m, odd lines m + 1..m + 2s + 1 carry line y - m; -1 where the back shows,
// also where that line lies past the picture.
int mergedLine(int y, int m, int s, int length)
{
    int from = -1;
    if (y % 2 == 0 && y <= 2 * s)
        from = y + m;
    else if (y % 2 == 1 && y > m && y <= m + 2 * s + 1)
        from = y - m;
    return from < length ? from : -1;
}

void mergeRows(TShowPictureVar& v, int m, int s)
{
    const int h = v.PicHeight;
    for (int y = 0; y < h; ++y) {
        const QRect row = band(v, Axis::Rows, y, y + 1);
        const int from = mergedLine(y, m, s, h);
        if (from < 0)
            v.EraseRect(row);
        else
            v.CopyRectTo(band(v, Axis::Rows, from, from + 1), *v.ShowCanvas, v.OffsetRect(row));
    }
}

// Columns one pixel wide go row by row through scanline pointers: each screen row takes the
// back, then the picture pixels of the columns that carry a picture column.
void mergeColumns(TShowPictureVar& v, int m, int s)
{
    QImage& canvas = *v.ShowCanvas;
    const QImage& source = *v.ShowSource;
    const QImage& back = *v.ShowBack;
    const QRect area = v.OffsetRect(v.PictureRect()).intersected(canvas.rect()).intersected(back.rect());
    if (area.isEmpty())
        return;
    struct Move {
        int to;      // screen column
        int from;    // picture column
    };
    std::vector<Move> moves;
    for (int x = area.left() - v.PicLeft; x < exRight(area) - v.PicLeft; ++x) {
        const int from = mergedLine(x, m, s, v.PicWidth);
        if (from >= 0)
            moves.push_back({x + v.PicLeft, from});
    }
    const size_t bytes = static_cast<size_t>(area.width()) * 4;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* dst = reinterpret_cast<std::uint32_t*>(canvas.scanLine(y));
        const auto* src = reinterpret_cast<const std::uint32_t*>(source.constScanLine(y - v.PicTop));
        std::memcpy(dst + area.left(), back.constScanLine(y) + area.left() * 4, bytes);
        for (const Move& move : moves)
            dst[move.to] = src[move.from];
    }
    v.MarkChanged(area);
}

} // namespace

void startSmearWipe(TShowPictureVar& v, const EffectParams&, const EffectArgs&) { v.Begin<Fields>(); }

bool stepSmearWipe(TShowPictureVar& v, const EffectParams& p)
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

void startBoxIn(TShowPictureVar& v, const EffectParams&, const EffectArgs&)
{
    Fields& f = v.Begin<Fields>();
    f.LimitPos = stretchShrink::centreBoxLimit(v.PicWidth, v.PicHeight);
    f.StepPos = f.LimitPos;
    f.Box = v.PictureRect();
}

bool stepBoxIn(TShowPictureVar& v, const EffectParams&)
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

void startLineMerge(TShowPictureVar& v, const EffectParams& p, const EffectArgs&)
{
    v.Begin<Fields>().MidLine = axisLength(v, p.axis) / 2 + 1;
}

bool stepLineMerge(TShowPictureVar& v, const EffectParams& p)
{
    Fields& f = v.Fields<Fields>();
    const int s = f.StepPos;
    // On the tick with s = MidLine every line lies in its own place; the next one finishes.
    if (f.MidLine < s)
        return true;
    const int m = 2 * f.MidLine - 2 * s;
    if (p.axis == Axis::Rows)
        mergeRows(v, m, s);
    else
        mergeColumns(v, m, s);
    f.StepPos += 1;   // StepSize is not used
    return false;
}

} // namespace effects::smearBoxMerge
