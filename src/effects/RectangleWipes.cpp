// Rectangle wipes: the picture is revealed in place through one or two growing rectangles per
// tick. Row parameters:
//   edge, two-band and interleaved wipes: a = axis (0: bands of rows, the front moves
//     vertically; 1: bands of columns, the front moves horizontally); edge wipes: b = 1 when
//     the front starts at the far edge (bottom or right);
//   corner wipes: a = 1 for a right corner, b = 1 for a bottom corner.
#include "effects/Families.h"

#include <algorithm>
#include <cstdint>

namespace effects {
namespace {

// A band [lo, hi) across the whole picture along the row's axis.
QRect band(const TShowPictureVar& v, int axis, int lo, int hi)
{
    return axis == 0 ? exRect(0, lo, v.PicWidth, hi) : exRect(lo, 0, hi, v.PicHeight);
}

int axisLength(const TShowPictureVar& v, int axis) { return axis == 0 ? v.PicHeight : v.PicWidth; }

int scaled(int value, int num, int den)
{
    return static_cast<int>(static_cast<std::int64_t>(value) * num / den);
}

} // namespace

void startEdgeWipe(TShowPictureVar& v, const EffectParams&, const EffectArgs&) { v.StepPos = 0; }

bool stepEdgeWipe(TShowPictureVar& v, const EffectParams& p)
{
    const int length = axisLength(v, p.a);
    const int s = v.StepPos;
    const int d = v.StepSize;
    // A band that ends exactly on the far edge does not finish; the next (empty) one does.
    const bool finished = s + d > length;
    if (p.b == 0)
        v.CopyRect(band(v, p.a, s, std::min(s + d, length)));
    else
        v.CopyRect(band(v, p.a, std::max(0, length - s - d), length - s));
    v.StepPos += d;
    return finished;
}

void startTwoBandWipe(TShowPictureVar& v, const EffectParams& p, const EffectArgs&)
{
    v.StepPos = 0;
    v.MidLine = axisLength(v, p.a) / 2 + 1;
}

bool stepInwardWipe(TShowPictureVar& v, const EffectParams& p)
{
    const int length = axisLength(v, p.a);
    const int s = v.StepPos;
    const int d = v.StepSize;
    if (v.MidLine < s) {
        v.DrawPicture();
        return true;
    }
    v.CopyRect(band(v, p.a, s, s + d));
    v.CopyRect(band(v, p.a, length - s - d, length - s));
    v.StepPos += d;
    return false;
}

bool stepOutwardWipe(TShowPictureVar& v, const EffectParams& p)
{
    const int length = axisLength(v, p.a);
    const int s = v.StepPos;
    const int d = v.StepSize;
    const int a = v.MidLine - s;
    v.CopyRect(band(v, p.a, std::max(0, a - d), a));
    const int b = v.MidLine + s;
    v.CopyRect(band(v, p.a, std::min(length, b), std::min(length, b + d)));
    v.StepPos += d;
    return a - d < 0;
}

void startCornerWipe(TShowPictureVar& v, const EffectParams&, const EffectArgs&)
{
    v.ExtentX = 0;
    v.ExtentY = 0;
}

bool stepCornerWipe(TShowPictureVar& v, const EffectParams& p)
{
    const int w = v.PicWidth;
    const int h = v.PicHeight;
    // The extent along the shorter side drives; the other follows the picture's proportions.
    const bool byHeight = h < w;
    int& driver = byHeight ? v.ExtentY : v.ExtentX;
    if (driver >= (byHeight ? h : w)) {
        v.DrawPicture();
        return true;
    }
    if (byHeight)
        v.ExtentX = scaled(v.ExtentY, w, h);
    else
        v.ExtentY = scaled(v.ExtentX, h, w);
    const int x = v.ExtentX;
    const int y = v.ExtentY;
    const int left = p.a ? w - x : 0;
    const int top = p.b ? h - y : 0;
    v.CopyRect(exRect(left, top, left + x, top + y));
    driver += v.StepSize;
    return false;
}

void startBoxOut(TShowPictureVar& v, const EffectParams&, const EffectArgs&)
{
    v.HalfWidth = v.PicWidth / 2;
    v.HalfHeight = v.PicHeight / 2;
    v.LimitPos = v.PicWidth < v.PicHeight ? v.HalfWidth : v.HalfHeight;
    v.StepPos = 0;
}

bool stepBoxOut(TShowPictureVar& v, const EffectParams&)
{
    const int s = v.StepPos;
    if (s >= v.LimitPos) {
        v.DrawPicture();
        return true;
    }
    const int hw = v.HalfWidth;
    const int hh = v.HalfHeight;
    if (v.PicWidth >= v.PicHeight) {
        const int g = scaled(s, v.PicWidth, v.PicHeight);
        v.CopyRect(exRect(hw - g, hh - s, hw + g, hh + s));
    } else {
        const int g = scaled(s, v.PicHeight, v.PicWidth);
        v.CopyRect(exRect(hw - s, hh - g, hw + s, hh + g));
    }
    v.StepPos += v.StepSize;
    return false;
}

void startInterleavedWipe(TShowPictureVar& v, const EffectParams& p, const EffectArgs& args)
{
    // A picture under 10 pixels across the strips gives a count of 0: use one strip.
    v.StripCount = std::max(1, args.StripCount);
    v.StripSize = axisLength(v, p.a) / v.StripCount;
    v.StepPos = 0;
}

bool stepInterleavedWipe(TShowPictureVar& v, const EffectParams& p)
{
    const int w = v.PicWidth;
    const int h = v.PicHeight;
    const int s = v.StepPos;
    const int d = v.StepSize;
    const int size = v.StripSize;
    if (p.a == 0) {
        // Rows: even strips travel right, odd strips left.
        if (w + d < s) {
            v.DrawPicture();
            return true;
        }
        for (int i = 0; i < v.StripCount; i += 2) {
            v.CopyRect(exRect(s, i * size, s + d, (i + 1) * size));
            v.CopyRect(exRect(w - s, (i + 1) * size, w - s + d, (i + 2) * size));
        }
    } else {
        // Columns: even strips travel down, odd strips up.
        if (h < s) {
            v.DrawPicture();
            return true;
        }
        for (int a = 0; a < v.StripCount; a += 2) {
            v.CopyRect(exRect(a * size, s, (a + 1) * size, std::min(s + d, h)));
            v.CopyRect(exRect((a + 1) * size, std::max(0, h - s - d), (a + 2) * size, h - s));
        }
    }
    v.StepPos += d;
    return false;
}

} // namespace effects
