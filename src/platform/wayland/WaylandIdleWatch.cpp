/*
 * Keeps a private Wayland connection whose socket is watched by Qt's event loop, and turns the
 * compositor's idle and resume events into the Idle and Active callbacks. Connect binds the seat
 * and the idle protocols, Arm asks for one notification with a timeout, and dispatch reads the
 * events that reach tell through the listeners. Arm replaces the previous watch, so at most one is
 * live. The listeners get the Connection as their data, which leads back to the watch through its
 * owner pointer.
 */
#include "platform/wayland/WaylandIdleWatch.h"

#include <algorithm>
#include <cstring>
#include <wayland-client.h>

#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"

namespace gf {

struct WaylandIdleWatch::Connection {
    WaylandIdleWatch* owner = nullptr;
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    ext_idle_notifier_v1* notifier = nullptr;
    org_kde_kwin_idle* kdeIdle = nullptr;
    ext_idle_notification_v1* notification = nullptr;
    org_kde_kwin_idle_timeout* kdeTimeout = nullptr;

    // Destroying the proxy is enough to silence it: libwayland discards events still queued for a
    // destroyed object, so an old timeout cannot report after Arm or Disarm. The pointers are
    // cleared because the destructor and the next Arm come through here again.
    void dropWatch()
    {
        if (notification)
            ext_idle_notification_v1_destroy(notification);
        if (kdeTimeout)
            org_kde_kwin_idle_timeout_release(kdeTimeout);
        notification = nullptr;
        kdeTimeout = nullptr;
    }
    // The display goes last, since the other proxies live on its connection and their destroy
    // requests need it. Null checks let a half-built Connection from a failed Connect be torn down
    // the same way.
    ~Connection()
    {
        dropWatch();
        if (notifier)
            ext_idle_notifier_v1_destroy(notifier);
        if (kdeIdle)
            org_kde_kwin_idle_destroy(kdeIdle);
        if (seat)
            wl_seat_destroy(seat);
        if (registry)
            wl_registry_destroy(registry);
        if (display)
            wl_display_disconnect(display);
    }
};

namespace {

using Connection = WaylandIdleWatch::Connection;

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto* c = static_cast<Connection*>(data);
    // The first seat announced is the one watched; later seats fall through the chain and are
    // ignored. Both idle protocols may be bound together, and Arm then prefers the notifier.
    if (!c->seat && std::strcmp(interface, wl_seat_interface.name) == 0)
        c->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (!c->notifier && std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0)
        c->notifier = static_cast<ext_idle_notifier_v1*>(wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
    else if (!c->kdeIdle && std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0)
        c->kdeIdle = static_cast<org_kde_kwin_idle*>(wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
}
void onGlobalRemoved(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistry = {onGlobal, onGlobalRemoved};

// Both protocols end here, so a user of IdleSource sees no difference between them. An unset
// callback is skipped.
void tell(void* data, bool idle)
{
    const IdleSource* source = static_cast<Connection*>(data)->owner;
    const auto& callback = idle ? source->Idle : source->Active;
    if (callback)
        callback();
}

void onIdled(void* data, ext_idle_notification_v1*) { tell(data, true); }
void onResumed(void* data, ext_idle_notification_v1*) { tell(data, false); }
const ext_idle_notification_v1_listener kNotification = {onIdled, onResumed};

void onKdeIdle(void* data, org_kde_kwin_idle_timeout*) { tell(data, true); }
void onKdeResumed(void* data, org_kde_kwin_idle_timeout*) { tell(data, false); }
const org_kde_kwin_idle_timeout_listener kKdeTimeout = {onKdeIdle, onKdeResumed};

} // namespace

WaylandIdleWatch::WaylandIdleWatch() : connection_(std::make_unique<Connection>()) { connection_->owner = this; }

WaylandIdleWatch::~WaylandIdleWatch()
{
    // The socket notifier has to go while its descriptor is still open; disconnecting the display
    // closes it.
    notifier_.reset();
    connection_.reset();
}

std::unique_ptr<WaylandIdleWatch> WaylandIdleWatch::Connect()
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return nullptr;
    std::unique_ptr<WaylandIdleWatch> watch(new WaylandIdleWatch);
    Connection& c = *watch->connection_;
    c.display = wl_display_connect(nullptr);
    if (!c.display)
        return nullptr;
    c.registry = wl_display_get_registry(c.display);
    wl_registry_add_listener(c.registry, &kRegistry, &c);
    // The compositor announces its globals before it answers the round trip, so what is still null
    // afterwards was not offered. A seat is required because both protocols measure idleness per
    // seat.
    if (wl_display_roundtrip(c.display) < 0 || !c.seat || (!c.notifier && !c.kdeIdle))
        return nullptr;
    watch->notifier_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(c.display), QSocketNotifier::Read);
    // The raw pointer is enough: the notifier belongs to the watch and is destroyed with it, so
    // the lambda cannot outlive w.
    QObject::connect(watch->notifier_.get(), &QSocketNotifier::activated, [w = watch.get()] { w->dispatch(); });
    return watch;
}

QString WaylandIdleWatch::Name() const
{
    return connection_->notifier ? QStringLiteral("ext-idle-notify-v1") : QStringLiteral("org_kde_kwin_idle");
}

void WaylandIdleWatch::Arm(int timeoutMs)
{
    Connection& c = *connection_;
    c.dropWatch();
    // Keeps the conversion to unsigned in range: 0 and -5 both become 1 ms, where a plain cast
    // would turn -5 into about 49 days.
    const uint32_t timeout = static_cast<uint32_t>(std::max(timeoutMs, 1));
    if (c.notifier) {
        c.notification = ext_idle_notifier_v1_get_idle_notification(c.notifier, timeout, c.seat);
        ext_idle_notification_v1_add_listener(c.notification, &kNotification, &c);
    } else {
        c.kdeTimeout = org_kde_kwin_idle_get_idle_timeout(c.kdeIdle, c.seat, timeout);
        org_kde_kwin_idle_timeout_add_listener(c.kdeTimeout, &kKdeTimeout, &c);
    }
    // Requests are only buffered until a flush. Without it the compositor might not learn of the
    // new watch until some event woke dispatch.
    wl_display_flush(c.display);
}

void WaylandIdleWatch::Disarm()
{
    connection_->dropWatch();
    wl_display_flush(connection_->display);
}

void WaylandIdleWatch::dispatch()
{
    // Runs when the compositor has written: read and handle what came. A failure means the
    // compositor is gone (the session ended).
    if (wl_display_dispatch(connection_->display) < 0 || wl_display_flush(connection_->display) < 0) {
        // A closed socket stays readable, so an enabled notifier would fire again and again and
        // repeat Lost.
        notifier_->setEnabled(false);
        if (Lost)
            Lost(QStringLiteral("the Wayland compositor closed"));
    }
}

} // namespace gf
