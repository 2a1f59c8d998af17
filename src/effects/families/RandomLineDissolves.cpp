// Random line dissolves: one line per tick, picked at random among those not yet drawn.
#include "effects/families/RandomLineDissolves.h"

#include <algorithm>
#include <numeric>

namespace effects::randomLineDissolves {
namespace {

QRect line(const EffectState& v, Axis axis, int n)
{
    return axis == Axis::Rows ? exRect(0, n, v.PicWidth, n + 1) : exRect(n, 0, n + 1, v.PicHeight);
}

} // namespace

void startLineDissolve(EffectState& v, const EffectParams& p, const EffectArgs&)
{
    Fields& f = v.Begin<Fields>();
    const int count = std::max(0, p.axis == Axis::Rows ? v.PicHeight : v.PicWidth);
    f.LineList.resize(static_cast<size_t>(count));
    std::iota(f.LineList.begin(), f.LineList.end(), 0);
}

bool stepLineDissolve(EffectState& v, const EffectParams& p)
{
    std::vector<int>& list = v.Fields<Fields>().LineList;
    // Nothing to draw: finish without drawing or drawing a random number.
    if (list.empty())
        return true;
    const auto at = list.begin() + v.Random(static_cast<int>(list.size()));
    v.CopyRect(line(v, p.axis, *at));
    if (static_cast<LineAccent>(p.variant) == LineAccent::RandomRow)
        v.CopyRect(line(v, Axis::Rows, v.Random(v.PicHeight)));
    list.erase(at);
    if (!list.empty())
        return false;
    list.shrink_to_fit();
    return true;
}

} // namespace effects::randomLineDissolves
