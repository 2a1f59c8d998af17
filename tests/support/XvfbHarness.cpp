/*
 * Starts the helper programs of the end-to-end tests as child processes and talks to them. Xvfb
 * and dbus-daemon print their display number or address on standard output, where firstLine picks
 * it up; the player reports through its standard error. The polling loops run through waitFor,
 * whose conditions do the reading themselves. The X calls take the Display that XvfbServer opened,
 * so that server must outlive their use. The player's trace text is kept across reads, so line
 * indexes stay valid until the next Start.
 */
#include "support/XvfbHarness.h"

#include "TestPaths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <dlfcn.h>
// Xlib last: its macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace xvfb {

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (condition())
            return true;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    // One last look, so a condition that came true during the final sleep still counts, and a
    // timeout of 0 still checks once.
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
    // Each round blocks up to 50 ms for output and reads before it looks at the process state, so
    // the line of a program that printed and exited at once is kept.
    waitFor([&] {
        process.waitForReadyRead(50);
        out += process.readAllStandardOutput();
        return out.contains('\n') || process.state() == QProcess::NotRunning;
    }, 10000);
    return out.contains('\n') ? QString::fromLatin1(out.left(out.indexOf('\n')).trimmed()) : QString();
}

void stop(QProcess& process)
{
    // terminate lets the server clean up after itself, such as Xvfb's lock file for its display;
    // kill follows after 3 s, and the last wait collects the killed process.
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(3000))
            process.kill();
        process.waitForFinished(1000);
    }
}

} // namespace

// --- the server and the bus ------------------------------------------------------------------

bool XvfbServer::Installed() { return !QStandardPaths::findExecutable("Xvfb").isEmpty(); }

XvfbServer& XvfbServer::Shared()
{
    static XvfbServer server;
    return server;
}

XvfbServer::XvfbServer(QSize screen)
{
    if (!Installed())
        return;
    const QString number = firstLine(process_, QStandardPaths::findExecutable("Xvfb"),
        {"-displayfd", "1", "-screen", "0", QString("%1x%2x24").arg(screen.width()).arg(screen.height()),
         "-nolisten", "tcp"});
    if (number.isEmpty())
        return;
    name_ = ":" + number;
    // Xlib's default handler ends the program on an X error. The one set below is shared by the
    // whole process and ignores errors, so calls on a vanished window just fail with 0 or null.
    display_ = XOpenDisplay(name_.toLatin1().constData());
    // Windows of the program under test come and go while the tests look at them.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

XvfbServer::~XvfbServer()
{
    // Must come before stop: closing a display still talks to the server, and Xlib ends the
    // program when that connection is broken.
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

void ServerTest::SetUp()
{
    if (!XvfbServer::Installed())
        GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(XvfbServer::Shared().Ok()) << "Xvfb did not start";
    ASSERT_TRUE(dir.isValid());
}

// --- pixels and windows ----------------------------------------------------------------------

unsigned rootPixel(Display* x, int px, int py)
{
    XImage* image = XGetImage(x, DefaultRootWindow(x), px, py, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return static_cast<unsigned>(pixel & 0xFFFFFF);
}

std::vector<unsigned long> children(Display* x, unsigned long w)
{
    Window root = 0, parent = 0, *list = nullptr;
    unsigned int count = 0;
    std::vector<unsigned long> result;
    if (XQueryTree(x, w, &root, &parent, &list, &count)) {
        result.assign(list, list + count);
        if (list)
            XFree(list);
    }
    return result;
}

unsigned long windowTitled(Display* x, const char* title)
{
    // Searches direct children of the root, bottom first, so the lower of two windows with one
    // title wins. A window that closed since the list was read fails the attribute call and is
    // passed over.
    for (Window w : children(x, DefaultRootWindow(x))) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(x, w, &a) || a.map_state != IsViewable)
            continue;
        char* name = nullptr;
        const bool match = XFetchName(x, w, &name) && name && QString::fromUtf8(name) == QLatin1String(title);
        if (name)
            XFree(name);
        if (match)
            return w;
    }
    return 0;
}

void closeWindow(Display* x, unsigned long w)
{
    // Sent with an empty event mask, the message goes to the client that created the window. It is
    // a request: the window may still be there on return, so wait for its effect.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, w, False, NoEventMask, &event);
    XFlush(x);
}

namespace FakeInput {

namespace {
void* library()
{
    static void* handle = dlopen("libXtst.so.6", RTLD_NOW);
    return handle;
}
void* symbol(const char* name) { return library() ? dlsym(library(), name) : nullptr; }
} // namespace

bool Available() { return library() != nullptr; }

void Key(Display* x, unsigned long keysym)
{
    using Fn = int (*)(Display*, unsigned int, Bool, unsigned long);
    if (auto fake = reinterpret_cast<Fn>(symbol("XTestFakeKeyEvent"))) {
        // A keysym is mapped to its physical key and no modifier is pressed, so A and a type the
        // same key.
        const unsigned int code = XKeysymToKeycode(x, keysym);
        fake(x, code, True, 0);
        fake(x, code, False, 0);
    }
    XFlush(x);
}

void Click(Display* x, int px, int py, unsigned int button)
{
    using Move = int (*)(Display*, int, int, int, unsigned long);
    using Button = int (*)(Display*, unsigned int, Bool, unsigned long);
    // The fake button acts where the pointer is, so the move has to come first; -1 means the
    // screen the pointer is on.
    auto move = reinterpret_cast<Move>(symbol("XTestFakeMotionEvent"));
    auto press = reinterpret_cast<Button>(symbol("XTestFakeButtonEvent"));
    if (!move || !press)
        return;
    move(x, -1, px, py, 0);
    press(x, button, True, 0);
    press(x, button, False, 0);
    XFlush(x);
}

void Move(Display* x, int px, int py)
{
    using Motion = int (*)(Display*, int, int, int, unsigned long);
    if (auto move = reinterpret_cast<Motion>(symbol("XTestFakeMotionEvent")))
        move(x, -1, px, py, 0);
    XFlush(x);
}

} // namespace FakeInput

// --- the player ------------------------------------------------------------------------------

Player::~Player()
{
    if (Process.state() != QProcess::NotRunning) {
        Process.kill();
        Process.waitForFinished(3000);
    }
}

QProcessEnvironment Player::Environment(const QString& privateDir) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With no Server set, this starts the shared one if it is not running yet.
    env.insert("DISPLAY", (Server ? *Server : XvfbServer::Shared()).Name());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_RUNTIME_DIR", privateDir); // a lock of our own
    env.insert("GLINTFORGE_REGISTRY", privateDir + "/registry.reg");
    env.insert("GLINTFORGE_AUDIO", "null");
    env.insert("GLINTFORGE_SEED", "12345");
    env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    // The program's leak report at exit would change its status; leaks are the logic tests'
    // business.
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    return env;
}

void Player::Start(const QString& show, const QStringList& arguments, const QString& privateDir,
                   const QStringList& extraEnvironment)
{
    QProcessEnvironment env = Environment(privateDir);
    // Splits at the first = and keeps later ones, so A=b=c sets A to b=c, as D-Bus addresses need.
    // These inserts come last and replace the defaults, the disabled bus included.
    for (const QString& assignment : extraEnvironment)
        env.insert(assignment.section('=', 0, 0), assignment.section('=', 1));
    Process.setProcessEnvironment(env);
    Text.clear();
    const QStringList showFile = show.isEmpty() ? QStringList() : QStringList{"--show", show};
    Process.start(QString(GLINTFORGE_BINARY_DIR) + "/glintforge", showFile + arguments);
    Process.waitForStarted(5000);
}

QStringList Player::Lines()
{
    // Adds the new output and splits the whole text again, so a line keeps its index from call to
    // call.
    Text += Process.readAllStandardError();
    QStringList lines;
    for (const QByteArray& line : Text.split('\n'))
        if (line.startsWith("glintforge: "))
            lines << QString::fromLocal8Bit(line.mid(12));
    return lines;
}

int Player::Find(const QString& part, int from)
{
    const QStringList lines = Lines();
    for (int i = std::max(from, 0); i < lines.size(); ++i)
        if (lines[i].contains(part))
            return i;
    return -1;
}

bool Player::WaitFor(const QString& part, int from, int timeoutMs)
{
    return waitFor([&] {
        // Pulls output in without relying on an event loop, so this works with no application
        // object too.
        Process.waitForReadyRead(10);
        return Find(part, from) >= 0;
    }, timeoutMs);
}

bool Player::Ended(int timeoutMs)
{
    // waitForFinished answers false for a process that has already ended, hence the Running()
    // check first.
    return waitFor([&] { return !Running() || Process.waitForFinished(10); }, timeoutMs);
}

} // namespace xvfb
