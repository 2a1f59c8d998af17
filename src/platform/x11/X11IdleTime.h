// The viewer's idle time on an X11 session, from the X server's screen-saver extension
// (MIT-SCREEN-SAVER: the milliseconds since the last input), on a connection of its own
// through xcb, which reports a closed server as an error instead of ending the process.
#pragma once

#include "platform/IdleSource.h"

#include <memory>

typedef struct xcb_connection_t xcb_connection_t;

namespace gf {

class X11IdleTime : public PolledIdleSource {
public:
    // Nothing when $DISPLAY cannot be reached or lacks the extension.
    static std::unique_ptr<X11IdleTime> Connect();
    ~X11IdleTime() override;

    QString Name() const override { return QStringLiteral("the X11 screen-saver extension"); }
    // A screen-saver daemon that starts savers itself (xscreensaver); empty when none runs.
    QString SaverDaemon() const;

protected:
    std::optional<qint64> IdleMs() override;

private:
    explicit X11IdleTime(xcb_connection_t* connection) : connection_(connection) {}
    xcb_connection_t* connection_;
};

} // namespace gf
