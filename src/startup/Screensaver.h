// The process entry: options, the single-instance guard and the choice of mode.
#pragma once

#include <QString>
#include <QStringList>

namespace gf {

enum class RunMode { FullScreen, Preview, Settings, Invalid };

struct CommandLine {
    RunMode Mode = RunMode::FullScreen;
    unsigned long long HostWindow = 0; // preview: the host's X11 window id
    QString ShowFile;                  // --show FILE; empty: the program's own file
    bool Trace = false;                // --trace
    bool Help = false;
    bool Version = false;
    QString Error;                     // set with Mode == Invalid
};

// Options starting with "--" are taken out first; the mode comes from the first two
// characters of the first remaining argument, upper-cased.
CommandLine ParseCommandLine(const QStringList& args);

// The whole program: answers the process exit status.
int ScreensaverMain(int argc, char** argv);

} // namespace gf
