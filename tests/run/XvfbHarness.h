// What the end-to-end tests share: one private X server (Xvfb) per test program, pixels read
// from its root window, fake input through XTest, and the real glintforge started on it with
// its --trace lines read as they come. Include after the Qt headers: Xlib's macros (None,
// Bool, Status) clash with them.
#pragma once

#include "TestPaths.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <dlfcn.h>
#include <functional>
#include <gtest/gtest.h>
#include <vector>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace xvfb {

inline bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (condition())
            return true;
        QThread::msleep(20);
    }
    return condition();
}

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// One Xvfb for the whole test program; it picks a free display number itself and writes it
// to stdout, so test programs running at the same time never race for one.
class XServer {
public:
    static XServer& Get()
    {
        static XServer server;
        return server;
    }
    static bool Installed() { return !QStandardPaths::findExecutable("Xvfb").isEmpty(); }

    bool Ok() const { return display_ != nullptr; }
    Display* X() const { return display_; }
    QString Name() const { return name_; }

    ~XServer()
    {
        if (display_)
            XCloseDisplay(display_);
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            process_.waitForFinished(3000);
        }
    }

private:
    XServer()
    {
        if (!Installed())
            return;
        process_.start(QStandardPaths::findExecutable("Xvfb"),
                       {"-displayfd", "1", "-screen", "0", QString("%1x%2x24").arg(kWidth).arg(kHeight),
                        "-nolisten", "tcp"});
        if (!process_.waitForStarted(3000))
            return;
        QByteArray number;
        waitFor([&] {
            process_.waitForReadyRead(50);
            number += process_.readAllStandardOutput();
            return number.contains('\n') || process_.state() == QProcess::NotRunning;
        }, 10000);
        if (!number.contains('\n'))
            return;
        name_ = ":" + QString::fromLatin1(number.trimmed());
        display_ = XOpenDisplay(name_.toLatin1().constData());
        // Windows of the program under test come and go while the tests look at them.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }

    QProcess process_;
    Display* display_ = nullptr;
    QString name_;
};

// Base of the tests on the private server, with a private folder. A derived SetUp makes the
// application object first (it must outlive the server's process object), then calls this.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!XServer::Installed())
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(XServer::Get().Ok()) << "Xvfb did not start";
        ASSERT_TRUE(dir.isValid());
    }
    // Whether the derived SetUp goes on after ServerTest::SetUp.
    bool Ready() const { return !IsSkipped() && !HasFatalFailure(); }

    QTemporaryDir dir;
};

inline unsigned rootPixel(Display* x, int px, int py)
{
    XImage* image = XGetImage(x, DefaultRootWindow(x), px, py, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return static_cast<unsigned>(pixel & 0xFFFFFF);
}

inline std::vector<Window> children(Display* x, Window w)
{
    Window root = 0, parent = 0, *list = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;
    if (XQueryTree(x, w, &root, &parent, &list, &count)) {
        result.assign(list, list + count);
        if (list)
            XFree(list);
    }
    return result;
}

// The mapped top-level window whose title is title, or 0.
inline Window windowTitled(Display* x, const char* title)
{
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

// XTest comes from the shared library at run time, so only the tests need it.
class FakeInput {
public:
    static bool Available() { return library() != nullptr; }

    static void Key(Display* x, KeySym key)
    {
        using Fn = int (*)(Display*, unsigned int, Bool, unsigned long);
        if (auto fake = reinterpret_cast<Fn>(symbol("XTestFakeKeyEvent"))) {
            const unsigned int code = XKeysymToKeycode(x, key);
            fake(x, code, True, 0);
            fake(x, code, False, 0);
        }
        XFlush(x);
    }

    static void Click(Display* x, int px, int py, unsigned int button)
    {
        using Move = int (*)(Display*, int, int, int, unsigned long);
        using Button = int (*)(Display*, unsigned int, Bool, unsigned long);
        auto move = reinterpret_cast<Move>(symbol("XTestFakeMotionEvent"));
        auto press = reinterpret_cast<Button>(symbol("XTestFakeButtonEvent"));
        if (!move || !press)
            return;
        move(x, -1, px, py, 0);
        press(x, button, True, 0);
        press(x, button, False, 0);
        XFlush(x);
    }

private:
    static void* library()
    {
        static void* handle = dlopen("libXtst.so.6", RTLD_NOW);
        return handle;
    }
    static void* symbol(const char* name) { return library() ? dlsym(library(), name) : nullptr; }
};

// Asks the window to close as a window manager's close button does.
inline void closeWindow(Display* x, Window w)
{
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

// The real glintforge on the private server, with its own lock, settings file and a silent
// audio output; the trace lines of its stderr are kept as they come.
class Player {
public:
    void Start(const QString& show, const QStringList& arguments, const QString& privateDir,
               const QStringList& extraEnvironment = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", XServer::Get().Name());
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("XDG_RUNTIME_DIR", privateDir); // a lock of our own
        env.insert("GLINTFORGE_REGISTRY", privateDir + "/registry.reg");
        env.insert("GLINTFORGE_AUDIO", "null");
        env.insert("GLINTFORGE_SEED", "12345");
        env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        // The program's leak report at exit would change its status; leaks are the logic
        // tests' business.
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        for (const QString& assignment : extraEnvironment)
            env.insert(assignment.section('=', 0, 0), assignment.section('=', 1));
        Process.setProcessEnvironment(env);
        Text.clear();
        Process.start(QString(GLINTFORGE_BINARY_DIR) + "/glintforge", QStringList{"--show", show} + arguments);
        Process.waitForStarted(5000);
    }

    ~Player()
    {
        if (Process.state() != QProcess::NotRunning) {
            Process.kill();
            Process.waitForFinished(3000);
        }
    }

    QStringList Lines()
    {
        Text += Process.readAllStandardError();
        QStringList lines;
        for (const QByteArray& line : Text.split('\n'))
            if (line.startsWith("glintforge: "))
                lines << QString::fromLocal8Bit(line.mid(12));
        return lines;
    }
    QString All() { return Lines().join('\n'); }
    // Index of the first line at or after from that contains part, -1 if none.
    int Find(const QString& part, int from = 0)
    {
        const QStringList lines = Lines();
        for (int i = std::max(from, 0); i < lines.size(); ++i)
            if (lines[i].contains(part))
                return i;
        return -1;
    }
    int Count(const QString& part) { return static_cast<int>(Lines().filter(part).size()); }
    bool WaitFor(const QString& part, int from, int timeoutMs)
    {
        return waitFor([&] {
            Process.waitForReadyRead(10);
            return Find(part, from) >= 0;
        }, timeoutMs);
    }
    bool Running() const { return Process.state() != QProcess::NotRunning; }
    // Waits for the end; answers whether it came within timeoutMs.
    bool Ended(int timeoutMs)
    {
        return waitFor([&] { return !Running() || Process.waitForFinished(10); }, timeoutMs);
    }

    QProcess Process;
    QByteArray Text;
};

} // namespace xvfb
