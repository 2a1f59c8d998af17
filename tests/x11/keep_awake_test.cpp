// The real program keeps the desktop awake while it plays full screen: on a private X server
// whose own saver is already on and would start again after one idle second, and on a private
// session bus where the three session services are offered, and beside a real xscreensaver
// daemon. On exit every inhibition is released.
#include "TestPaths.h"
#include "run/RunFixture.h"
#include "support/XvfbHarness.h"

#include <QDBusConnection>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
// Xlib last: its macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

using namespace xvfb;

namespace {

// Session services that answer Inhibit with a cookie and record what they were asked.
class FreedesktopStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList calls;
public slots:
    uint Inhibit(const QString& app, const QString&) { calls << "Inhibit " + app; return 41; }
    void UnInhibit(uint cookie) { calls << QString("UnInhibit %1").arg(cookie); }
};

class MateStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mate.ScreenSaver")
public:
    QStringList calls;
public slots:
    uint Inhibit(const QString& app, const QString&) { calls << "Inhibit " + app; return 43; }
    void UnInhibit(uint cookie) { calls << QString("UnInhibit %1").arg(cookie); }
};

class GnomeStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")
public:
    QStringList calls;
public slots:
    uint Inhibit(const QString& app, uint, const QString&, uint flags)
    {
        calls << QString("Inhibit %1 flags %2").arg(app).arg(flags);
        return 42;
    }
    void Uninhibit(uint cookie) { calls << QString("Uninhibit %1").arg(cookie); }
};

int ServerSaverState(Display* x)
{
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    XScreenSaverQueryInfo(x, DefaultRootWindow(x), info);
    const int state = info->state;
    XFree(info);
    return state;
}

class KeepAwake : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!XvfbServer::Installed())
            GTEST_SKIP() << "Xvfb is not installed";
        runtest::App();
        ASSERT_TRUE(server.Ok());
        player.Server = &server;
        runtest::FixtureShow fixture;
        fixture.Project["HoldTime"] = "60";
        fixture.Items.resize(1);
        fixture.Items[0].EffectsOn = false;
        show = fixture.Write(dir);
    }

    // The player's environment, with a home of its own (for xscreensaver's settings).
    QProcessEnvironment Environment()
    {
        QProcessEnvironment env = player.Environment(dir.path());
        env.insert("HOME", dir.path());
        return env;
    }

    void StartShow(const QString& bus)
    {
        player.Start(show, {"/S"}, dir.path(),
                     {"HOME=" + dir.path(), "DBUS_SESSION_BUS_ADDRESS=" + (bus.isEmpty() ? "disabled:" : bus)});
        ASSERT_TRUE(player.Running());
    }

    void EndShow()
    {
        ::kill(static_cast<pid_t>(player.Process.processId()), SIGTERM);
        EXPECT_TRUE(player.Ended(5000));
    }

    // Its own server: the tests change the server's saver settings.
    XvfbServer server;
    QTemporaryDir dir;
    QString show;
    Player player;
};

} // namespace

TEST_F(KeepAwake, TheServerSaverIsTurnedOffAndTheSessionServicesInhibited)
{
    SessionBus bus;
    if (bus.Address().isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    QDBusConnection connection = QDBusConnection::connectToBus(bus.Address(), "stand-ins");
    ASSERT_TRUE(connection.isConnected());
    FreedesktopStandIn freedesktop;
    GnomeStandIn gnome;
    MateStandIn mate;
    ASSERT_TRUE(connection.registerService("org.freedesktop.ScreenSaver"));
    ASSERT_TRUE(connection.registerService("org.gnome.SessionManager"));
    ASSERT_TRUE(connection.registerService("org.mate.ScreenSaver"));
    connection.registerObject("/org/freedesktop/ScreenSaver", &freedesktop, QDBusConnection::ExportAllSlots);
    connection.registerObject("/org/gnome/SessionManager", &gnome, QDBusConnection::ExportAllSlots);
    connection.registerObject("/org/mate/ScreenSaver", &mate, QDBusConnection::ExportAllSlots);

    // The server's saver is on already and would come back after one idle second.
    Display* x = server.X();
    XSetScreenSaver(x, 1, 0, DontPreferBlanking, AllowExposures);
    XForceScreenSaver(x, ScreenSaverActive);
    XSync(x, False);
    ASSERT_EQ(ServerSaverState(x), ScreenSaverOn);

    StartShow(bus.Address());
    EXPECT_TRUE(waitFor([&] { return ServerSaverState(x) == ScreenSaverOff; }, 10000));
    EXPECT_TRUE(waitFor([&] { return !mate.calls.isEmpty() && !gnome.calls.isEmpty() && !freedesktop.calls.isEmpty(); }, 10000));
    // Idle far longer than the server's timeout: the saver stays off.
    waitFor([] { return false; }, 3000);
    EXPECT_EQ(ServerSaverState(x), ScreenSaverOff);
    EndShow();
    waitFor([&] { return mate.calls.size() >= 2 && gnome.calls.size() >= 2 && freedesktop.calls.size() >= 2; }, 3000);

    EXPECT_EQ(freedesktop.calls, QStringList({"Inhibit glintforge", "UnInhibit 41"}));
    EXPECT_EQ(gnome.calls, QStringList({"Inhibit glintforge flags 8", "Uninhibit 42"}));
    EXPECT_EQ(mate.calls, QStringList({"Inhibit glintforge", "UnInhibit 43"}));
}

TEST_F(KeepAwake, WithoutASessionBusNoBusIsLaunched)
{
    // libdbus would start one through dbus-launch, which marks the X server with a selection
    // that names the user and the machine; the daemon outlives the show.
    if (!QFileInfo::exists("/usr/bin/dbus-launch"))
        GTEST_SKIP() << "dbus-launch (dbus-x11) is not installed";
    QFile machineFile("/etc/machine-id");
    if (!machineFile.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no machine id";
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    const QByteArray selection =
        "_DBUS_SESSION_BUS_SELECTION_" + QByteArray(user->pw_name) + "_" + machineFile.readAll().trimmed();
    Display* x = server.X();
    const Atom atom = XInternAtom(x, selection.constData(), False);
    ASSERT_EQ(XGetSelectionOwner(x, atom), 0u);

    QProcessEnvironment env = Environment();
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    player.Process.setProcessEnvironment(env);
    player.Process.start(QString(GLINTFORGE_BINARY_DIR) + "/glintforge", {"--show", show, "--trace", "/S"});
    ASSERT_TRUE(player.Process.waitForStarted(5000));
    // The inhibitors have run once the first item is on.
    ASSERT_TRUE(player.WaitFor("item chosen", 0, 20000)) << player.All().toStdString();
    waitFor([] { return false; }, 1000);
    EXPECT_EQ(XGetSelectionOwner(x, atom), 0u) << "a session bus was autolaunched";
    EndShow();
}

TEST_F(KeepAwake, ARunningXscreensaverNeverBlanksOverTheShow)
{
    if (QStandardPaths::findExecutable("xscreensaver").isEmpty())
        GTEST_SKIP() << "xscreensaver is not installed";
    QFile config(dir.filePath(".xscreensaver"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("timeout: 0:01:00\nlock: False\nmode: blank\nsplash: False\n");
    config.close();
    QProcess daemon;
    daemon.setProcessEnvironment(Environment());
    daemon.start("xscreensaver", {"-no-splash"});
    ASSERT_TRUE(daemon.waitForStarted(5000));
    auto status = [&] {
        QProcess command;
        command.setProcessEnvironment(Environment());
        command.start("xscreensaver-command", {"-time"});
        command.waitForFinished(5000);
        return QString::fromLocal8Bit(command.readAllStandardOutput());
    };
    ASSERT_TRUE(waitFor([&] { return status().contains("non-blanked"); }, 10000));

    // Past the daemon's one-minute timeout without a single input event.
    StartShow({});
    EXPECT_FALSE(player.Ended(70000));
    EXPECT_TRUE(status().contains("non-blanked")) << status().toStdString();
    EndShow();
    daemon.terminate();
    daemon.waitForFinished(5000);
}

#include "keep_awake_test.moc"
