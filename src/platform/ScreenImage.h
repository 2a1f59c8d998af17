// The show's own screen-sized bitmaps.
#pragma once

#include <QImage>
#include <QSize>

namespace gf {

// A new Format_RGB32 bitmap of size, black, whose memory the kernel may back with huge pages:
// filling a fresh screen-sized bitmap otherwise takes two thousand page faults, which on a
// virtual machine is a good part of the start-up. Null when it cannot be had.
QImage NewScreenImage(const QSize& size);

} // namespace gf
