// The run's private temporary folder, our stand-in for the system's shared temporary folder:
// one folder per process, made with mkdtemp (mode 0700) below $TMPDIR on first use and
// removed with everything in it when the process ends. Media payloads are written only in
// here, so another user can neither read them nor plant a link in their place. Its name
// carries the process id ("glintforge-PID-XXXXXX"), so a later run can tell a folder whose
// process died without cleaning up (SIGKILL, a crash) and remove it.
#pragma once

#include <QString>

namespace gf {

// The folder's path with a trailing '/'; empty when it cannot be made.
QString TempFolder();

// Removes the folder now (the exit handler does it otherwise); later calls do nothing.
void RemoveTempFolder();

// Removes this user's folders below $TMPDIR whose process is gone. Answers how many went.
int SweepStaleTempFolders();

} // namespace gf
