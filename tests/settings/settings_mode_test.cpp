// The real program in "/C" mode: it opens the settings dialog and holds the single-instance
// lock meanwhile, so a second start ends at once.
#include "TestPaths.h"
#include "support/ContainerBuilder.h"
#include "support/XvfbHarness.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using namespace xvfb;

const QString kProgram = QStringLiteral(GLINTFORGE_BINARY_DIR "/glintforge");

class SettingsModeTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString show;

    void SetUp() override
    {
        show = dir.filePath("show.scr");
        // Entry numbers here lie 42 above the Texts indexes of the dialog test: File is 42 for 0,
        // Normal 50 for 8, OK 54 for 12 and Cancel 55 for 13.
        gf::test::writeFile(show, gf::test::projectOnlyShow({{30, "Sunset.ssp"}, {42, "File"}, {54, "OK"}, {55, "Cancel"}, {50, "Normal"}}));
    }

    // Starts from the caller's environment and redirects the lock, the registry and the temporary
    // files into the test's directory, so a copy already running for the same user cannot affect
    // the result.
    QProcessEnvironment environment(const QString& platform) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", platform);
        env.insert("XDG_RUNTIME_DIR", dir.path()); // a lock of our own, apart from other runs
        env.insert("GLINTFORGE_REGISTRY", dir.filePath("registry.reg"));
        env.insert("TMPDIR", dir.path()); // a killed instance leaves its temporary folder here
        return env;
    }

    // True once another process holds the instance lock.
    bool lockHeldElsewhere() const
    {
        const QByteArray path = QFile::encodeName(dir.filePath("zem_glintforge.lock"));
        // Opened without O_CREAT: a missing file means no instance has started yet, and the probe
        // must not create it.
        const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return false;
        // LOCK_NB makes the probe return at once instead of waiting for the holder. If it does get
        // the lock, the close below releases it again.
        const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        return busy;
    }

    // Waits after the kill so that the process is gone, and its lock with it, before the caller
    // probes or starts another instance.
    static void stop(QProcess& p)
    {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(10000);
        }
    }
};

TEST_F(SettingsModeTest, SecondInstanceEndsAtOnceWhileTheDialogIsOpen)
{
    for (const char* mode : {"/C", "/c:1234"}) {
        QProcess first;
        first.setProcessEnvironment(environment("offscreen"));
        first.start(kProgram, {"--show", show, mode});
        ASSERT_TRUE(first.waitForStarted()) << mode;
        // The second start has to come after the first one holds the lock, or it could win the
        // lock itself.
        ASSERT_TRUE(waitFor([&] { return lockHeldElsewhere(); }, 30000)) << mode;
        // The modal dialog keeps it running.
        EXPECT_FALSE(first.waitForFinished(500)) << mode << ": " << first.readAllStandardError().toStdString();

        // Both modes are tried because the screen saver and the settings dialog share one lock.
        for (const char* second : {"/S", "/C"}) {
            QProcess other;
            other.setProcessEnvironment(environment("offscreen"));
            other.start(kProgram, {"--show", show, second});
            ASSERT_TRUE(other.waitForFinished(15000)) << second;
            EXPECT_EQ(other.exitStatus(), QProcess::NormalExit);
            // Finding another instance is not an error, so the exit code is 0.
            EXPECT_EQ(other.exitCode(), 0) << second;
        }
        EXPECT_EQ(first.state(), QProcess::Running) << mode;
        stop(first);
        // The kernel drops a killed instance's lock.
        EXPECT_FALSE(lockHeldElsewhere());
    }
}

TEST_F(SettingsModeTest, DialogWindowAppearsOnARealDisplay)
{
    if (!XvfbServer::Installed())
        GTEST_SKIP() << "Xvfb is not installed";
    const XvfbServer& server = XvfbServer::Shared();
    ASSERT_TRUE(server.Ok()) << "Xvfb did not start";
    for (const char* mode : {"/C", "/c:1234"}) {
        QProcess first;
        // The offscreen platform creates no X window to search for, so this test needs the xcb
        // platform and the Xvfb display.
        QProcessEnvironment env = environment("xcb");
        env.insert("DISPLAY", server.Name());
        first.setProcessEnvironment(env);
        first.start(kProgram, {"--show", show, mode});
        ASSERT_TRUE(first.waitForStarted());
        EXPECT_TRUE(waitFor([&] { return windowTitled(server.X(), "Screen Saver Setting") != 0; }, 30000))
            << mode << ": " << first.readAllStandardError().toStdString();
        stop(first);
    }
}

} // namespace
