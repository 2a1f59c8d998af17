// Test kit for effects: a source whose every pixel has its own colour, and the "reveal map"
// read back from the show image after each tick (which picture pixels the screen shows in
// their own place, and whether any screen pixel shows a source pixel somewhere else).
#pragma once

#include "effects/EffectStage.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <cstdint>
#include <string>
#include <vector>

namespace effectkit {

// Pixel (x, y) is 0xFF000000 | (y * width + x + 1): never black, never repeated.
QImage UniqueSource(QSize size);

struct RevealMap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> shown;   // per picture pixel: the screen shows it in place

    bool at(int x, int y) const { return shown[static_cast<size_t>(y) * width + x] != 0; }
    bool complete() const;
    bool empty() const;
    // "" when the shown pixels are exactly the region (picture coordinates), else the first
    // pixel that differs.
    std::string differsFrom(const QRegion& expected) const;
    // Every shown pixel of this map is shown in other too.
    bool within(const RevealMap& other) const;
};

RevealMap Reveal(const QImage& canvas, const QImage& source, QPoint at);
// Screen pixels that show a pixel of the unique source away from its own place.
int Misplaced(const QImage& canvas, const QImage& source, QPoint at);
// Pixels outside rect (show-area coordinates) where canvas and reference differ.
int DiffersOutside(const QImage& canvas, const QImage& reference, const QRect& rect);
// The bounding rectangle of the pixels where a and b differ (empty when equal).
QRect DiffBounds(const QImage& a, const QImage& b);

struct Tick {
    bool finished = false;
    QRect changed;           // what the frame reported
    QRect actual;            // where the canvas really changed
    RevealMap map;           // after the tick
    int misplaced = 0;
    int outside = 0;         // pixels changed outside the picture rectangle
    QImage canvas;           // only when keepFrames
};

// Starts the stage and runs it until it finishes or maxTicks have run. The reveal map is
// taken against the stage's ShowSource as it was at start.
std::vector<Tick> RunEffect(EffectStage& stage, int maxTicks = 20000, bool keepFrames = false);

// A stage with the unique source at `at` on a black show area of `area` (the picture's size
// when empty).
EffectStageOptions UniqueOptions(int number, QSize picture, int speed, QSize area = {}, QPoint at = {});

} // namespace effectkit
