// What PlaceObject3 (and scripts) set on a display object beyond its matrix and colours: the
// filters drawn over it and the blend mode it is composited with.
#pragma once

#include <QColor>
#include <cstdint>
#include <vector>

namespace gf::swf {

struct GradientStop;

// The blend modes by their PlaceObject3 code; 0 reads as Normal.
enum class BlendMode : std::uint8_t {
    Normal = 1, Layer, Multiply, Screen, Lighten, Darken, Difference, Add, Subtract, Invert, Alpha,
    Erase, Overlay, HardLight
};

// One entry of a filter list. Distances and blur sizes are stage pixels; the renderer scales
// them with the stage.
struct Filter {
    enum class Kind : std::uint8_t {
        DropShadow, Blur, Glow, Bevel, GradientGlow, Convolution, ColorMatrix, GradientBevel
    };
    Kind kind = Kind::Blur;
    // Drop shadow and glow: the colour; bevel: the highlight then the shadow colour;
    // gradient glow and bevel: the gradient's colours at their ratios (0..255).
    std::vector<QColor> colours;
    std::vector<int> ratios;
    double blurX = 4, blurY = 4;
    double angle = 0;        // radians, clockwise from the x axis
    double distance = 0;
    double strength = 1;     // multiplies the effect's alpha
    bool inner = false;      // inside the object's outline instead of outside
    bool knockout = false;   // the object itself is cut out of the result
    bool hideObject = false; // only the effect is drawn (drop shadow)
    bool onTop = false;      // bevels: both inside and outside ("full")
    int passes = 1;          // blur passes: the quality
    // Convolution: a columns x rows kernel, divisor, bias, and what lies outside the object.
    int columns = 0, rows = 0;
    std::vector<float> kernel;
    float divisor = 1, bias = 0;
    QColor outside = Qt::transparent;
    bool clamp = true;       // outside pixels repeat the edge instead of taking `outside`
    bool preserveAlpha = true;
    // Colour matrix: 4 rows of 5 (red, green, blue, alpha, offset in 0..255 units).
    std::vector<float> matrix;

    bool operator==(const Filter&) const = default;
};

} // namespace gf::swf
