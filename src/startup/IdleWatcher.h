// "--idle MINUTES": the screen saver where no saver daemon runs one. The watcher stays in the
// session (an XDG autostart entry starts it at login), asks the session how long the viewer
// has been idle (IdleSource: a Wayland idle protocol, GNOME's idle monitor or the X11
// screen-saver extension, the first that answers) and, after MINUTES without input, runs
// the show full screen as a program of its own (this program with /S), so the show's closing
// rules and password end it as they always do. When the show has ended, it watches again.
// It stands aside while another program keeps the session awake (SessionIdleInhibitors)
// and, on X11, while a screen-saver daemon runs. A signal (SIGTERM at logout) or the session
// closing ends the show and the watcher.
#pragma once

#include <QString>
#include <QStringList>

namespace gf {

struct IdleWatchStart {
    double Minutes = 10;
    QString Program;          // the program that plays the show (this one)
    QStringList ShowArguments; // what it plays (--show FILE ...); /S is added
    bool Trace = false;
};

// Needs a QCoreApplication; runs until a termination request or the session's end. Answers
// the exit status (1 when the session tells no idleness at all).
int RunIdleWatch(const IdleWatchStart& start);

} // namespace gf
