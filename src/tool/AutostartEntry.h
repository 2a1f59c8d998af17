// install --autostart: an XDG autostart entry that starts the idle watcher at login
// ("PROGRAM --idle MINUTES"), so the saver plays where no screen-saver daemon runs one
// (Wayland sessions, a bare X11 session). The entry is the installing user's:
// $XDG_CONFIG_HOME/autostart/glintforge-NAME.desktop (default ~/.config/autostart), which
// every XDG desktop (GNOME, KDE Plasma, Xfce, MATE, and sway with an autostart runner) reads.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace gf::tool {

struct AutostartRequest {
    bool wanted = false;
    double minutes = 10;    // --idle MINUTES
};

// Takes --autostart and --idle MINUTES out of args.
AutostartRequest takeAutostart(QStringList& args);

struct AutostartEntry {
    QString path;     // where it goes
    QByteArray text;
};

// The entry for the saver NAME (checked by the caller) whose command is program followed by
// arguments (each quoted as the format asks). Throws gf::Error when there is no folder for it
// ($HOME and $XDG_CONFIG_HOME unset). The caller writes it.
AutostartEntry autostartEntry(const QString& name, const QString& label, const QString& program,
                              const QStringList& arguments, double minutes);

// Removes the entry when install wrote it (it carries marker); answers whether it did.
bool removeAutostartEntry(const QString& name, const QByteArray& marker);

// An argument of a desktop entry's Exec line, quoted where it must be.
QString execArgument(const QString& argument);

} // namespace gf::tool
