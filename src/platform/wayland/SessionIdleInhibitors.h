// Whether another program keeps the session awake (a video player, a presentation), as far as
// the session tells:
//  - GNOME: org.gnome.SessionManager.IsInhibited with the idle flag;
//  - KDE Plasma: org.kde.Solid.PowerManagement.PolicyAgent.HasInhibition (screen settings),
//    where its org.freedesktop.ScreenSaver inhibitors end up;
//  - elsewhere (sway and other bare compositors) nobody holds org.freedesktop.ScreenSaver, so
//    Serve() takes the name and keeps the inhibitors itself: Inhibit answers a cookie,
//    UnInhibit takes it back (only from the program that holds it), and a program that leaves
//    the bus loses its inhibitors.
// The idle-inhibit protocol needs nothing here: the compositor withholds idleness itself.
#pragma once

#include <QDBusContext>
#include <QObject>
#include <QString>
#include <map>

class QDBusServiceWatcher;

namespace gf {

class SessionIdleInhibitors : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    explicit SessionIdleInhibitors(QObject* parent = nullptr);
    ~SessionIdleInhibitors() override;

    // Takes org.freedesktop.ScreenSaver on the session bus when nobody holds it; answers
    // whether it did.
    bool Serve();
    // Who keeps the session awake now ("mpv (Playing video)", "GNOME session"); empty: nobody.
    QString Inhibitor() const;
    // Whether a show plays (GetActive answers it).
    void SetShowing(bool showing) { showing_ = showing; }

    // org.freedesktop.ScreenSaver, as served.
public slots:
    uint Inhibit(const QString& application, const QString& reason);
    void UnInhibit(uint cookie);
    bool GetActive();
    uint GetActiveTime();
    uint GetSessionIdleTime();
    void SimulateUserActivity();

private:
    struct Held {
        QString owner;     // the holder's unique bus name
        QString what;      // "application (reason)"
    };
    void holderLeft(const QString& owner);

    bool serving_ = false;
    bool showing_ = false;
    uint nextCookie_ = 1;
    std::map<uint, Held> held_;
    QDBusServiceWatcher* holders_ = nullptr;
};

} // namespace gf
