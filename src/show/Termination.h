// Ending on request. Screen-saver daemons and sessions end a saver with a signal (SIGTERM
// mostly; SIGINT, SIGQUIT, SIGHUP, SIGUSR1 and SIGUSR2 are treated the same), and a preview
// ends when its host window goes away. Every such request ends the process the normal way,
// so the run window is destroyed and the private temporary folder removed: the show stops
// advancing, no further message opens, and every event loop returns, a message box's or a
// dialog's included.
//
// Order of use: InstallTerminationSignals() first thing in the process, before anything is
// written to disk; WatchTermination() once the application object exists; EndBySignalIfAsked()
// once the application object is gone. A signal that comes in between is acted on as soon as
// the event loop runs.
#pragma once

#include <QString>
#include <atomic>

namespace gf {

// Catches the ending signals; a closed pipe (SIGPIPE) ends the player like SIGHUP does.
void InstallTerminationSignals();
// Hands caught signals to the application's event loop. Needs the application object.
void WatchTermination();
// Asks every event loop to end; later calls do nothing more.
void RequestTermination(const QString& why);
// True once an end was asked for, by a signal or by RequestTermination.
bool TerminationRequested();
// Set from the moment an end is asked for (by the signal handler itself, so a script that holds
// up the event loop does not delay it) or the show closes: a flash movie's running script
// stops at once, on whichever thread it runs.
const std::atomic<bool>* ScriptStopFlag();
// The show closed by its own rules: scripts still running (a movie being read) stop too.
void StopScripts();
// Last thing in the process, after the clean-up: ends it by the caught signal when that was
// SIGTERM, SIGINT, SIGHUP or SIGPIPE (the temporary folder is removed first). Returns
// otherwise, also after SIGQUIT, SIGUSR1 and SIGUSR2, which end the player normally.
void EndBySignalIfAsked();

} // namespace gf
