/*
 * Finds the compositor's idle inhibit manager with one registry round trip and creates an
 * inhibitor on a window's surface through it. Inhibit builds everything in a local Connection and
 * moves it to connection_ only on success, so a failed attempt leaves Active false and can be
 * repeated. Release destroys the objects but leaves the display open, because it is Qt's.
 */
#include "platform/wayland/WaylandIdleInhibit.h"

#include <QGuiApplication>
#include <QWindow>
#include <cstring>
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include "idle-inhibit-unstable-v1-client-protocol.h"

namespace gf {

struct WaylandIdleInhibit::Connection {
    wl_display* display = nullptr;
    wl_event_queue* queue = nullptr;
    zwp_idle_inhibit_manager_v1* manager = nullptr;
    zwp_idle_inhibitor_v1* inhibitor = nullptr;

    // libwayland wants proxies destroyed before the queue they are attached to, so the queue goes
    // last. The flush sends the destroy requests now instead of whenever Qt next writes to the
    // connection.
    ~Connection()
    {
        if (inhibitor)
            zwp_idle_inhibitor_v1_destroy(inhibitor);
        if (manager)
            zwp_idle_inhibit_manager_v1_destroy(manager);
        if (display)
            wl_display_flush(display);
        if (queue)
            wl_event_queue_destroy(queue);
    }
};

namespace {

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto* c = static_cast<WaylandIdleInhibit::Connection*>(data);
    // Binds the first manager only; a second one would overwrite the pointer and leak the proxy.
    if (!c->manager && std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0)
        c->manager = static_cast<zwp_idle_inhibit_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
}

void onGlobalRemoved(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistry = {onGlobal, onGlobalRemoved};

} // namespace

WaylandIdleInhibit::WaylandIdleInhibit() = default;
WaylandIdleInhibit::~WaylandIdleInhibit() { Release(); }

bool WaylandIdleInhibit::Inhibit(QWindow* window)
{
    if (Active())
        return true;
    if (!window || !QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return false;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!native)
        return false;
    auto* display = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
    auto* surface = static_cast<wl_surface*>(native->nativeResourceForWindow("surface", window));
    if (!display || !surface)
        return false;

    auto c = std::make_unique<Connection>();
    c->display = display;
    c->queue = wl_display_create_queue(display);
    if (!c->queue)
        return false;
    // The registry lives on our queue: its events are read only by the round trip below.
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    if (!wrapper)
        return false;
    // New proxies inherit the queue of the object that creates them. Setting it on a wrapper
    // leaves Qt's display proxy on its own queue, and the registry is on ours from its first
    // event.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), c->queue);
    wl_registry* registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    wl_registry_add_listener(registry, &kRegistry, c.get());
    // onGlobal runs inside this call and fills c->manager, which stays null when the protocol is
    // not announced. The manager remains usable after the registry is destroyed.
    wl_display_roundtrip_queue(display, c->queue);
    wl_registry_destroy(registry);
    if (!c->manager)
        return false;
    c->inhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(c->manager, surface);
    wl_display_flush(display);
    if (!c->inhibitor)
        return false;
    connection_ = std::move(c);
    return true;
}

void WaylandIdleInhibit::Release() { connection_.reset(); }

bool WaylandIdleInhibit::Active() const { return connection_ && connection_->inhibitor; }

} // namespace gf
