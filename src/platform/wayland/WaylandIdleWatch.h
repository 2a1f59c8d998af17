// The viewer's idleness from a Wayland compositor, on a connection of our own:
// ext-idle-notify-v1 where the compositor offers it, else KDE's org_kde_kwin_idle (KWin,
// wlroots compositors such as sway). Both respect the idle-inhibit protocol: while a window
// with an inhibitor is visible (a video player's, a presentation's), no idleness is told.
// Idle and Active come from the compositor's events; a closed compositor is Lost.
#pragma once

#include "platform/IdleSource.h"

#include <QSocketNotifier>
#include <memory>

namespace gf {

class WaylandIdleWatch : public IdleSource {
public:
    // Nothing when no compositor answers at $WAYLAND_DISPLAY or it offers neither protocol.
    static std::unique_ptr<WaylandIdleWatch> Connect();
    ~WaylandIdleWatch() override;

    void Arm(int timeoutMs) override;
    void Disarm() override;
    QString Name() const override;

    struct Connection; // the Wayland objects

private:
    WaylandIdleWatch();
    void dispatch();

    std::unique_ptr<Connection> connection_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace gf
