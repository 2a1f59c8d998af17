/*
 * Keeps the screen from blanking by several means at once: suspending the X11 screen saver, taking
 * inhibitions from the session services that are present, and resetting the saver on a timer.
 * Inhibit records what it obtained in x11Suspended_ and cookies_, and Release undoes just that.
 * NeverAutolaunchSessionBus has to run before the session bus is first used, because Qt reads the
 * address when it connects.
 */
#include "platform/x11/ScreenSaverInhibit.h"

#include "platform/x11/X11Session.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFile>
#include <QProcess>
#include <optional>
#include <sys/stat.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace gf {

namespace {

const int kCallTimeoutMs = 1000; // a hung session must not hold up the show

// How one session service takes and releases an inhibition.
struct SessionService {
    const char* service;
    const char* path;
    const char* interface;
    const char* release;      // the method that takes the cookie back
    bool gnomeArguments;      // (app_id, toplevel_xid, reason, flags) instead of (app, reason)
};

// Cookies store an index into this table, so Release finds the matching row. The release names
// differ in case between rows, and D-Bus method names are case-sensitive.
const SessionService kServices[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "UnInhibit", false},
    {"org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager", "Uninhibit", true},
    {"org.mate.ScreenSaver", "/org/mate/ScreenSaver", "org.mate.ScreenSaver", "UnInhibit", false},
};

constexpr unsigned int GnomeInhibitIdle = 8;

// The session bus, only where the session names one: Qt's sessionBus() without
// DBUS_SESSION_BUS_ADDRESS autolaunches a bus (dbus-launch), a daemon that outlives the show
// (NeverAutolaunchSessionBus names one or none first; this holds without it too).
std::optional<QDBusConnection> sessionBus()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return std::nullopt;
    return QDBusConnection::sessionBus();
}

bool serviceAvailable(QDBusConnection& bus, const char* service)
{
    // A bus address that leads nowhere still yields a QDBusConnection object, just an unconnected
    // one, so this check is what stops the calls in that case.
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(service);
    return registered.isValid() && registered.value();
}

bool rootHasProperty(Display* display, const char* name)
{
    // True asks only for an existing atom. If no client ever interned the name, the property
    // cannot be there, and no new atom is left on the server.
    const Atom atom = XInternAtom(display, name, True);
    if (atom == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), atom, 0, 1, False,
                                          AnyPropertyType, &type, &format, &items, &after, &data);
    if (data)
        XFree(data);
    // Reading a missing property also returns Success; only its type, None, tells it apart. The
    // value itself does not matter, so one unit is requested.
    return status == Success && type != None;
}

// An xscreensaver daemon keeps its status on the root window (older ones their version).
bool xscreensaverRunning(Display* display)
{
    return rootHasProperty(display, "_SCREENSAVER_STATUS") || rootHasProperty(display, "_SCREENSAVER_VERSION");
}

} // namespace

// With XDG_RUNTIME_DIR set to /run/user/1000 and a socket there, the address becomes
// unix:path=/run/user/1000/bus. Otherwise a non-empty address that cannot be connected to is set,
// since an empty one is what triggers the autolaunch. An address already set is left alone.
void NeverAutolaunchSessionBus()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat info{};
    const QByteArray socket = runtime + "/bus";
    if (!runtime.isEmpty() && ::stat(socket.constData(), &info) == 0 && S_ISSOCK(info.st_mode))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket);
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

ScreenSaverInhibit::ScreenSaverInhibit()
{
    keepAwakeTimer_.setInterval(KeepAwakeIntervalMs);
    connect(&keepAwakeTimer_, &QTimer::timeout, this, &ScreenSaverInhibit::keepAwake);
}

ScreenSaverInhibit::~ScreenSaverInhibit() { Release(); }

bool ScreenSaverInhibit::Inhibit(const QString& application, const QString& reason, unsigned long window)
{
    Display* display = SharedX11Display();
    // The server counts suspensions per client and wants as many resumes, so a repeated Inhibit
    // must not suspend again: Release resumes only once.
    if (!x11Suspended_ && display) {
        int eventBase = 0, errorBase = 0;
        if (XScreenSaverQueryExtension(display, &eventBase, &errorBase)) {
            X11ErrorTrap trap(display);
            XScreenSaverSuspend(display, True);
            x11Suspended_ = !trap.Failed();
        }
    }
    std::optional<QDBusConnection> bus = sessionBus();
    for (int i = 0; bus && i < int(std::size(kServices)); ++i) {
        const SessionService& s = kServices[i];
        bool taken = false;
        // A service that already gave a cookie is skipped, so calling Inhibit again adds only
        // services that were missing or failed before.
        for (const Cookie& c : cookies_)
            taken = taken || c.service == i;
        if (taken || !serviceAvailable(*bus, s.service))
            continue;
        QDBusMessage call = QDBusMessage::createMethodCall(s.service, s.path, s.interface, "Inhibit");
        // The argument types form the D-Bus signature. GNOME expects unsigned 32-bit values for
        // the window and the flags, hence the cast from unsigned long.
        if (s.gnomeArguments)
            call << application << static_cast<unsigned int>(window) << reason << GnomeInhibitIdle;
        else
            call << application << reason;
        const QDBusMessage answer = bus->call(call, QDBus::Block, kCallTimeoutMs);
        if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty())
            cookies_.push_back({i, answer.arguments().first().toUInt()});
    }
    if (display) {
        keepAwake();
        keepAwakeTimer_.start();
    }
    // A display alone counts as success, because the timer keeps resetting the saver even when no
    // service answered.
    return x11Suspended_ || !cookies_.empty() || display != nullptr;
}

// Runs once from Inhibit and then on each timer tick, since a reset only restarts the server's
// idle countdown. A running xscreensaver is told separately through its own command.
void ScreenSaverInhibit::keepAwake()
{
    Display* display = SharedX11Display();
    if (!display)
        return;
    {
        X11ErrorTrap trap(display);
        XResetScreenSaver(display);
        XForceScreenSaver(display, ScreenSaverReset);
        trap.Failed();
    }
    if (xscreensaverRunning(display)) {
        auto* nudge = new QProcess(this);
        nudge->setStandardOutputFile(QProcess::nullDevice());
        nudge->setStandardErrorFile(QProcess::nullDevice());
        connect(nudge, &QProcess::finished, nudge, &QObject::deleteLater);
        // A process that fails to start never emits finished, so the error signal has to clean it
        // up too. Calling deleteLater twice is harmless.
        connect(nudge, &QProcess::errorOccurred, nudge, &QObject::deleteLater);
        nudge->start("xscreensaver-command", {"-deactivate"});
    }
}

QStringList ScreenSaverInhibit::SessionServices() const
{
    QStringList names;
    for (const Cookie& c : cookies_)
        names << kServices[c.service].service;
    return names;
}

// Can be called repeatedly, as the destructor does after an explicit Release: the flag and the
// cookies are cleared, so a second run finds nothing to undo. Replies are not examined, and with
// three services that all hang the calls take up to 3 × 1000 ms.
void ScreenSaverInhibit::Release()
{
    keepAwakeTimer_.stop();
    if (x11Suspended_) {
        if (Display* display = SharedX11Display()) {
            X11ErrorTrap trap(display);
            XScreenSaverSuspend(display, False);
        }
        x11Suspended_ = false;
    }
    // Cookies were only taken over a bus the session names.
    std::optional<QDBusConnection> bus = cookies_.empty() ? std::nullopt : sessionBus();
    for (const Cookie& c : cookies_) {
        const SessionService& s = kServices[c.service];
        QDBusMessage call = QDBusMessage::createMethodCall(s.service, s.path, s.interface, s.release);
        call << c.value;
        if (bus)
            bus->call(call, QDBus::Block, kCallTimeoutMs);
    }
    cookies_.clear();
}

} // namespace gf
