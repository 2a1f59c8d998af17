// A saver installed for MATE, met by the real mate-screensaver on a private X server and
// session bus: the settings app finds it in its list and previews it in its own window, and
// the daemon runs it full screen on `mate-screensaver-command --activate` and ends it on
// --deactivate. MATE runs savers only from its hack folder under /usr, so the test installs
// there under a name of its own and uninstalls again; it skips without root or without MATE.
#include "TestPaths.h"
#include "run/RunFixture.h"
#include "support/ToolRun.h"
#include "support/XvfbHarness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace xvfb;
using gf::test::tool;

namespace {

// The processes running program (by their executable).
std::vector<pid_t> processesOf(const QString& program)
{
    std::vector<pid_t> found;
    const QString wanted = QFileInfo(program).canonicalFilePath();
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (number && QFileInfo("/proc/" + entry + "/exe").symLinkTarget() == wanted)
            found.push_back(pid);
    }
    return found;
}

// Uninstalls on every way out of the test, and ends any saver process it left.
struct Installed {
    QString name, program;
    ~Installed()
    {
        for (const pid_t pid : processesOf(program))
            ::kill(pid, SIGKILL);
        tool({"uninstall", name, "--prefix", "/usr"});
    }
};

} // namespace

TEST(MateScreensaver, ListsPreviewsAndRunsAnInstalledSaver)
{
    if (QStandardPaths::findExecutable("mate-screensaver").isEmpty() ||
        QStandardPaths::findExecutable("mate-screensaver-preferences").isEmpty())
        GTEST_SKIP() << "mate-screensaver is not installed";
    if (::geteuid() != 0 || !QFileInfo("/usr/lib").isWritable())
        GTEST_SKIP() << "installing into /usr needs root";
    if (!XvfbServer::Installed())
        GTEST_SKIP() << "Xvfb is not installed";
    runtest::App();
    XvfbServer server;
    ASSERT_TRUE(server.Ok());
    SessionBus bus;
    if (bus.Address().isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";

    // A saver as pack makes it: a red picture centred on blue, held for a minute.
    QTemporaryDir dir;
    const QString name = QString("glintforge-e2e-%1").arg(::getpid());
    QFile picture(dir.filePath("red.png"));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write(runtest::SolidPng(QSize(400, 300), Qt::red));
    picture.close();
    QFile manifest(dir.filePath("show.json"));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.write(R"({"ProjectName": "Glintforge E2E", "HoldTime": 60, "RandomPosition": false,
        "Items": [{"File": "red.png", "EffectsOn": false, "BackKinds": "0;", "BackColor": "#0000FF",
                   "RandomBackColor": false, "ShowNotes": false}]})");
    manifest.close();
    const QString saver = dir.filePath(name);
    const gf::test::ToolRun packed =
        tool({"pack", manifest.fileName(), "-o", saver, "--player", GLINTFORGE_BINARY_DIR "/glintforge"});
    ASSERT_EQ(packed.exitCode, 0) << packed.err.toStdString();
    const gf::test::ToolRun installed = tool({"install", saver, "--prefix", "/usr"});
    ASSERT_EQ(installed.exitCode, 0) << installed.err.toStdString();
    const Installed guard{name, "/usr/lib/glintforge/" + name};

    // MATE's settings: this saver alone, no lock, no idle start (a key file, not dconf).
    const QString config = dir.filePath("config");
    ASSERT_TRUE(QDir().mkpath(config + "/glib-2.0/settings"));
    QFile keyfile(config + "/glib-2.0/settings/keyfile");
    ASSERT_TRUE(keyfile.open(QIODevice::WriteOnly));
    keyfile.write("[org/mate/screensaver]\nmode='single'\nthemes=['screensavers-" + name.toUtf8() +
                  "']\nlock-enabled=false\nidle-activation-enabled=false\n");
    keyfile.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", server.Name());
    env.insert("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    env.insert("GSETTINGS_BACKEND", "keyfile");
    env.insert("XDG_CONFIG_HOME", config);
    env.insert("XDG_RUNTIME_DIR", dir.path());
    env.insert("HOME", dir.path());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("GLINTFORGE_REGISTRY", dir.filePath("registry.reg"));
    env.insert("GLINTFORGE_AUDIO", "null");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    const auto start = [&env](QProcess& p, const QString& program, const QStringList& args = {}) {
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(program, args);
        return p.waitForStarted(5000);
    };

    // The settings app previews the chosen saver, which it finds only when its list holds it.
    {
        QProcess preferences;
        ASSERT_TRUE(start(preferences, "mate-screensaver-preferences"));
        EXPECT_TRUE(waitFor([&] { return !processesOf(guard.program).empty(); }, 30000)) << "no preview";
        preferences.terminate();
        preferences.waitForFinished(5000);
        // The preview ends with its host window.
        EXPECT_TRUE(waitFor([&] { return processesOf(guard.program).empty(); }, 10000));
    }

    // The daemon runs it full screen: the red picture on its blue background.
    QProcess daemon;
    ASSERT_TRUE(start(daemon, "mate-screensaver", {"--no-daemon"}));
    const auto command = [&](const QString& what) {
        QProcess c;
        return start(c, "mate-screensaver-command", {what}) && c.waitForFinished(10000) && c.exitCode() == 0;
    };
    ASSERT_TRUE(waitFor([&] { return command("--query"); }, 20000)) << "the daemon did not come up";
    ASSERT_TRUE(command("--activate"));
    Display* x = server.X();
    EXPECT_TRUE(waitFor([&] { return rootPixel(x, kWidth / 2, kHeight / 2) == 0xFF0000 && rootPixel(x, kWidth / 2, 5) == 0x0000FF; },
                        30000))
        << std::hex << rootPixel(x, kWidth / 2, kHeight / 2);
    EXPECT_EQ(processesOf(guard.program).size(), 1u);
    ASSERT_TRUE(command("--deactivate"));
    EXPECT_TRUE(waitFor([&] { return processesOf(guard.program).empty(); }, 10000)) << "the saver outlived the daemon's end";
    daemon.terminate();
    daemon.waitForFinished(5000);
}
