// flash.display.BitmapData for scripts: the object that holds a script bitmap
// (flash/bitmap/BitmapData), and how the stage finds the bitmap behind a script value.
#pragma once

#include "flash/avm1/Object.h"
#include "flash/bitmap/BitmapData.h"

#include <memory>

namespace gf::avm1 {

// The bitmap of a BitmapData object; null for other values and for a disposed or invalid one.
swf::BitmapData* bitmapOf(const Value& v);
// The same, to keep: attached to a clip, a bitmap shows as long as the clip holds it.
std::shared_ptr<swf::BitmapData> sharedBitmapOf(const Value& v);

// A BitmapData object over a bitmap the host made (loadBitmap by export name); nullptr when
// the movie's bitmap budget refuses it.
Object* newBitmapObject(Vm& vm, std::unique_ptr<swf::BitmapData> bitmap);

// The bytes the movie's script bitmaps hold now.
qint64 bitmapBytesHeld(Vm& vm);

} // namespace gf::avm1
