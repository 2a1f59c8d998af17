// The idle watcher for real on a private X server (Xvfb), through the X11 screen-saver
// extension's idle time: the show starts about 6 s after the last input with --idle 0.1, a
// key ends it by the show's rules and the watcher goes on; while a program holds an
// org.freedesktop.ScreenSaver inhibitor (the watcher serves that name on a bus where nobody
// does) it stands aside; SIGTERM ends the show and the watcher. Skips without Xvfb.
#include "run/RunFixture.h"
#include "support/XvfbHarness.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <gtest/gtest.h>
// Xlib last: its macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace runtest;
using namespace xvfb;

namespace {

class IdleWatch : public ServerTest {
protected:
    void SetUp() override
    {
        App();
        ServerTest::SetUp();
        if (!Ready())
            return;
        FixtureShow fixture;
        fixture.Project["HoldTime"] = "60";
        fixture.Items.resize(1);
        fixture.Items[0].EffectsOn = false;
        fixture.Items[0].Size = QSize(200, 150);
        show = fixture.Write(dir);
    }

    static bool Showing() { return rootPixel(XvfbServer::Shared().X(), kWidth / 2, kHeight / 2) == 0xFF0000; }

    QString show;
};

TEST_F(IdleWatch, PlaysAfterTheIdleTimeEndsOnInputAndWatchesAgain)
{
    Display* x = XvfbServer::Shared().X();
    Player watcher;
    watcher.Start(show, {"--idle", "0.1", "--trace"}, dir.path());
    ASSERT_TRUE(watcher.WaitFor("idle watch: through the X11 screen-saver extension", 0, 15000)) << watcher.All().toStdString();

    FakeInput::Move(x, 5, 5);
    QElapsedTimer sinceInput;
    sinceInput.start();
    ASSERT_TRUE(watcher.WaitFor("idle: the show starts", 0, 20000)) << watcher.All().toStdString();
    const qint64 startedAfter = sinceInput.elapsed();
    EXPECT_GE(startedAfter, 5500);
    EXPECT_LE(startedAfter, 12000);
    ASSERT_TRUE(waitFor(Showing, 15000));

    // Input ends the show by its closing rules (Esc), and the watcher watches again.
    FakeInput::Key(x, XK_Escape);
    EXPECT_TRUE(watcher.WaitFor("the show ended (status 0); watching again", 0, 10000)) << watcher.All().toStdString();
    EXPECT_TRUE(waitFor([] { return !Showing(); }, 5000));
    EXPECT_TRUE(waitFor([&] { return watcher.Count("idle: the show starts") == 2; }, 20000)) << watcher.All().toStdString();
    ASSERT_TRUE(waitFor(Showing, 15000));

    // SIGTERM (as at logout) ends the show and the watcher.
    watcher.Process.terminate();
    ASSERT_TRUE(watcher.Ended(15000));
    EXPECT_EQ(watcher.Process.exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(waitFor([] { return !Showing(); }, 5000));
}

TEST_F(IdleWatch, StandsAsideWhileAProgramInhibitsIdleness)
{
    SessionBus bus;
    if (bus.Address().isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    QDBusConnection client = QDBusConnection::connectToBus(bus.Address(), "idle-test-client");
    ASSERT_TRUE(client.isConnected());

    Player watcher;
    watcher.Start(show, {"--idle", "0.1", "--trace"}, dir.path(), {"DBUS_SESSION_BUS_ADDRESS=" + bus.Address()});
    ASSERT_TRUE(watcher.WaitFor("idle watch:", 0, 15000)) << watcher.All().toStdString();
    ASSERT_TRUE(waitFor([&] { return client.interface()->isServiceRegistered("org.freedesktop.ScreenSaver").value(); }, 5000));

    QDBusMessage inhibit = QDBusMessage::createMethodCall("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                                          "org.freedesktop.ScreenSaver", "Inhibit");
    inhibit << QString("video player") << QString("Playing a film");
    const QDBusMessage cookie = client.call(inhibit);
    ASSERT_EQ(cookie.type(), QDBusMessage::ReplyMessage) << cookie.errorMessage().toStdString();
    FakeInput::Move(XvfbServer::Shared().X(), 7, 7);

    EXPECT_TRUE(watcher.WaitFor("idle, but video player (Playing a film) keeps the session awake: standing aside", 0, 20000))
        << watcher.All().toStdString();
    EXPECT_EQ(watcher.Find("idle: the show starts"), -1);
    EXPECT_FALSE(Showing());

    // Its holder gives it back: the next idle time plays the show.
    QDBusMessage release = QDBusMessage::createMethodCall("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                                          "org.freedesktop.ScreenSaver", "UnInhibit");
    release << cookie.arguments().first().toUInt();
    client.call(release);
    EXPECT_TRUE(watcher.WaitFor("idle: the show starts", 0, 20000)) << watcher.All().toStdString();
    EXPECT_TRUE(waitFor(Showing, 15000));
    watcher.Process.terminate();
    EXPECT_TRUE(watcher.Ended(15000));
    QDBusConnection::disconnectFromBus("idle-test-client");
}

} // namespace
