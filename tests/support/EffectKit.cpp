/*
 * Runs an effect tick by tick and measures what each tick did to the show image. UniqueSource
 * gives each pixel a colour that encodes its position, so Reveal can tell which pixels stand in
 * place and Misplaced can work out where a stray one belongs. RunEffect starts the stage, takes
 * its reference copies, then fills one Tick per step from these measurements. UniqueOptions
 * prepares a stage with such a source.
 */
#include "support/EffectKit.h"

#include <algorithm>
#include <sstream>

namespace effectkit {

QImage UniqueSource(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // Counting from 1 keeps 0 free for black, and Misplaced relies on it when it subtracts 1. The
    // 24-bit mask keeps colours distinct up to 16777215 pixels.
    std::uint32_t value = 1;
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = 0xFF000000u | (value++ & 0xFFFFFFu);
    }
    return image;
}

// A map without pixels counts as both complete and empty, since all_of and none_of are true for an
// empty range.
bool RevealMap::complete() const
{
    return std::all_of(shown.begin(), shown.end(), [](std::uint8_t s) { return s != 0; });
}

bool RevealMap::empty() const
{
    return std::none_of(shown.begin(), shown.end(), [](std::uint8_t s) { return s != 0; });
}

std::string RevealMap::differsFrom(const QRegion& expected) const
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool want = expected.contains(QPoint(x, y));
            if (want != at(x, y)) {
                std::ostringstream s;
                s << "pixel (" << x << ", " << y << ") is " << (at(x, y) ? "shown" : "not shown")
                  << " but should " << (want ? "" : "not ") << "be";
                return s.str();
            }
        }
    return {};
}

// Compares by index, so both maps must have the same width and height.
bool RevealMap::within(const RevealMap& other) const
{
    for (size_t i = 0; i < shown.size(); ++i)
        if (shown[i] && !other.shown[i])
            return false;
    return true;
}

RevealMap Reveal(const QImage& canvas, const QImage& source, QPoint at)
{
    RevealMap map;
    map.width = source.width();
    map.height = source.height();
    map.shown.assign(static_cast<size_t>(map.width) * map.height, 0);
    for (int y = 0; y < map.height; ++y)
        for (int x = 0; x < map.width; ++x) {
            const QPoint p = at + QPoint(x, y);
            // Picture pixels that fall outside the canvas count as not shown; the bounds test must
            // come before the pixel is read.
            if (canvas.rect().contains(p) && canvas.pixel(p) == source.pixel(x, y))
                map.shown[static_cast<size_t>(y) * map.width + x] = 1;
        }
    return map;
}

int Misplaced(const QImage& canvas, const QImage& source, QPoint at)
{
    const qint64 count = qint64(source.width()) * source.height();
    int misplaced = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            // Reverses UniqueSource: in a source 3 wide, colour 6 gives index 5, which is column 2
            // of row 1. Black gives -1 and is skipped, as are colours past the last source pixel.
            // A source without pixels skips them all, so the division by its width is not reached.
            const qint64 index = qint64(canvas.pixel(x, y) & 0xFFFFFFu) - 1;
            if (index < 0 || index >= count)
                continue;
            const QPoint own = at + QPoint(int(index % source.width()), int(index / source.width()));
            if (own != QPoint(x, y))
                ++misplaced;
        }
    return misplaced;
}

// Reads both images at the same coordinates, so reference must be at least as large as canvas.
int DiffersOutside(const QImage& canvas, const QImage& reference, const QRect& rect)
{
    int n = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (!rect.contains(x, y) && canvas.pixel(x, y) != reference.pixel(x, y))
                ++n;
    return n;
}

QRect DiffBounds(const QImage& a, const QImage& b)
{
    // Starts as a null rectangle, which leaves a union unchanged. Differences at (2, 1) and (5, 3)
    // give a rectangle at (2, 1), 4 wide and 3 high.
    QRect bounds;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

std::vector<Tick> RunEffect(EffectStage& stage, int maxTicks, bool keepFrames)
{
    std::vector<Tick> ticks;
    stage.Start();
    const EffectState& v = stage.Frame->State();
    // A deep copy, so the maps still compare with the starting picture if the effect changes its
    // source while it runs.
    const QImage source = v.ShowSource ? v.ShowSource->copy() : QImage();
    const QPoint at(v.PicLeft, v.PicTop);
    const QRect pictureRect(at, source.size());
    // before stays fixed and serves the check outside the picture, so stray drawing is counted for
    // as long as it stays visible. previous moves on with each tick and isolates that tick's own
    // change.
    const QImage before = stage.Images.pbShow.copy();
    QImage previous = before;
    for (int k = 0; k < maxTicks; ++k) {
        Tick t;
        const EffectStepOutcome step = stage.Tick();
        const QImage& canvas = stage.Images.pbShow;
        t.finished = step.finished;
        t.changed = step.changed;
        t.actual = DiffBounds(previous, canvas);
        t.map = Reveal(canvas, source, at);
        t.misplaced = Misplaced(canvas, source, at);
        t.outside = DiffersOutside(canvas, before, pictureRect);
        if (keepFrames)
            t.canvas = canvas.copy();
        previous = canvas.copy();
        // Stored before the finish test, so the last entry is the finishing tick. If the limit
        // ends the run instead, the last entry has finished false.
        ticks.push_back(std::move(t));
        if (step.finished)
            break;
    }
    return ticks;
}

EffectStageOptions UniqueOptions(int number, QSize picture, int speed, QSize area, QPoint at)
{
    EffectStageOptions o;
    o.number = number;
    o.picture = UniqueSource(picture);
    o.canvasSize = area.isEmpty() ? picture : area;
    o.at = at;
    o.speed = speed;
    return o;
}

} // namespace effectkit
