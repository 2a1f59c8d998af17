// The classes of the stage (StageClasses.cpp): Color, flash.geom (Point, Rectangle, Matrix,
// ColorTransform, Transform), flash.filters, flash.display.BitmapData (exported bitmaps for
// beginBitmapFill), Key, Mouse, Stage, AsBroadcaster, Sound, System.capabilities,
// SharedObject and MovieClipLoader. MovieClip's methods (ClipClass.cpp) share the helpers here.
#pragma once

#include "flash/avm1/Vm.h"

#include <QTransform>

namespace gf::avm1 {

void installStage(Vm& vm);

// A Matrix-like object ({a, b, c, d, tx, ty}, or {matrixType: "box", x, y, w, h, r}) as a
// transform of pixels; identity for anything else.
QTransform readMatrix(Vm& vm, const Value& v);
// An array of copies of the filter objects in list (null when list is not an array).
Object* copyFilters(Vm& vm, Object* list);
// clip.transform: a new Transform of clip.
Object* makeTransform(Vm& vm, Object* clip);

// SharedObject size cap per object, in bytes of its stored form.
inline constexpr qsizetype MaxSharedObjectBytes = 100 * 1024;

} // namespace gf::avm1
