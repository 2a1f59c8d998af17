// The run's private temporary folder, our stand-in for the system's shared temporary folder:
// one folder per process, made with mkdtemp (mode 0700) below $TMPDIR on first use and
// removed with everything in it when the process exits normally. Media payloads are written
// only in here, so another user can neither read them nor plant a link in their place.
#pragma once

#include <QString>

namespace gf {

// The folder's path with a trailing '/'; empty when it cannot be made.
QString TempFolder();

} // namespace gf
