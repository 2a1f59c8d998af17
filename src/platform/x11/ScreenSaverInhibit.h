// Keeps the desktop awake while a show runs full screen, through every mechanism that is
// there, each optional:
//  - the X server's own saver: suspended for our connection (XScreenSaverSuspend), and reset
//    at start and every 30 s (XResetScreenSaver, XForceScreenSaver(ScreenSaverReset)), which
//    also turns off a saver that was already on;
//  - session services on D-Bus: org.freedesktop.ScreenSaver.Inhibit,
//    org.gnome.SessionManager.Inhibit (the idle flag) and org.mate.ScreenSaver.Inhibit, each
//    released again by its own cookie; only on the bus the session names
//    (DBUS_SESSION_BUS_ADDRESS, or a user bus at $XDG_RUNTIME_DIR/bus), never an autolaunched one;
//  - a running xscreensaver daemon (it owns no D-Bus name): told every 30 s that the user is
//    busy (`xscreensaver-command -deactivate`), as video players do.
// Release() or the destructor undoes what was taken.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <vector>

namespace gf {

// Call before the application object exists. Without DBUS_SESSION_BUS_ADDRESS, libdbus
// autolaunches a session bus (dbus-launch) for the first client that asks, Qt's accessibility
// bridge or our inhibitors, and that bus outlives the show. So the address is set here: the
// user bus at $XDG_RUNTIME_DIR/bus when there is one, else "disabled:" (no bus at all).
void NeverAutolaunchSessionBus();

class ScreenSaverInhibit : public QObject {
    Q_OBJECT
public:
    ScreenSaverInhibit();
    ~ScreenSaverInhibit() override;

    // Takes every mechanism that answers; answers whether at least one did.
    bool Inhibit(const QString& application, const QString& reason, unsigned long window = 0);
    void Release();

    bool X11Suspended() const { return x11Suspended_; }
    bool SessionInhibited() const { return !cookies_.empty(); }
    // Names of the D-Bus services that took the request.
    QStringList SessionServices() const;

    static constexpr int KeepAwakeIntervalMs = 30000;

private:
    struct Cookie {
        int service;          // index into the service table
        unsigned int value;
    };
    void keepAwake();

    bool x11Suspended_ = false;
    std::vector<Cookie> cookies_;
    QTimer keepAwakeTimer_;
};

} // namespace gf
