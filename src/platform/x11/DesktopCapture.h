// The screen as it was before the run window appeared, for backgrounds and show mode 1.
#pragma once

#include <QImage>
#include <QSize>

namespace gf {

// Grabs the whole primary screen (the X11 root) into a Format_RGB32 image of the given
// size; parts the platform does not give (no screen, a refused grab, offscreen) are black.
QImage CaptureDesktop(const QSize& size);

} // namespace gf
