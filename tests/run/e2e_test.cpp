// The real program on a private X server (Xvfb): full screen covering the screen with a staged
// picture on its background, Esc ends it, a second instance ends at once, and the preview
// runs as the child of a host window at its size and ends with it. Skips without Xvfb.
#include "TestPaths.h"
#include "run/RunFixture.h"

#include "platform/ForeignWindow.h"
#include "platform/ScreenSaverInhibit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <dlfcn.h>
#include <functional>
#include <gtest/gtest.h>
// Xlib last: its macros (None, Bool, Status) clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

using namespace runtest;

namespace {

const int kWidth = 640;
const int kHeight = 480;

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (condition())
            return true;
        QThread::msleep(50);
    }
    return condition();
}

// One Xvfb for the whole test program, on a display number nobody uses.
class XServer {
public:
    static XServer& Get()
    {
        static XServer server;
        return server;
    }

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
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty())
            return;
        // Xvfb picks a free display number itself and writes it to stdout: no race with
        // other tests starting servers at the same time.
        process_.start(xvfb, {"-displayfd", "1", "-screen", "0",
                              QString("%1x%2x24").arg(kWidth).arg(kHeight), "-nolisten", "tcp"});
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
    }

    QProcess process_;
    Display* display_ = nullptr;
    QString name_;
};

QRgb rootPixel(Display* x, int px, int py)
{
    XImage* image = XGetImage(x, DefaultRootWindow(x), px, py, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return static_cast<QRgb>(pixel & 0xFFFFFF);
}

// XTest comes from the shared library at run time, so only this test needs it.
bool pressKey(Display* x, KeySym key)
{
    static void* library = dlopen("libXtst.so.6", RTLD_NOW);
    if (!library)
        return false;
    using FakeKey = int (*)(Display*, unsigned int, Bool, unsigned long);
    auto fake = reinterpret_cast<FakeKey>(dlsym(library, "XTestFakeKeyEvent"));
    if (!fake)
        return false;
    const unsigned int code = XKeysymToKeycode(x, key);
    fake(x, code, True, 0);
    fake(x, code, False, 0);
    XFlush(x);
    return true;
}

std::vector<Window> children(Display* x, Window w)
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

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty())
            GTEST_SKIP() << "Xvfb is not installed";
        App(); // before the server's process object, so it outlives it
        ASSERT_TRUE(XServer::Get().Ok()) << "Xvfb did not start";
        ASSERT_TRUE(dir.isValid());
        FixtureShow fixture;
        fixture.Project[5] = "60"; // hold long enough to look at it
        fixture.Items.resize(1);
        fixture.Items[0].EffectsOn = false;
        fixture.Items[0].Size = QSize(200, 150);
        show = fixture.Write(dir);
    }

    void TearDown() override
    {
        for (auto& p : processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(3000);
            }
        }
    }

    QProcess& Start(const QStringList& arguments)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", XServer::Get().Name());
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("XDG_RUNTIME_DIR", dir.path()); // a lock of our own
        env.insert("GLINTFORGE_REGISTRY", dir.filePath("registry.reg"));
        env.insert("GLINTFORGE_AUDIO", "null");
        env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        // The program's leak report at exit would change its status; leaks are the logic
        // tests' business.
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QString(GLINTFORGE_BINARY_DIR) + "/glintforge", QStringList{"--show", show} + arguments);
        EXPECT_TRUE(process->waitForStarted(5000));
        processes.push_back(std::move(process));
        return *processes.back();
    }

    static bool finished(QProcess& p, int timeoutMs)
    {
        return waitFor([&] { return p.state() == QProcess::NotRunning || p.waitForFinished(10); }, timeoutMs);
    }

    QTemporaryDir dir;
    QString show;
    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(EndToEnd, TheDesktopBackgroundIsTheScreenBeforeTheShow)
{
    Display* x = XServer::Get().X();
    // Paint the bare screen magenta, then play an item whose background is the desktop.
    const Window root = DefaultRootWindow(x);
    XSetWindowBackground(x, root, 0xFF00FF);
    XClearWindow(x, root);
    XSync(x, False);
    FixtureShow fixture;
    fixture.Project[5] = "60";
    fixture.Items.resize(1);
    fixture.Items[0].EffectsOn = false;
    fixture.Items[0].BackKinds = "1;";
    fixture.Items[0].BackSources = "0;";
    show = fixture.Write(dir, "desktop.scr");
    QProcess& run = Start({"/S"});
    const bool shown = waitFor([&] {
        return rootPixel(x, kWidth / 2, kHeight / 2) == 0xFF0000 && rootPixel(x, 2, 2) == 0xFF00FF;
    }, 20000);
    XSetWindowBackground(x, root, 0);
    XClearWindow(x, root);
    XSync(x, False);
    EXPECT_TRUE(shown) << std::hex << rootPixel(x, 2, 2);
    run.terminate(); // as screen-saver daemons end a saver
    ASSERT_TRUE(finished(run, 10000));
    EXPECT_EQ(run.exitCode(), 0);
}

TEST_F(EndToEnd, PlatformHelpersOnARealServer)
{
    App();
    Display* x = XServer::Get().X();
    qputenv("DISPLAY", XServer::Get().Name().toLatin1()); // the helpers' own connection
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");

    const Window w = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 123, 45, 0, 0, 0);
    XSync(x, False);
    QSize size;
    ASSERT_TRUE(gf::ForeignWindowSize(w, size));
    EXPECT_EQ(size, QSize(123, 45));
    XDestroyWindow(x, w);
    XSync(x, False);
    EXPECT_FALSE(gf::ForeignWindowExists(w)); // an X error, trapped: no exit
    EXPECT_FALSE(gf::ForeignWindowExists(0));

    gf::ScreenSaverInhibit inhibit;
    EXPECT_TRUE(inhibit.Inhibit("glintforge-test", "testing")); // no session bus: X11 alone
    EXPECT_TRUE(inhibit.X11Suspended());
    EXPECT_FALSE(inhibit.SessionInhibited());
    inhibit.Release();
    EXPECT_FALSE(inhibit.X11Suspended());
}

TEST_F(EndToEnd, FullScreenShowsThePictureAndEscEndsIt)
{
    Display* x = XServer::Get().X();
    QProcess& run = Start({"/S"});
    // The red picture, centred, on the item's blue background over the whole screen.
    const bool shown = waitFor([&] {
        return rootPixel(x, kWidth / 2, kHeight / 2) == 0xFF0000 && rootPixel(x, 2, 2) == 0x0000FF &&
               rootPixel(x, kWidth - 3, kHeight - 3) == 0x0000FF;
    }, 20000);
    ASSERT_TRUE(shown) << std::hex << rootPixel(x, kWidth / 2, kHeight / 2) << " " << rootPixel(x, 2, 2);
    EXPECT_EQ(rootPixel(x, kWidth / 2 - 99, kHeight / 2 - 74), 0xFF0000u);
    EXPECT_EQ(rootPixel(x, kWidth / 2 - 110, kHeight / 2), 0x0000FFu);

    // A second instance ends at once, whatever it is asked to do.
    QProcess& second = Start({"/S"});
    ASSERT_TRUE(finished(second, 10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.state(), QProcess::Running);

    ASSERT_TRUE(pressKey(x, XK_Escape)) << "libXtst is not available";
    ASSERT_TRUE(finished(run, 10000)) << "Esc did not end the show";
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0);
}

TEST_F(EndToEnd, PreviewRunsInsideTheHostAndEndsWithIt)
{
    Display* x = XServer::Get().X();
    const Window host = XCreateSimpleWindow(x, DefaultRootWindow(x), 20, 30, 152, 112, 0, 0, 0);
    XMapWindow(x, host);
    XSync(x, False);
    QProcess& run = Start({"/p", QString::number(host)});

    Window child = 0;
    const bool embedded = waitFor([&] {
        for (Window w : children(x, host)) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(x, w, &a) && a.map_state == IsViewable) {
                child = w;
                return true;
            }
        }
        return false;
    }, 20000);
    ASSERT_TRUE(embedded) << "no mapped child window inside the host";
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(x, child, &a));
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 0);
    EXPECT_EQ(a.width, 152);
    EXPECT_EQ(a.height, 112);
    // The picture (200 x 150 fitted into 148 x 108) sits on the blue background inside it.
    EXPECT_TRUE(waitFor([&] { return rootPixel(x, 20 + 76, 30 + 56) == 0xFF0000; }, 10000));
    EXPECT_EQ(rootPixel(x, 21, 31), 0x0000FFu);

    // Keys close nothing in the preview.
    pressKey(x, XK_Escape);
    EXPECT_FALSE(finished(run, 600));

    XDestroyWindow(x, host);
    XSync(x, False);
    ASSERT_TRUE(finished(run, 10000)) << "the preview outlived its host";
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0);
}

TEST_F(EndToEnd, AFileWithoutAShowSaysSoAndFails)
{
    const QString plain = dir.filePath("plain");
    gf::test::writeFile(plain, QByteArray("\x7F" "ELF nothing behind it"));
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", dir.path());
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    process.setProcessEnvironment(env);
    // The preview reports on stderr only, so nothing waits for a click.
    process.start(QString(GLINTFORGE_BINARY_DIR) + "/glintforge", {"--show", plain, "/P", "12345"});
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().contains("carries no show"));
}

} // namespace
