// The viewer's idle time from GNOME's compositor over the session bus
// (org.gnome.Mutter.IdleMonitor, GetIdletime on /org/gnome/Mutter/IdleMonitor/Core): GNOME
// offers neither Wayland idle protocol to clients, and on X11 it answers the same.
#pragma once

#include "platform/IdleSource.h"

#include <memory>

namespace gf {

class MutterIdleMonitor : public PolledIdleSource {
public:
    // Nothing when the session bus has no GNOME idle monitor.
    static std::unique_ptr<MutterIdleMonitor> Connect();
    QString Name() const override { return QStringLiteral("org.gnome.Mutter.IdleMonitor"); }

protected:
    std::optional<qint64> IdleMs() override;

private:
    MutterIdleMonitor() = default;
};

} // namespace gf
