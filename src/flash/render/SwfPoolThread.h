// Qt's raster engine hands the spans of every large fill to the global thread pool and waits
// for them, unless it already runs on one of the pool's threads. For the many medium fills of
// a movie frame the hand-offs cost several times the drawing, so a frame is drawn on a pool
// thread while the caller waits (or on the caller's thread when the pool has none free).
#pragma once

#include <functional>

namespace gf::swf {

// Runs draw on a thread of Qt's global pool and waits; exceptions reach the caller.
void drawOnPoolThread(const std::function<void()>& draw);

} // namespace gf::swf
