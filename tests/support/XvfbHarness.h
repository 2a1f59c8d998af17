// What the end-to-end tests share: a private X server (Xvfb), pixels read from its root
// window, fake input through XTest, a private session bus, and the real glintforge started on
// the server with its --trace lines read as they come. Xvfb and dbus-daemon pick a free
// display or address themselves, so test programs running at the same time never collide.
// Xlib is not included here; a test that calls it includes <X11/Xlib.h> after its Qt headers
// (Xlib's macros None, Bool and Status clash with them).
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

typedef struct _XDisplay Display;

namespace xvfb {

// Checks condition every 20 ms, handling Qt's events meanwhile when there is an application
// object, until it holds or timeoutMs have passed; answers whether it held.
bool waitFor(const std::function<bool()>& condition, int timeoutMs);

// The shared server's screen.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

class XvfbServer {
public:
    explicit XvfbServer(QSize screen = QSize(kWidth, kHeight));
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // One server for the whole test program, started on first use. Make the application
    // object first: the server's process object must not outlive it.
    static XvfbServer& Shared();
    static bool Installed();

    bool Ok() const { return display_ != nullptr; }
    Display* X() const { return display_; }
    QString Name() const { return name_; } // ":N"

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

// Base of the tests on the shared server, with a private folder. A derived SetUp makes the
// application object first, then calls this.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override;
    // Whether the derived SetUp goes on after ServerTest::SetUp.
    bool Ready() const { return !IsSkipped() && !HasFatalFailure(); }

    QTemporaryDir dir;
};

// The colour 0xRRGGBB of one pixel of the root window.
unsigned rootPixel(Display* x, int px, int py);
// The child windows of w, bottom first.
std::vector<unsigned long> children(Display* x, unsigned long w);
// The mapped top-level window whose title is title, or 0.
unsigned long windowTitled(Display* x, const char* title);
// Asks the window to close as a window manager's close button does.
void closeWindow(Display* x, unsigned long w);

// Keys and clicks through XTest, which is loaded at run time, so only the tests need it.
namespace FakeInput {
bool Available();
void Key(Display* x, unsigned long keysym);
void Click(Display* x, int px, int py, unsigned int button);
void Move(Display* x, int px, int py);
} // namespace FakeInput

// The real glintforge on a private server, with its own lock, settings file, seed and a
// silent audio output; the trace lines of its stderr are kept as they come.
class Player {
public:
    ~Player();

    // The environment it runs in; privateDir holds its lock and settings.
    QProcessEnvironment Environment(const QString& privateDir) const;
    // extraEnvironment: "NAME=value" assignments over Environment(privateDir). An empty show
    // passes no --show (the arguments name what to play).
    void Start(const QString& show, const QStringList& arguments, const QString& privateDir,
               const QStringList& extraEnvironment = {});

    // The trace lines so far, without their "glintforge: " prefix.
    QStringList Lines();
    QString All() { return Lines().join('\n'); }
    // Index of the first line at or after from that contains part, -1 if none.
    int Find(const QString& part, int from = 0);
    int Count(const QString& part) { return static_cast<int>(Lines().filter(part).size()); }
    bool WaitFor(const QString& part, int from, int timeoutMs);
    bool Running() const { return Process.state() != QProcess::NotRunning; }
    // Waits for the end; answers whether it came within timeoutMs.
    bool Ended(int timeoutMs);

    XvfbServer* Server = nullptr; // the server it plays on; nullptr: the shared one
    QProcess Process;
    QByteArray Text;
};

} // namespace xvfb
