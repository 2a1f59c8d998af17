/*
 * Holds one lazily opened Xlib connection and turns X errors into a count. A trap swaps the
 * process-wide error handler for as long as it lives. XSync marks its borders, because Xlib
 * buffers requests and their errors arrive later still.
 */
#include "platform/x11/X11Session.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <X11/Xlib.h>
#include <cstdlib>

namespace gf {

namespace {

struct Connection {
    Display* display = nullptr;
    Connection()
    {
        if (const char* name = std::getenv("DISPLAY"); name && *name)
            display = XOpenDisplay(nullptr);
    }
    ~Connection()
    {
        if (display)
            XCloseDisplay(display);
    }
};

// Errors are counted, never printed: every trapped request is one whose failure is expected.
int g_trappedErrors = 0;

int countError(Display*, XErrorEvent*)
{
    ++g_trappedErrors;
    return 0;
}

} // namespace

Display* SharedX11Display()
{
    // Built on the first call only, so a failed open is not retried.
    static Connection connection;
    return connection.display;
}

void SyncWithWindowSystem()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->display())
        XSync(x11->display(), False);
}

X11ErrorTrap::X11ErrorTrap(Display* display) : display_(display)
{
    if (!display_)
        return;
    // Errors of earlier requests must reach the previous handler before the count restarts.
    XSync(display_, False);
    g_trappedErrors = 0;
    previous_ = reinterpret_cast<int (*)(Display*, void*)>(XSetErrorHandler(countError));
}

X11ErrorTrap::~X11ErrorTrap()
{
    if (!display_)
        return;
    // Late errors must arrive while countError is still installed; Xlib's default handler would
    // end the process.
    XSync(display_, False);
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(previous_));
}

bool X11ErrorTrap::Failed()
{
    if (!display_)
        return true;
    XSync(display_, False);
    return g_trappedErrors != 0;
}

} // namespace gf
