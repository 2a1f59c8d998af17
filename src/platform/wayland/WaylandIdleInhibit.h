// Keeps a Wayland compositor from counting the viewer idle (blanking, locking, starting a
// saver) while a window of ours is on an output: an inhibitor of zwp_idle_inhibit_manager_v1
// on the window's surface, made on Qt's own connection (a surface belongs to its client's
// connection) but on an event queue of its own, so Qt's dispatching never sees our objects.
// Does nothing on other platforms or where the compositor lacks the protocol; the session's
// D-Bus inhibitors are ScreenSaverInhibit's.
#pragma once

#include <memory>

class QWindow;

namespace gf {

class WaylandIdleInhibit {
public:
    WaylandIdleInhibit();
    ~WaylandIdleInhibit();
    WaylandIdleInhibit(const WaylandIdleInhibit&) = delete;
    WaylandIdleInhibit& operator=(const WaylandIdleInhibit&) = delete;

    // The window must be shown (its surface exists). Answers whether the compositor offers the
    // protocol and the inhibitor was made; a second call keeps the first inhibitor.
    bool Inhibit(QWindow* window);
    void Release();
    bool Active() const;

    struct Connection; // the objects made on Qt's connection

private:
    std::unique_ptr<Connection> connection_;
};

} // namespace gf
