// Ending on request. Screen-saver daemons and sessions end a saver with a signal (SIGTERM
// mostly; SIGINT, SIGQUIT, SIGHUP, SIGUSR1 and SIGUSR2 are treated the same), and a preview
// ends when its host window goes away. Every such request ends the process the normal way,
// so the run window is destroyed and the private temporary folder removed: the show stops
// advancing, no further message opens, and every event loop returns, a message box's or a
// dialog's included.
//
// Order of use: InstallTerminationSignals() first thing in the process, before anything is
// written to disk; WatchTermination() once the application object exists. A signal that came
// in between is acted on as soon as the event loop runs.
#pragma once

#include <QString>

namespace gf {

// Catches the ending signals (SIGPIPE is ignored: a closed pipe is a failed write, not an end).
void InstallTerminationSignals();
// Hands caught signals to the application's event loop. Needs the application object.
void WatchTermination();
// Asks every event loop to end; later calls do nothing more.
void RequestTermination(const QString& why);
// True once an end was asked for, by a signal or by RequestTermination.
bool TerminationRequested();

} // namespace gf
