// The process entry: options, the single-instance guard and the choice of mode.
#pragma once

#include "startup/FolderShow.h"

#include <QString>
#include <QStringList>

namespace gf {

// DaemonWindow: a screen-saver daemon's window (HostWindow) that the show fills with the
// full-screen rules, while the daemon keeps input, unlocking and the end to itself.
// OwnWindow: the same rules in an ordinary window of the show's own ("--window").
// IdleWatch: "--idle MINUTES", watching for the viewer's idleness and playing the show full
// screen whenever it lasts MINUTES.
enum class RunMode { FullScreen, Preview, DaemonWindow, OwnWindow, Settings, IdleWatch, Invalid };

struct CommandLine {
    RunMode Mode = RunMode::FullScreen;
    unsigned long long HostWindow = 0; // preview or daemon window: the host's X11 window id
    QString ShowFile;                  // --show FILE; empty: the program's own file
    bool Trace = false;                // --trace
    bool DaemonRoot = false;           // --root: a screen-saver daemon's full-screen request
    bool FrameRate = false;            // --fps: a frame-rate line in the corner
    QString Display;                   // --display NAME: the X display instead of $DISPLAY
    int CodePage = 0;                  // --codepage NAME: the show's texts are read in it
    QString CodePageName;              // NAME as given
    bool AllOutputs = false;           // --all-outputs: full screen on every output
    double IdleMinutes = 0;            // --idle MINUTES (IdleWatch)
    int HoldSeconds = 0;               // --hold S: the pictures' hold for this run; 0: the show's
    FolderPlay Folder;                 // --folder DIR and its options; Folder.Folder empty: none
    bool FolderOptions = false;        // an option of --folder was given
    bool Help = false;
    bool Version = false;
    QString Error;                     // set with Mode == Invalid
};

// Options start with "--" or, as screen-saver hacks take them, "-" ("-root", "-window-id ID",
// "-fps", "-display NAME"); a value follows as the next argument or after '='. They are taken
// out first; the mode comes from the first two characters of the first remaining argument,
// upper-cased.
CommandLine ParseCommandLine(const QStringList& args);

// A screen-saver daemon's window or a window of the show's own: every process may play, so
// the single-instance guard does not apply.
bool PlaysInADaemonsWindow(const CommandLine& cl);

// A window id in decimal or 0x hexadecimal; *ok is false for anything else or 0.
unsigned long long ParseWindowId(const QString& text, bool* ok);

// Screen-saver daemons (xscreensaver and kin) run a saver with --root and name the window to
// draw in through $XSCREENSAVER_WINDOW: the show then fills that window, and the daemon ends
// it when the viewer comes back. Without a usable id, cl is left as it is.
void UseDaemonWindow(CommandLine& cl, const QString& daemonWindow);

// The whole program: answers the process exit status.
int ScreensaverMain(int argc, char** argv);

} // namespace gf
