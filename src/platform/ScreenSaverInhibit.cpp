/*
 * Holds off the screen saver by two independent routes, the X server and a D-Bus service of the
 * session, and remembers for each whether it took. Inhibit skips a route already held, and Release
 * undoes the held ones and forgets them, so the destructor may follow an explicit Release.
 */
#include "platform/ScreenSaverInhibit.h"

#include "platform/X11Session.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace gf {

namespace {

const char* const kService = "org.freedesktop.ScreenSaver";
const char* const kPath = "/org/freedesktop/ScreenSaver";
const char* const kInterface = "org.freedesktop.ScreenSaver";
const int kCallTimeoutMs = 1000; // a hung session must not hold up the show

bool sessionServiceAvailable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(kService);
    return registered.isValid() && registered.value();
}

} // namespace

ScreenSaverInhibit::~ScreenSaverInhibit() { Release(); }

bool ScreenSaverInhibit::Inhibit(const QString& application, const QString& reason)
{
    // The X server counts suspends, so a second one would need a second release.
    if (!x11Suspended_) {
        if (Display* display = SharedX11Display()) {
            int eventBase = 0, errorBase = 0;
            if (XScreenSaverQueryExtension(display, &eventBase, &errorBase)) {
                X11ErrorTrap trap(display);
                XScreenSaverSuspend(display, True);
                x11Suspended_ = !trap.Failed();
            }
        }
    }
    if (cookie_ == 0 && sessionServiceAvailable()) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Inhibit");
        call << application << reason;
        const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, kCallTimeoutMs);
        // An error, a timeout or an empty answer leaves cookie_ at 0, so a later Inhibit asks
        // again.
        if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty())
            cookie_ = answer.arguments().first().toUInt();
    }
    return x11Suspended_ || cookie_ != 0;
}

void ScreenSaverInhibit::Release()
{
    if (x11Suspended_) {
        if (Display* display = SharedX11Display()) {
            X11ErrorTrap trap(display);
            XScreenSaverSuspend(display, False);
        }
        x11Suspended_ = false;
    }
    if (cookie_ != 0) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "UnInhibit");
        call << cookie_;
        // The answer is not examined; the cookie is dropped either way, and the timeout bounds the
        // wait.
        QDBusConnection::sessionBus().call(call, QDBus::Block, kCallTimeoutMs);
        cookie_ = 0;
    }
}

} // namespace gf
