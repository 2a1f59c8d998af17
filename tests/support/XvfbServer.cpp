/*
 * Gives a test its own Xvfb or D-Bus session daemon for the lifetime of an object. The constructor
 * starts the program, and firstLine waits for the display number or address it prints. A start
 * that fails leaves display_ null or the address empty, so callers check Ok() or Address() first.
 * The destructors stop the process again.
 */
#include "support/XvfbServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>
#include <X11/Xlib.h>

namespace testsupport {

bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (condition())
            return true;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return condition();
}

namespace {

// Starts program, reads its first line of standard output (what the server prints once it
// is ready) and answers it, trimmed; empty when it never came.
QString firstLine(QProcess& process, const QString& program, const QStringList& arguments)
{
    process.start(program, arguments);
    if (!process.waitForStarted(3000))
        return {};
    QByteArray out;
    // Output is read before the state is checked, so a line printed just before the program exits
    // is not lost.
    WaitFor([&] {
        process.waitForReadyRead(50);
        out += process.readAllStandardOutput();
        return out.contains('\n') || process.state() == QProcess::NotRunning;
    }, 10000);
    return out.contains('\n') ? QString::fromLatin1(out.left(out.indexOf('\n')).trimmed()) : QString();
}

void stop(QProcess& process)
{
    // Asked to end first, and killed if it is still running after 3 s.
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(3000))
            process.kill();
        process.waitForFinished(1000);
    }
}

} // namespace

bool XvfbServer::Installed() { return !QStandardPaths::findExecutable("Xvfb").isEmpty(); }

XvfbServer::XvfbServer(QSize screen)
{
    if (!Installed())
        return;
    const QString number = firstLine(process_, "Xvfb", {"-displayfd", "1", "-screen", "0",
        QString("%1x%2x24").arg(screen.width()).arg(screen.height()), "-nolisten", "tcp"});
    if (number.isEmpty())
        return;
    name_ = ":" + number;
    display_ = XOpenDisplay(name_.toLatin1().constData());
}

XvfbServer::~XvfbServer()
{
    // The connection is closed while the server still runs; Xlib ends the program when it finds
    // the connection broken.
    if (display_)
        XCloseDisplay(display_);
    stop(process_);
}

SessionBus::SessionBus()
{
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
        return;
    address_ = firstLine(process_, "dbus-daemon", {"--session", "--nofork", "--print-address=1"});
}

SessionBus::~SessionBus() { stop(process_); }

} // namespace testsupport
