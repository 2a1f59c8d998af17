// The real program under GNOME's compositor: mutter --headless with one virtual monitor of
// 1280 x 720 (no GPU, no X server), on a private session bus. The show fills the monitor (the
// picture is placed in the middle of a 1280 x 720 show area; mutter offers no screenshot
// without GNOME Shell or PipeWire) and ends on SIGTERM; the idle watcher, finding no Wayland
// idle protocol there, watches through mutter's org.gnome.Mutter.IdleMonitor and plays the
// show about 6 s after the last input. Skips where mutter or dbus-daemon is missing.
#include "TestPaths.h"
#include "run/RunFixture.h"
#include "support/XvfbHarness.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace runtest;

namespace {

// One mutter for the whole program: it takes several seconds to start.
class Mutter {
public:
    static QString Missing()
    {
        for (const char* program : {"mutter", "dbus-daemon"})
            if (QStandardPaths::findExecutable(program).isEmpty())
                return QString("%1 is not installed").arg(program);
        return QString();
    }

    Mutter()
    {
        if (bus_.Address().isEmpty())
            return;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("XDG_RUNTIME_DIR", runtime_.path());
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus_.Address());
        mutter_.setProcessEnvironment(env);
        mutter_.setProcessChannelMode(QProcess::MergedChannels);
        mutter_.start("mutter", {"--headless", "--wayland", "--no-x11", "--virtual-monitor", "1280x720",
                                 "--wayland-display", Display});
        // Ready once it names its display (the socket exists a little earlier).
        ready_ = xvfb::waitFor([&] {
            mutter_.waitForReadyRead(10);
            log_ += mutter_.readAll();
            return log_.contains("Using Wayland display name") || mutter_.state() == QProcess::NotRunning;
        }, 60000) && mutter_.state() == QProcess::Running;
    }
    ~Mutter()
    {
        mutter_.terminate();
        if (!mutter_.waitForFinished(10000))
            mutter_.kill();
        mutter_.waitForFinished(2000);
    }

    bool Ok() const { return ready_; }
    QString Log() const { return QString::fromLocal8Bit(log_); }

    // The player on it, tracing, with a work folder of its own.
    void Play(QProcess& player, const QString& work, const QStringList& arguments) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.insert("WAYLAND_DISPLAY", Display);
        env.insert("XDG_RUNTIME_DIR", runtime_.path());
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus_.Address());
        env.insert("QT_QPA_PLATFORM", "wayland");
        env.insert("GLINTFORGE_AUDIO", "null");
        env.insert("GLINTFORGE_SEED", "12345");
        env.insert("GLINTFORGE_REGISTRY", work + "/registry.reg");
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        player.setProcessEnvironment(env);
        player.setProcessChannelMode(QProcess::SeparateChannels);
        player.start(GLINTFORGE_BINARY_DIR "/glintforge", QStringList{"--trace"} + arguments);
        player.waitForStarted(5000);
    }

    static constexpr const char* Display = "wayland-glintforge-test";

private:
    xvfb::SessionBus bus_;
    QTemporaryDir runtime_;
    QProcess mutter_;
    QByteArray log_;
    bool ready_ = false;
};

class MutterEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        if (const QString missing = Mutter::Missing(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        static Mutter* shared = new Mutter; // ended with the program (its destructor ends mutter)
        static const std::unique_ptr<Mutter> owner(shared);
        mutter = shared;
        ASSERT_TRUE(mutter->Ok()) << mutter->Log().toStdString();
        FixtureShow fixture;
        fixture.Project["HoldTime"] = "60";
        fixture.Items.resize(1);
        fixture.Items[0].EffectsOn = false;
        fixture.Items[0].Size = QSize(200, 150);
        show = fixture.Write(dir);
    }

    static bool TraceSays(QProcess& player, QByteArray& text, const char* part, int timeoutMs)
    {
        return xvfb::waitFor([&] {
            player.waitForReadyRead(10);
            text += player.readAllStandardError();
            return text.contains(part);
        }, timeoutMs);
    }

    Mutter* mutter = nullptr;
    QTemporaryDir dir;
    QString show;
};

TEST_F(MutterEndToEnd, FillsTheMonitorAndEndsOnSigterm)
{
    QProcess player;
    mutter->Play(player, dir.path(), {"--show", show, "/S"});
    QByteArray trace;
    ASSERT_TRUE(TraceSays(player, trace, "hold started", 30000)) << trace.toStdString();
    // 200 x 150 in the middle of 1280 x 720: the show area is the whole monitor.
    EXPECT_TRUE(trace.contains("picture placed: 200x150 at (540,285)")) << trace.toStdString();
    // It plays as a Wayland client (mutter 43 offers no idle-inhibit protocol; newer ones do).
    EXPECT_TRUE(trace.contains("keep awake: idle inhibitor on the show's surface") ||
                trace.contains("keep awake: the compositor offers no idle inhibitor")) << trace.toStdString();

    player.terminate(); // SIGTERM
    ASSERT_TRUE(player.waitForFinished(10000));
    EXPECT_EQ(player.exitStatus(), QProcess::CrashExit); // ended by the signal it was sent
}

TEST_F(MutterEndToEnd, TheIdleWatcherWatchesThroughMuttersIdleMonitor)
{
    QProcess watcher;
    mutter->Play(watcher, dir.path(), {"--idle", "0.1", "--show", show});
    QByteArray trace;
    ASSERT_TRUE(TraceSays(watcher, trace, "idle watch: through", 30000)) << trace.toStdString();
    EXPECT_TRUE(trace.contains("idle watch: through org.gnome.Mutter.IdleMonitor")) << trace.toStdString();
    QElapsedTimer watching;
    watching.start();
    // Nothing gives input to a headless mutter: the show comes one idle time after the watch began.
    ASSERT_TRUE(TraceSays(watcher, trace, "idle: the show starts", 30000)) << trace.toStdString();
    EXPECT_GE(watching.elapsed(), 4000);
    EXPECT_TRUE(TraceSays(watcher, trace, "picture placed: 200x150 at (540,285)", 30000)) << trace.toStdString();

    watcher.terminate(); // as at logout: the show goes with the watcher
    ASSERT_TRUE(watcher.waitForFinished(15000));
}

} // namespace
