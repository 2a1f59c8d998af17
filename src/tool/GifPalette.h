// A frame's own palette for the GIF writer: the frame's colours as they are when there are at
// most 256 of them, else 256 found by median cut over the exact colours, weighted by how often
// each occurs, so a gradient keeps a colour for nearly every step and a dark grey stays grey.
#pragma once

#include <QImage>
#include <cstdint>
#include <vector>

namespace gf::tool {

struct IndexedFrame {
    std::vector<QRgb> palette;         // at most 256 colours
    std::vector<std::uint8_t> indices; // one per pixel, row by row
};

// image: Format_RGB32 or Format_ARGB32; alpha is ignored.
IndexedFrame quantizeFrame(const QImage& image, int maxColours = 256);

} // namespace gf::tool
