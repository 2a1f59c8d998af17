// How the session tells that the viewer is away. One source per mechanism (a Wayland idle
// protocol, GNOME's idle monitor, the X11 screen-saver extension); the idle watcher takes the
// first that answers. All on the GUI thread, through callbacks.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <optional>

namespace gf {

class IdleSource {
public:
    virtual ~IdleSource() = default;

    // Watches from now: Idle runs once the viewer has given no input for timeoutMs, counted
    // from the later of the last input and this call; Active runs at the first input after
    // that. Arming again starts over.
    virtual void Arm(int timeoutMs) = 0;
    virtual void Disarm() = 0;
    // The mechanism, for the trace ("ext-idle-notify-v1", ...).
    virtual QString Name() const = 0;

    std::function<void()> Idle, Active;
    // The session went away (the compositor or the X server closed: a logout).
    std::function<void(const QString& why)> Lost;
};

// A source that can only be asked how long the viewer has been idle: it asks every PollMs.
class PolledIdleSource : public IdleSource {
public:
    static constexpr int PollMs = 500;

    PolledIdleSource()
    {
        timer_.setInterval(PollMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    }
    void Arm(int timeoutMs) override
    {
        timeout_ = timeoutMs;
        armed_.start();
        idle_ = false;
        last_ = 0;
        timer_.start();
    }
    void Disarm() override { timer_.stop(); }

protected:
    // Milliseconds since the viewer's last input; nothing once the session cannot answer.
    virtual std::optional<qint64> IdleMs() = 0;

private:
    void poll()
    {
        const std::optional<qint64> idle = IdleMs();
        if (!idle) {
            timer_.stop();
            if (Lost)
                Lost(Name() + " no longer answers");
            return;
        }
        const bool input = *idle < last_;
        last_ = *idle;
        if (!idle_ && std::min(*idle, armed_.elapsed()) >= timeout_) {
            idle_ = true;
            if (Idle)
                Idle();
        } else if (idle_ && input) {
            idle_ = false;
            if (Active)
                Active();
        }
    }

    QTimer timer_;
    QElapsedTimer armed_;
    int timeout_ = 0;
    bool idle_ = false;
    qint64 last_ = 0;
};

} // namespace gf
