/*
 * Reads the idle time with one blocking D-Bus call per poll, and uses a first trial call to decide
 * whether the source can be offered at all. Connect and the later polls share the same helper, and
 * nothing is kept between calls.
 */
#include "platform/wayland/MutterIdleMonitor.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace gf {

namespace {

constexpr int kCallTimeoutMs = 1000;

std::optional<qint64> askIdleTime()
{
    QDBusMessage call = QDBusMessage::createMethodCall("org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                                                       "org.gnome.Mutter.IdleMonitor", "GetIdletime");
    const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, kCallTimeoutMs);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 idle = answer.arguments().first().toLongLong(&ok);
    return ok ? std::optional<qint64>(idle) : std::nullopt;
}

} // namespace

std::unique_ptr<MutterIdleMonitor> MutterIdleMonitor::Connect()
{
    // The optional is tested, not the number in it, so a viewer active this very moment (0 ms)
    // still connects.
    if (!QDBusConnection::sessionBus().isConnected() || !askIdleTime())
        return nullptr;
    return std::unique_ptr<MutterIdleMonitor>(new MutterIdleMonitor);
}

std::optional<qint64> MutterIdleMonitor::IdleMs() { return askIdleTime(); }

} // namespace gf
