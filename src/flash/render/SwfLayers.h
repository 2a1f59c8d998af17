// What is drawn to an object that has a layer of its own (SwfRenderer draws the object into an
// image first): its filters, its colour transform, and compositing with its blend mode. All
// images are Format_ARGB32_Premultiplied.
#pragma once

#include "flash/format/SwfMovie.h"

#include <QImage>
#include <optional>
#include <vector>

namespace gf::swf {

// Device pixels past the object that its filters can reach, at `scale` device pixels per
// stage pixel; bounded by MaxFilterReach.
inline constexpr int MaxFilterReach = 256;
int filterReach(const std::vector<Filter>& filters, double scale);

// Filters the layer in place, in list order.
void applyFilters(QImage& layer, const std::vector<Filter>& filters, double scale);

// c' = c * mult + add on every pixel's unpremultiplied colour.
void applyColour(QImage& layer, const ColorTransform& colour);

// Composites layer (its top-left at `at`) onto backdrop with the blend mode. Alpha and Erase
// take alpha out of the backdrop; with `revealed` the backdrop is an opaque picture over that
// colour, and what they take out shows the colour instead.
void blendInto(QImage& backdrop, const QImage& layer, QPoint at, BlendMode mode, std::optional<QRgb> revealed = {});

} // namespace gf::swf
