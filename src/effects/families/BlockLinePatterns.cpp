// Block and line patterns: spirals, random blocks and snakes copy one grid cell per tick,
// interlaced lines one row or column, the dot dissolve scattered single pixels.
#include "effects/families/BlockLinePatterns.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <vector>

namespace effects::blockLinePatterns {
namespace {

QRect cell(int column, int row, int width, int height)
{
    return exRect(column * width, row * height, (column + 1) * width, (row + 1) * height);
}

// The outward spiral on the 8 x 8 grid: from cell (3, 3) in runs that lengthen by one every
// second turn (x to the right, y downward), ending at (7, 0).
struct SpiralOrder {
    std::array<std::uint8_t, SpiralCells> col{}, row{};
};

constexpr SpiralOrder outwardSpiral()
{
    struct Run {
        int dx, dy, length;
    };
    constexpr Run runs[] = {{0, 1, 1}, {1, 0, 1}, {0, -1, 2}, {-1, 0, 2}, {0, 1, 3},
                            {1, 0, 3}, {0, -1, 4}, {-1, 0, 4}, {0, 1, 5}, {1, 0, 5},
                            {0, -1, 6}, {-1, 0, 6}, {0, 1, 7}, {1, 0, 7}, {0, -1, 7}};
    SpiralOrder order;
    int x = 3, y = 3, k = 0;
    order.col[0] = 3;
    order.row[0] = 3;
    for (const Run& run : runs)
        for (int i = 0; i < run.length; ++i) {
            x += run.dx;
            y += run.dy;
            ++k;
            order.col[static_cast<size_t>(k)] = static_cast<std::uint8_t>(x);
            order.row[static_cast<size_t>(k)] = static_cast<std::uint8_t>(y);
        }
    return order;
}

constexpr SpiralOrder OutwardSpiral = outwardSpiral();

constexpr bool coversEveryCellOnce(const SpiralOrder& order)
{
    std::array<int, SpiralCells> seen{};
    for (size_t k = 0; k < SpiralCells; ++k) {
        if (order.col[k] > 7 || order.row[k] > 7)
            return false;
        if (seen[order.row[k] * 8u + order.col[k]]++ != 0)
            return false;
    }
    return order.col[SpiralCells - 1] == 7 && order.row[SpiralCells - 1] == 0;
}
static_assert(coversEveryCellOnce(OutwardSpiral));

} // namespace

void startBlockSpiral(EffectState& v, const EffectParams& p, const EffectArgs&)
{
    Fields& f = v.Begin<Fields>();
    f.SpiralCol = OutwardSpiral.col;
    f.SpiralRow = OutwardSpiral.row;
    if (p.inward) {
        std::reverse(f.SpiralCol.begin(), f.SpiralCol.end());
        std::reverse(f.SpiralRow.begin(), f.SpiralRow.end());
    }
    f.CellWidth = v.PicWidth / 8 + 1;
    f.CellHeight = v.PicHeight / 8 + 1;
    f.StepPos = 1;
}

bool stepBlockSpiral(EffectState& v, const EffectParams&)
{
    Fields& f = v.Fields<Fields>();
    if (f.StepPos > SpiralCells)
        return true;
    const auto k = static_cast<size_t>(f.StepPos - 1);
    v.CopyRect(cell(f.SpiralCol[k], f.SpiralRow[k], f.CellWidth, f.CellHeight));
    ++f.StepPos;
    return false;
}

namespace {

// Dots jitter and step by up to this many pixels less one.
constexpr int DotSpread = 6;
// Passes over the picture's columns (StepPos) and rows (SubStep): 0 .. DotPasses - 1.
constexpr int DotPasses = 6;

// Copies scattered source pixels onto the screen in place: columns from firstColumn and rows
// from firstRow, each step and each pixel's sideways jitter drawn at random. Copying onto a
// snapshot of the screen and drawing that back puts the same pixels in place, so the dots are
// marked in a bit mask while the draws run down the columns, then copied row by row (the
// column order would touch a new row of both images with every dot). The mask lives as long
// as the effect and is cleared as it is read, so a tick allocates nothing.
void scatterDots(EffectState& v, std::vector<std::uint64_t>& mask, int firstColumn, int firstRow)
{
    QImage& canvas = *v.ShowCanvas;
    const QImage& source = *v.ShowSource;
    const int w = v.PicWidth;
    const int h = v.PicHeight;
    // The part of the picture that lands on the canvas, in picture coordinates.
    const int x0 = std::max(0, -v.PicLeft);
    const int x1 = std::min({w, source.width(), canvas.width() - v.PicLeft});
    const int y0 = std::max(0, -v.PicTop);
    const int y1 = std::min({h, source.height(), canvas.height() - v.PicTop});
    const size_t wordsPerRow = (static_cast<size_t>(std::max(w, 0)) + 63) / 64;
    mask.resize(wordsPerRow * static_cast<size_t>(std::max(h, 0)));
    std::uint64_t* const marks = mask.data();
    v.WithRandom([&](auto&& random) {
        for (int x = firstColumn; x < w; x += random(DotSpread)) {
            for (int y = firstRow; y < h; y += random(DotSpread)) {
                const int px = x + random(DotSpread);
                if (px >= x0 && px < x1 && y >= y0 && y < y1)
                    marks[static_cast<size_t>(y) * wordsPerRow + static_cast<size_t>(px) / 64] |= std::uint64_t(1) << (px % 64);
            }
        }
    });

    const uchar* src = source.constBits();
    const qsizetype srcStride = source.bytesPerLine();
    uchar* dst = canvas.bits();
    const qsizetype dstStride = canvas.bytesPerLine();
    int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
    for (int y = y0; y < y1; ++y) {
        std::uint64_t* bits = mask.data() + static_cast<size_t>(y) * wordsPerRow;
        const auto* from = reinterpret_cast<const std::uint32_t*>(src + y * srcStride);
        auto* to = reinterpret_cast<std::uint32_t*>(dst + (y + v.PicTop) * dstStride) + v.PicLeft;
        bool any = false;
        for (size_t k = 0; k < wordsPerRow; ++k) {
            std::uint64_t word = bits[k];
            if (word == 0)
                continue;
            bits[k] = 0;
            const int base = static_cast<int>(k * 64);
            left = std::min(left, base + std::countr_zero(word));
            right = std::max(right, base + 63 - std::countl_zero(word));
            any = true;
            for (; word != 0; word &= word - 1) {
                const int px = base + std::countr_zero(word);
                to[px] = from[px];
            }
        }
        if (any) {
            top = std::min(top, y);
            bottom = y;
        }
    }
    if (left <= right)
        v.MarkChanged(v.OffsetRect(exRect(left, top, right + 1, bottom + 1)));
}

} // namespace

void startDotDissolve(EffectState& v, const EffectParams&, const EffectArgs&)
{
    Fields& f = v.Begin<Fields>();
    // Allocated (and its pages touched) here, not on the first tick.
    f.DotMask.assign((static_cast<size_t>(std::max(v.PicWidth, 0)) + 63) / 64 * static_cast<size_t>(std::max(v.PicHeight, 0)), 0);
}

bool stepDotDissolve(EffectState& v, const EffectParams&)
{
    Fields& f = v.Fields<Fields>();
    if (f.StepPos >= DotPasses) {
        v.DrawPicture();
        return true;
    }
    // After the sixth row pass a tick only moves on to the next column pass.
    if (f.SubStep >= DotPasses) {
        f.SubStep = 0;
        ++f.StepPos;
        return false;
    }
    scatterDots(v, f.DotMask, f.StepPos, f.SubStep);
    ++f.SubStep;
    return false;
}

namespace {

// Interlaced lines: rows when the first pass starts at the top or bottom edge.
struct Interlace {
    bool rows;
    bool forward;    // the first pass counts upward from line 0
    int length;      // the number of lines
};

Interlace interlace(const EffectState& v, const EffectParams& p)
{
    const bool rows = p.from == Anchor::Top || p.from == Anchor::Bottom;
    return {rows, p.from == Anchor::Top || p.from == Anchor::Left, rows ? v.PicHeight : v.PicWidth};
}

// The first line of the second pass: the line beside the first pass's start (one way), or the
// last line of the other parity from the far edge (back the other way).
int secondPassStart(const Interlace& g, bool back)
{
    const int n = g.length;
    const bool even = n % 2 == 0;
    if (g.forward)
        return back ? (even ? n - 1 : n - 2) : 1;
    return back ? (even ? 0 : 1) : n - 2;
}

} // namespace

void startInterlacedLines(EffectState& v, const EffectParams& p, const EffectArgs&)
{
    const Interlace g = interlace(v, p);
    Fields& f = v.Begin<Fields>();
    f.FirstPass = true;
    f.StepPos = g.forward ? 0 : g.length - 1;
}

bool stepInterlacedLines(EffectState& v, const EffectParams& p)
{
    Fields& f = v.Fields<Fields>();
    const Interlace g = interlace(v, p);
    const int line = f.StepPos;
    v.CopyRect(g.rows ? exRect(0, line, v.PicWidth, line + 1) : exRect(line, 0, line + 1, v.PicHeight));
    // The second pass runs the first pass's way, or back the other way.
    const bool upward = f.FirstPass ? g.forward : g.forward != p.back;
    const int next = upward ? line + 2 : line - 2;
    const bool passEnds = upward ? g.length < next : next < 0;
    if (!passEnds) {
        f.StepPos = next;
        return false;
    }
    if (!f.FirstPass)
        return true;
    f.FirstPass = false;
    f.StepPos = secondPassStart(g, p.back);
    return false;
}

namespace {

constexpr int BlockGrid = 20;

} // namespace

void startRandomBlocks(EffectState& v, const EffectParams&, const EffectArgs&)
{
    Fields& f = v.Begin<Fields>();
    f.BlockWidth = v.PicWidth / BlockGrid + 1;
    f.BlockHeight = v.PicHeight / BlockGrid + 1;
    f.BlockList.reserve(BlockGrid * BlockGrid);
    for (int i = 0; i < BlockGrid; ++i)
        for (int j = 0; j < BlockGrid; ++j)
            f.BlockList.emplace_back(i * f.BlockWidth, j * f.BlockHeight);
}

bool stepRandomBlocks(EffectState& v, const EffectParams&)
{
    Fields& f = v.Fields<Fields>();
    const int k = v.Random(static_cast<int>(f.BlockList.size()));
    const auto at = f.BlockList.begin() + k;
    v.CopyRect(QRect(*at, QSize(f.BlockWidth, f.BlockHeight)));
    f.BlockList.erase(at);
    if (!f.BlockList.empty())
        return false;
    f.BlockList = {};
    return true;
}

namespace {

// Snakes run along rows when they start on the top or bottom row; forward when their lines
// are taken from the top or left edge on.
struct Snake {
    bool rows;
    bool forward;
};

Snake snake(const EffectParams& p)
{
    return {p.from == Anchor::Top || p.from == Anchor::Bottom, p.from == Anchor::Top || p.from == Anchor::Left};
}

} // namespace

void startSnake(EffectState& v, const EffectParams& p, const EffectArgs&)
{
    const Snake g = snake(p);
    Fields& f = v.Begin<Fields>();
    f.CellWidth = (v.PicWidth + BlockGrid) / BlockGrid;
    f.CellHeight = (v.PicHeight + BlockGrid) / BlockGrid;
    const int firstLine = g.forward ? 0 : BlockGrid - 1;
    (g.rows ? f.ExtentY : f.ExtentX) = firstLine;
}

bool stepSnake(EffectState& v, const EffectParams& p)
{
    Fields& f = v.Fields<Fields>();
    const Snake g = snake(p);
    v.CopyRect(cell(f.ExtentX, f.ExtentY, f.CellWidth, f.CellHeight));
    int& line = g.rows ? f.ExtentY : f.ExtentX;
    int& along = g.rows ? f.ExtentX : f.ExtentY;
    // Lines of the first line's parity run from cell 0 to cell 19, the others back.
    const bool grows = (line % 2 == 0) == g.forward;
    if (grows ? along != BlockGrid - 1 : along != 0) {
        along += grows ? 1 : -1;
        return false;
    }
    line += g.forward ? 1 : -1;
    return line < 0 || line >= BlockGrid;
}

} // namespace effects::blockLinePatterns
