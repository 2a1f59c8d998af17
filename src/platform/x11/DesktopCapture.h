// The screen as it was before the run window appeared, for backgrounds and show mode 1.
#pragma once

#include <QImage>
#include <QSize>

class QScreen;

namespace gf {

// Grabs the whole of screen (the primary one when null; on X11 its part of the root) into a
// Format_RGB32 image of the given size; parts the platform does not give (no screen, a
// refused grab, offscreen, Wayland) are black.
QImage CaptureDesktop(const QSize& size, QScreen* screen = nullptr);

} // namespace gf
