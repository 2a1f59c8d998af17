// Rectangle wipes: one or two growing rectangles per tick, copied in place.
#include "effects/families/RectangleWipes.h"

#include <algorithm>
#include <cstdint>

namespace effects::rectangleWipes {
namespace {

// A band [lo, hi) of rows or columns across the whole picture.
QRect band(const EffectState& v, Axis axis, int lo, int hi)
{
    return axis == Axis::Rows ? exRect(0, lo, v.PicWidth, hi) : exRect(lo, 0, hi, v.PicHeight);
}

int axisLength(const EffectState& v, Axis axis) { return axis == Axis::Rows ? v.PicHeight : v.PicWidth; }

// An edge wipe's front moves across rows when it starts at the top or bottom.
Axis frontAxis(Anchor from) { return from == Anchor::Top || from == Anchor::Bottom ? Axis::Rows : Axis::Columns; }

// Widens to 64 bits before multiplying, so the product cannot overflow int, and truncates the
// quotient: scaled(33, 200, 101) is 6600 / 101 = 65. A zero den must be ruled out by the caller;
// the steps below do it by finishing first when the shorter side is 0.
int scaled(int value, int num, int den)
{
    return static_cast<int>(static_cast<std::int64_t>(value) * num / den);
}

} // namespace

void startEdgeWipe(EffectState& v, const EffectParams&, const EffectArgs&) { v.Begin<Fields>(); }

bool stepEdgeWipe(EffectState& v, const EffectParams& p)
{
    Fields& f = v.Fields<Fields>();
    const Axis axis = frontAxis(p.from);
    const int length = axisLength(v, axis);
    const int s = f.StepPos;
    const int d = v.StepSize;
    // A band that ends exactly on the far edge does not finish; the next (empty) one does.
    const bool finished = s + d > length;
    // From the top or left the band is [s, s + d); from the bottom or right it is mirrored. With
    // length 100, d 30 and s 90, the clamps cut it to [90, 100) or [0, 10), and that same tick
    // finishes.
    if (!atBottom(p.from) && !atRight(p.from))
        v.CopyRect(band(v, axis, s, std::min(s + d, length)));
    else
        v.CopyRect(band(v, axis, std::max(0, length - s - d), length - s));
    f.StepPos += d;
    return finished;
}

void startTwoBandWipe(EffectState& v, const EffectParams& p, const EffectArgs&)
{
    // One line past the middle for even lengths: 100 gives 51. The inward wipe uses it as its
    // stopping point, the outward wipe as the line its two bands grow away from.
    v.Begin<Fields>().MidLine = axisLength(v, p.axis) / 2 + 1;
}

bool stepInwardWipe(EffectState& v, const EffectParams& p)
{
    Fields& f = v.Fields<Fields>();
    const int length = axisLength(v, p.axis);
    const int s = f.StepPos;
    const int d = v.StepSize;
    // With length 100 and d 10, the ticks from 0 to 50 draw bands from both edges. The bands cross
    // the middle by then, which is harmless because both copy in place. At 60 the whole picture is
    // drawn and the wipe ends.
    if (f.MidLine < s) {
        v.DrawPicture();
        return true;
    }
    v.CopyRect(band(v, p.axis, s, s + d));
    v.CopyRect(band(v, p.axis, length - s - d, length - s));
    f.StepPos += d;
    return false;
}

bool stepOutwardWipe(EffectState& v, const EffectParams& p)
{
    Fields& f = v.Fields<Fields>();
    const int length = axisLength(v, p.axis);
    const int s = f.StepPos;
    const int d = v.StepSize;
    const int a = f.MidLine - s;
    v.CopyRect(band(v, p.axis, std::max(0, a - d), a));
    const int b = f.MidLine + s;
    v.CopyRect(band(v, p.axis, std::min(length, b), std::min(length, b + d)));
    f.StepPos += d;
    // Testing the lower side is enough: MidLine is at least half the length, so the upper band has
    // reached the far edge by then.
    return a - d < 0;
}

void startCornerWipe(EffectState& v, const EffectParams&, const EffectArgs&) { v.Begin<Fields>(); }

bool stepCornerWipe(EffectState& v, const EffectParams& p)
{
    Fields& f = v.Fields<Fields>();
    const int w = v.PicWidth;
    const int h = v.PicHeight;
    // The extent along the shorter side drives; the other follows the picture's proportions.
    const bool byHeight = h < w;
    // A reference into the fields, so the increment at the end advances the stored extent. The
    // other extent is derived from it again on each tick, which keeps rounding errors from adding
    // up.
    int& driver = byHeight ? f.ExtentY : f.ExtentX;
    if (driver >= (byHeight ? h : w)) {
        v.DrawPicture();
        return true;
    }
    if (byHeight)
        f.ExtentX = scaled(f.ExtentY, w, h);
    else
        f.ExtentY = scaled(f.ExtentX, h, w);
    const int x = f.ExtentX;
    const int y = f.ExtentY;
    const int left = atRight(p.from) ? w - x : 0;
    const int top = atBottom(p.from) ? h - y : 0;
    v.CopyRect(exRect(left, top, left + x, top + y));
    driver += v.StepSize;
    return false;
}

void startBoxOut(EffectState& v, const EffectParams&, const EffectArgs&)
{
    Fields& f = v.Begin<Fields>();
    f.HalfWidth = v.PicWidth / 2;
    f.HalfHeight = v.PicHeight / 2;
    // The limit belongs to the shorter side, and stepBoxOut must pick its driving side by the same
    // comparison. While s is below it, the scaled half extent also stays within the picture.
    f.LimitPos = v.PicWidth < v.PicHeight ? f.HalfWidth : f.HalfHeight;
}

bool stepBoxOut(EffectState& v, const EffectParams&)
{
    Fields& f = v.Fields<Fields>();
    const int s = f.StepPos;
    if (s >= f.LimitPos) {
        // The box is symmetric about the halved size, so it misses the last line of an odd side;
        // this full draw supplies it.
        v.DrawPicture();
        return true;
    }
    const int hw = f.HalfWidth;
    const int hh = f.HalfHeight;
    if (v.PicWidth >= v.PicHeight) {
        // For a 200 x 100 picture, s = 10 gives g = 20: a box of 40 x 20 around (100, 50).
        const int g = scaled(s, v.PicWidth, v.PicHeight);
        v.CopyRect(exRect(hw - g, hh - s, hw + g, hh + s));
    } else {
        const int g = scaled(s, v.PicHeight, v.PicWidth);
        v.CopyRect(exRect(hw - s, hh - g, hw + s, hh + g));
    }
    f.StepPos += v.StepSize;
    return false;
}

void startInterleavedWipe(EffectState& v, const EffectParams& p, const EffectArgs& args)
{
    // A picture under 10 pixels across the strips gives a count of 0: use one strip.
    Fields& f = v.Begin<Fields>();
    f.StripCount = std::max(1, args.StripCount);
    // The division drops the remainder: 105 lines in 10 strips give size 10, and the last 5 lines
    // wait for the closing full draw.
    f.StripSize = axisLength(v, p.axis) / f.StripCount;
}

bool stepInterleavedWipe(EffectState& v, const EffectParams& p)
{
    Fields& f = v.Fields<Fields>();
    const int w = v.PicWidth;
    const int h = v.PicHeight;
    const int s = f.StepPos;
    const int d = v.StepSize;
    const int size = f.StripSize;
    if (p.axis == Axis::Rows) {
        // Rows: even strips travel right, odd strips left.
        if (w + d < s) {
            v.DrawPicture();
            return true;
        }
        for (int i = 0; i < f.StripCount; i += 2) {
            v.CopyRect(exRect(s, i * size, s + d, (i + 1) * size));
            // At s = 0 this band starts at w, just outside the picture, so odd strips run one step
            // behind even ones. The finish test allows an extra d for that.
            v.CopyRect(exRect(w - s, (i + 1) * size, w - s + d, (i + 2) * size));
        }
    } else {
        // Columns: even strips travel down, odd strips up.
        if (h < s) {
            v.DrawPicture();
            return true;
        }
        for (int a = 0; a < f.StripCount; a += 2) {
            v.CopyRect(exRect(a * size, s, (a + 1) * size, std::min(s + d, h)));
            // Unlike the row case, this band already lies inside the picture at s = 0, as [h - d,
            // h), so no extra step is needed before finishing.
            v.CopyRect(exRect((a + 1) * size, std::max(0, h - s - d), (a + 2) * size, h - s));
        }
    }
    f.StepPos += d;
    return false;
}

} // namespace effects::rectangleWipes
