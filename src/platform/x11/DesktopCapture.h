// The screen as it was before the run window appeared, for backgrounds and show mode 1, and
// the show's own screen-sized bitmaps.
#pragma once

#include <QImage>
#include <QSize>

namespace gf {

// Grabs the whole primary screen (the X11 root) into a Format_RGB32 image of the given
// size; parts the platform does not give (no screen, a refused grab, offscreen) are black.
QImage CaptureDesktop(const QSize& size);

// A new Format_RGB32 bitmap of size, black, whose memory the kernel may back with huge pages:
// filling a fresh screen-sized bitmap otherwise takes two thousand page faults, which on a
// virtual machine is a good part of the start-up. Null when it cannot be had.
QImage NewScreenImage(const QSize& size);

} // namespace gf
