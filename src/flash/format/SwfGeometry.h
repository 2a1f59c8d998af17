// Shape geometry shared by the reader and the renderer: paths from a layer's edges, and a
// morph shape's layer at a ratio.
#pragma once

#include "flash/format/SwfMovie.h"

namespace gf::swf {

// The fill contours and stroke paths of one layer. Fills overlap by the even-odd rule unless
// the shape asks for the non-zero one (DefineShape4).
ShapePaths assembleLayer(const ShapeLayer& layer, Qt::FillRule fillRule = Qt::OddEvenFill);
// The morph shape at ratio 0..1 as one layer.
ShapeLayer morphLayer(const MorphShape& morph, double ratio);

} // namespace gf::swf
