/*
 * Looks up a foreign X11 window by id, places a widget inside it and polls it for changes. The
 * size query is the base of the rest: existence is a query whose size is thrown away, and the
 * watch compares each new size with the last one it reported.
 */
#include "platform/x11/ForeignWindow.h"

#include "platform/x11/X11Session.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <X11/Xlib.h>

namespace gf {

bool ForeignWindowSize(unsigned long id, QSize& size)
{
    Display* display = SharedX11Display();
    if (!display || id == 0)
        return false;
    // A foreign window can vanish at any time, and Xlib's default handler ends the program on the
    // resulting error.
    X11ErrorTrap trap(display);
    XWindowAttributes attributes{};
    const Status ok = XGetWindowAttributes(display, static_cast<Window>(id), &attributes);
    if (!ok || trap.Failed())
        return false;
    size = QSize(attributes.width, attributes.height);
    return true;
}

bool ForeignWindowExists(unsigned long id)
{
    QSize ignored;
    return ForeignWindowSize(id, ignored);
}

bool EmbedIntoForeignWindow(QWidget* widget, unsigned long id)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !ForeignWindowExists(id))
        return false;
    QWindow* host = QWindow::fromWinId(static_cast<WId>(id));
    if (!host)
        return false;
    // The application keeps the host object; it outlives the widget's own window, which is
    // its child until the widget goes.
    static_cast<QObject*>(host)->setParent(QCoreApplication::instance());
    widget->setAttribute(Qt::WA_NativeWindow);
    widget->winId(); // creates the native window so it can be given a parent
    QWindow* own = widget->windowHandle();
    if (!own)
        return false;
    own->setParent(host);
    own->setPosition(0, 0);
    return true;
}

ForeignWindowWatch::ForeignWindowWatch(unsigned long id, int intervalMs, QObject* parent)
    : QObject(parent), id_(id)
{
    // Takes the starting size, so the first tick reports only a real change. A host already gone
    // is reported by the first timeout, not from the constructor, when nobody is connected yet.
    ForeignWindowSize(id_, size_);
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        QSize size;
        if (!ForeignWindowSize(id_, size)) {
            // Stopping first makes HostGone a single signal.
            timer_.stop();
            emit HostGone();
        } else if (size != size_ && !size.isEmpty()) {
            size_ = size;
            emit HostResized(size);
        }
    });
    timer_.start();
}

} // namespace gf
