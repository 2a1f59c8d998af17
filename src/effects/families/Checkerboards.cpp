// Checkerboards: ten cells of one grid line per tick, even cells first, then odd ones.
#include "effects/families/Checkerboards.h"

namespace effects::checkerboards {
namespace {

constexpr int GridLines = 20;

// A pass runs toward higher line numbers when it starts at the top or left.
bool forwardPass(const EffectParams& p, bool firstPass)
{
    const bool firstForward = !atBottom(p.from) && !atRight(p.from);
    return firstPass || !p.back ? firstForward : !firstForward;
}

int firstLine(bool forward) { return forward ? 0 : GridLines - 1; }

} // namespace

void startCheckerboard(EffectState& v, const EffectParams& p, const EffectArgs&)
{
    Fields& f = v.Begin<Fields>();
    f.CellWidth = (v.PicWidth + GridLines) / GridLines;
    f.CellHeight = (v.PicHeight + GridLines) / GridLines;
    f.FirstPass = true;
    f.StepPos = firstLine(forwardPass(p, true));
}

bool stepCheckerboard(EffectState& v, const EffectParams& p)
{
    Fields& f = v.Fields<Fields>();
    const int k = f.StepPos;
    if (static_cast<PassEnd>(p.variant) == PassEnd::TickAfter && k >= GridLines)
        return true;
    // Cells (c, r) with c + r even in the first pass, odd in the second, in increasing order
    // along line k.
    const int parity = f.FirstPass ? 0 : 1;
    for (int other = (k + parity) % 2; other < GridLines; other += 2) {
        const bool columns = p.axis == Axis::Columns;
        const int c = columns ? k : other;
        const int r = columns ? other : k;
        v.CopyRect(QRect(c * f.CellWidth, r * f.CellHeight, f.CellWidth, f.CellHeight));
    }
    const bool forward = forwardPass(p, f.FirstPass);
    const int next = forward ? k + 1 : k - 1;
    if (next >= 0 && next < GridLines) {
        f.StepPos = next;
        return false;
    }
    if (f.FirstPass) {
        f.FirstPass = false;
        f.StepPos = firstLine(forwardPass(p, false));
        return false;
    }
    f.StepPos = next;
    return static_cast<PassEnd>(p.variant) == PassEnd::OnLastLine;
}

} // namespace effects::checkerboards
