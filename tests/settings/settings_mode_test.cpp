// The real program in "/C" mode: it opens the settings dialog and holds the single-instance
// lock meanwhile, so a second start ends at once.
#include "TestPaths.h"
#include "settings/TinyShow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString kProgram = QStringLiteral(GLINTFORGE_BINARY_DIR "/glintforge");

class SettingsModeTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString show;

    void SetUp() override
    {
        TinyShow tiny;
        tiny.Fields = {{30, "Sunset.ssp"}, {42, "File"}, {54, "OK"}, {55, "Cancel"}, {50, "Normal"}};
        show = dir.filePath("show.scr");
        ASSERT_TRUE(tiny.Write(show));
    }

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
        const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        return busy;
    }

    static void stop(QProcess& p)
    {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(10000);
        }
    }
};

bool waitFor(const std::function<bool()>& condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        if (condition())
            return true;
        QThread::msleep(50);
    }
    return condition();
}

TEST_F(SettingsModeTest, SecondInstanceEndsAtOnceWhileTheDialogIsOpen)
{
    for (const char* mode : {"/C", "/c:1234"}) {
        QProcess first;
        first.setProcessEnvironment(environment("offscreen"));
        first.start(kProgram, {"--show", show, mode});
        ASSERT_TRUE(first.waitForStarted()) << mode;
        ASSERT_TRUE(waitFor([&] { return lockHeldElsewhere(); }, 30000)) << mode;
        // The modal dialog keeps it running.
        EXPECT_FALSE(first.waitForFinished(500)) << mode << ": " << first.readAllStandardError().toStdString();

        for (const char* second : {"/S", "/C"}) {
            QProcess other;
            other.setProcessEnvironment(environment("offscreen"));
            other.start(kProgram, {"--show", show, second});
            ASSERT_TRUE(other.waitForFinished(15000)) << second;
            EXPECT_EQ(other.exitStatus(), QProcess::NormalExit);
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
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    const QString xwininfo = QStandardPaths::findExecutable("xwininfo");
    if (xvfb.isEmpty() || xwininfo.isEmpty())
        GTEST_SKIP() << "Xvfb or xwininfo is not installed";
    int display = 0;
    for (int n = 171; n < 400 && !display; ++n)
        if (!QFile::exists(QString("/tmp/.X%1-lock").arg(n)) && !QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n)))
            display = n;
    ASSERT_NE(display, 0);
    const QString name = QString(":%1").arg(display);
    QProcess server;
    server.start(xvfb, {name, "-screen", "0", "800x600x24", "-nolisten", "tcp"});
    ASSERT_TRUE(server.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return QFile::exists(QString("/tmp/.X11-unix/X%1").arg(display)); }, 10000));

    auto windowTitles = [&] {
        QProcess info;
        info.start(xwininfo, {"-display", name, "-root", "-tree"});
        info.waitForFinished(10000);
        return QString::fromLocal8Bit(info.readAllStandardOutput());
    };
    for (const char* mode : {"/C", "/c:1234"}) {
        QProcess first;
        QProcessEnvironment env = environment("xcb");
        env.insert("DISPLAY", name);
        first.setProcessEnvironment(env);
        first.start(kProgram, {"--show", show, mode});
        ASSERT_TRUE(first.waitForStarted());
        EXPECT_TRUE(waitFor([&] { return windowTitles().contains("\"Screen Saver Setting\""); }, 30000))
            << mode << ": " << first.readAllStandardError().toStdString();
        stop(first);
    }
    server.terminate();
    if (!server.waitForFinished(5000)) {
        server.kill();
        server.waitForFinished(5000);
    }
}

} // namespace
