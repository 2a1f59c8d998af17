// A gradient's colour ramp as the reference player builds it: 256 entries, the stops taken in
// record order, mixed in sRGB or linear RGB.
#pragma once

#include "flash/format/SwfMovie.h"

#include <QColor>
#include <vector>

namespace gf::swf {

inline constexpr int RampEntries = 256;

// The colour at t (0..1) between the stops, whose colours are given separately (already
// colour-transformed). The first stop whose ratio reaches t closes the span that holds t, so
// stops that share a ratio make a hard step and a ratio that goes backwards closes its span
// at once.
QColor rampColour(const std::vector<GradientStop>& stops, const std::vector<QColor>& colours, bool linear, double t);

// All RampEntries entries, premultiplied.
std::vector<QRgb> premultipliedRamp(const std::vector<GradientStop>& stops, bool linear);

} // namespace gf::swf
