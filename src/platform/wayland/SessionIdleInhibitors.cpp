/*
 * Tells what holds the session awake from two sources: the inhibitors kept here while this process
 * owns the screen saver name, and the GNOME and Plasma services, asked with blocking calls. Serve
 * has to succeed before other programs can reach Inhibit and UnInhibit under that name. An
 * accepted Inhibit adds an entry to held_, which UnInhibit removes by cookie and holderLeft by
 * owner. Inhibitor looks at held_ first and turns to the bus only when it is empty.
 */
#include "platform/wayland/SessionIdleInhibitors.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>

namespace gf {

namespace {

constexpr int kCallTimeoutMs = 1000; // a hung session must not hold up the watcher
constexpr uint kGnomeInhibitIdle = 8;
constexpr uint kKdeChangeScreenSettings = 4;
constexpr int kMaxHeld = 1000; // a program that inhibits without end cannot grow us without end

// An error reply, a timeout or an empty answer reads as false, so a service that does not answer
// counts as not inhibiting.
bool askTrue(const char* service, const char* path, const char* interface, const char* method, uint flags)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call << flags;
    const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, kCallTimeoutMs);
    return answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty() && answer.arguments().first().toBool();
}

bool registered(const char* service)
{
    // A method call to an absent name can make the bus start that service, so the name is looked
    // up before anything is asked of it.
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(service).value();
}

} // namespace

SessionIdleInhibitors::SessionIdleInhibitors(QObject* parent) : QObject(parent) {}

SessionIdleInhibitors::~SessionIdleInhibitors()
{
    if (serving_)
        QDBusConnection::sessionBus().unregisterService("org.freedesktop.ScreenSaver");
}

bool SessionIdleInhibitors::Serve()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (serving_ || !bus.isConnected() || !bus.interface())
        return serving_;
    // Both paths are in use: /org/freedesktop/ScreenSaver and, by older programs, /ScreenSaver.
    if (!bus.registerObject("/org/freedesktop/ScreenSaver", this, QDBusConnection::ExportAllSlots) ||
        !bus.registerObject("/ScreenSaver", this, QDBusConnection::ExportAllSlots))
        return false;
    // The name is requested after the objects are registered, so a program that calls as soon as
    // the name appears finds them. DontQueueService makes a name that is already held fail at once
    // instead of queueing for it.
    const auto reply = bus.interface()->registerService("org.freedesktop.ScreenSaver", QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    serving_ = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    if (!serving_) {
        bus.unregisterObject("/org/freedesktop/ScreenSaver");
        bus.unregisterObject("/ScreenSaver");
        return false;
    }
    // Exists only once the name is ours, which is why Inhibit and holderLeft check it for null.
    holders_ = new QDBusServiceWatcher(this);
    holders_->setConnection(bus);
    holders_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(holders_, &QDBusServiceWatcher::serviceUnregistered, this, &SessionIdleInhibitors::holderLeft);
    return true;
}

QString SessionIdleInhibitors::Inhibitor() const
{
    // The map is ordered by cookie and cookies count upwards, so the first entry is the oldest one
    // still held.
    if (!held_.empty())
        return held_.begin()->second.what;
    if (!QDBusConnection::sessionBus().isConnected())
        return QString();
    if (registered("org.gnome.SessionManager") &&
        askTrue("org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager", "IsInhibited",
                kGnomeInhibitIdle))
        return QStringLiteral("a program inhibiting the GNOME session");
    if (registered("org.kde.Solid.PowerManagement.PolicyAgent") &&
        askTrue("org.kde.Solid.PowerManagement.PolicyAgent", "/org/kde/Solid/PowerManagement/PolicyAgent",
                "org.kde.Solid.PowerManagement.PolicyAgent", "HasInhibition", kKdeChangeScreenSettings))
        return QStringLiteral("a program inhibiting the Plasma session");
    return QString();
}

uint SessionIdleInhibitors::Inhibit(const QString& application, const QString& reason)
{
    // message() is valid only during a D-Bus call. An inhibitor taken from within the process gets
    // an empty owner and is not watched.
    const QString owner = calledFromDBus() ? message().service() : QString();
    if (int(held_.size()) >= kMaxHeld) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::LimitsExceeded, QStringLiteral("too many inhibitors"));
        // Cookies start at 1, so 0 marks a refusal for a caller inside the process.
        return 0;
    }
    const uint cookie = nextCookie_++;
    // Both texts come from other programs and are cut: at most 100 + 2 + 200 + 1 = 303 characters
    // are kept.
    held_[cookie] = Held{owner, application.left(100) + " (" + reason.left(200) + ")"};
    if (holders_ && !owner.isEmpty())
        holders_->addWatchedService(owner);
    return cookie;
}

void SessionIdleInhibitors::UnInhibit(uint cookie)
{
    const auto it = held_.find(cookie);
    // Only the program that took an inhibitor gives it back.
    if (it != held_.end() && (!calledFromDBus() || it->second.owner == message().service()))
        held_.erase(it);
}

void SessionIdleInhibitors::holderLeft(const QString& owner)
{
    // One program may hold several cookies, so the whole map is walked; erase returns the next
    // valid iterator.
    for (auto it = held_.begin(); it != held_.end();)
        it = it->second.owner == owner ? held_.erase(it) : std::next(it);
    if (holders_)
        holders_->removeWatchedService(owner);
}

bool SessionIdleInhibitors::GetActive() { return showing_; }
uint SessionIdleInhibitors::GetActiveTime() { return 0; }
uint SessionIdleInhibitors::GetSessionIdleTime() { return 0; }
void SessionIdleInhibitors::SimulateUserActivity() {}

} // namespace gf
