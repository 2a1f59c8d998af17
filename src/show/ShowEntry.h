// Entry of the run modes: the show full screen, inside a preview host window or filling a
// screen-saver daemon's window.
#pragma once

#include <QString>
#include <functional>

namespace gf {

struct ShowStart {
    QString ShowFile;                  // the file that carries the show
    bool Preview = false;              // "/P": run inside HostWindow with the preview's rules
    bool DaemonWindow = false;         // fill HostWindow, a screen-saver daemon's, full screen
    unsigned long long HostWindow = 0; // X11 window id of the preview host or daemon window
    bool OwnWindow = false;            // "--window": full-screen rules in a window of its own
    bool FrameRate = false;            // "-fps": a frame-rate line in the corner
    bool AllOutputs = false;           // full screen on every output, not only the chosen one
    int HoldSeconds = 0;               // "--hold S": the show's hold time for this run; 0: its own
    std::function<QString()> ReadFolderAgain; // a live folder (RunOptions::ReadFolderAgain)
    bool Trace = false;                // one line on stderr per cycle event
};

// Needs a QApplication; runs the message loop until the show ends. Answers the exit status.
int RunShow(const ShowStart& start);

} // namespace gf
