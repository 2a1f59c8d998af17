// Keeps the desktop's own screen saver from starting while a show runs full screen: the X
// server's saver is suspended for our connection (XScreenSaverSuspend), and a session that
// offers org.freedesktop.ScreenSaver is asked to inhibit. Either may be missing; then that
// half does nothing. Both are undone by Release() or the destructor.
#pragma once

#include <QString>

namespace gf {

class ScreenSaverInhibit {
public:
    ScreenSaverInhibit() = default;
    ~ScreenSaverInhibit();
    ScreenSaverInhibit(const ScreenSaverInhibit&) = delete;
    ScreenSaverInhibit& operator=(const ScreenSaverInhibit&) = delete;

    // Asks both mechanisms; answers whether at least one took the request.
    bool Inhibit(const QString& application, const QString& reason);
    void Release();

    bool X11Suspended() const { return x11Suspended_; }
    bool SessionInhibited() const { return cookie_ != 0; }

private:
    bool x11Suspended_ = false;
    unsigned int cookie_ = 0; // answer of org.freedesktop.ScreenSaver.Inhibit; 0: none
};

} // namespace gf
