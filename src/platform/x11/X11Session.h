// A private Xlib connection for the few X11 verbs the show needs beside Qt: reading a foreign
// window's size and existence (the preview host) and suspending the X server's own screen
// saver. Qt's own connection is only ever synced; nothing here draws.
#pragma once

typedef struct _XDisplay Display;

namespace gf {

// The process's private connection to $DISPLAY, opened on first use; nullptr when there is
// no X server. Closed when the process ends.
Display* SharedX11Display();

// Waits until the X server has carried out everything the application (Qt's own connection)
// asked of it so far, such as putting a freshly painted window on the screen. Does nothing on
// other platforms.
void SyncWithWindowSystem();

// Catches the X errors (BadWindow and the like) of the requests made while it lives, so a
// request on a window that has just vanished answers "failed" instead of ending the process.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;
    // Flushes the connection and answers whether any error arrived so far.
    bool Failed();

private:
    Display* display_;
    int (*previous_)(Display*, void*) = nullptr;
};

} // namespace gf
