// A private X server (Xvfb) for tests that drive the real program, and the few helpers such
// tests share. Xvfb picks a free display number itself, so servers of tests running at the
// same time never collide.
#pragma once

#include <QProcess>
#include <QSize>
#include <QString>
#include <functional>

typedef struct _XDisplay Display;

namespace testsupport {

// Polls condition every 50 ms (processing Qt events) until it holds or timeoutMs passed.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs);

class XvfbServer {
public:
    explicit XvfbServer(QSize screen = QSize(640, 480));
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    static bool Installed();
    bool Ok() const { return display_ != nullptr; }
    Display* X() const { return display_; }
    QString Name() const { return name_; }   // ":N"

private:
    QProcess process_;
    Display* display_ = nullptr;
    QString name_;
};

// A private D-Bus session bus (dbus-daemon --session); Address() is empty when none started.
class SessionBus {
public:
    SessionBus();
    ~SessionBus();
    QString Address() const { return address_; }

private:
    QProcess process_;
    QString address_;
};

} // namespace testsupport
