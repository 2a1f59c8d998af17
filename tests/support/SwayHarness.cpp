/*
 * Starts a headless sway in temporary folders and runs client programs against it. The constructor
 * writes a config, launches sway and waits for its two sockets; the Wayland display name it finds
 * is what makes Ok() true. Start is the common path for clients: it applies Environment() and, for
 * root, the switch of user through asUser. Run, Screenshot, Query and Key build on it and wait for
 * their program to end.
 */
#include "support/SwayHarness.h"

#include "TestPaths.h"
#include "support/XvfbHarness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <sys/stat.h>
#include <unistd.h>

namespace sway {

namespace {

constexpr uid_t kUser = 65534; // nobody
bool asRoot() { return ::geteuid() == 0; }

// Ownership and mode 0700 go together: once root has given the folder away, the unprivileged user
// can work in it and other ordinary users cannot enter.
void handOver(const QString& path)
{
    if (asRoot())
        [[maybe_unused]] const int ignored = ::chown(path.toLocal8Bit().constData(), kUser, kUser);
    ::chmod(path.toLocal8Bit().constData(), 0700);
}

} // namespace

QString SwayServer::Missing()
{
    for (const char* tool : {"sway", "grim", "swaymsg"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return QString("%1 is not installed").arg(tool);
    if (asRoot() && QStandardPaths::findExecutable("setpriv").isEmpty())
        return "setpriv is not installed (sway does not run as root)";
    if (asRoot()) {
        // The client user must reach the program under test.
        QProcess probe;
        // Uses the same user, group and cleared group list as asUser, so the probe meets the same
        // folder permissions as a real client. The ids here must stay equal to kUser.
        probe.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "test", "-x",
                                GLINTFORGE_BINARY_DIR "/glintforge"});
        if (!probe.waitForFinished(5000) || probe.exitCode() != 0)
            return "the user nobody cannot run the build's glintforge (a folder on its path is closed)";
    }
    return QString();
}

SwayServer::SwayServer(int outputs, QSize size)
{
    // Each early return leaves display_ empty, so Ok() reports false instead of the constructor
    // throwing.
    if (!Missing().isEmpty() || !runtime_.isValid() || !work_.isValid())
        return;
    handOver(runtime_.path());
    handOver(work_.path());
    QString config;
    // Outputs sit edge to edge: at 640 wide, HEADLESS-1 is at x 0 and HEADLESS-2 at x 640.
    for (int i = 1; i <= outputs; ++i)
        config += QString("output HEADLESS-%1 mode %2x%3 position %4 0\n")
                      .arg(i).arg(size.width()).arg(size.height()).arg((i - 1) * size.width());
    const QString configFile = work_.filePath("sway.conf");
    QFile file(configFile);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(config.toUtf8());
    // Closing flushes the text to disk before sway reads it.
    file.close();

    QProcessEnvironment env = Environment();
    // Environment() starts from the system's variables, so a desktop session's own display and
    // socket could still be in it; the new compositor must not inherit them.
    env.remove("WAYLAND_DISPLAY");
    env.remove("SWAYSOCK");
    env.insert("WLR_BACKENDS", "headless");
    env.insert("WLR_HEADLESS_OUTPUTS", QString::number(outputs));
    env.insert("WLR_LIBINPUT_NO_DEVICES", "1");
    // The pixman renderer draws in software, so no GPU is needed.
    env.insert("WLR_RENDERER", "pixman");
    sway_.setProcessEnvironment(env);
    // Merged, so that Log() also gets what sway writes to its error output.
    sway_.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList command = asUser("sway", {"-c", configFile});
    sway_.start(command.first(), command.mid(1));
    if (!sway_.waitForStarted(5000))
        return;
    // Ready once both its sockets are there.
    xvfb::waitFor([&] {
        const QDir dir(runtime_.path());
        // The pattern accepts wayland-1 but not a companion name such as wayland-1.lock.
        const QStringList displays = dir.entryList({"wayland-*"}, QDir::System).filter(QRegularExpression("^wayland-\\d+$"));
        const QStringList ipc = dir.entryList({"sway-ipc.*"}, QDir::System);
        // If sway has already exited, true ends the wait early with display_ still empty.
        // Otherwise false keeps waiting until both sockets exist, so display_ and ipc_ are set
        // together.
        if (displays.isEmpty() || ipc.isEmpty())
            return sway_.state() == QProcess::NotRunning;
        display_ = displays.first();
        ipc_ = dir.filePath(ipc.first());
        return true;
    }, 10000);
    // The outputs are configured a moment after the sockets appear.
    if (Ok())
        xvfb::waitFor([&] { return Query("get_outputs").count("\"active\": true") >= outputs; }, 5000);
}

SwayServer::~SwayServer()
{
    // Asks sway to quit, and kills it if it is still running after 3 seconds. sway_ is declared
    // after the temporary folders, so they are removed only after the process object is gone.
    if (sway_.state() != QProcess::NotRunning) {
        sway_.terminate();
        if (!sway_.waitForFinished(3000))
            sway_.kill();
        sway_.waitForFinished(1000);
    }
}

// Reading takes the text out of the buffer, so a second call gives only newer output. readAll is
// not const, hence the cast.
QString SwayServer::Log() const { return QString::fromLocal8Bit(const_cast<QProcess&>(sway_).readAll()); }

QProcessEnvironment SwayServer::Environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.insert("XDG_RUNTIME_DIR", runtime_.path());
    env.insert("HOME", work_.path());
    env.insert("XDG_CONFIG_HOME", work_.path());
    // Both names are unknown until the sockets have been found; the constructor itself calls this
    // before then.
    if (!display_.isEmpty())
        env.insert("WAYLAND_DISPLAY", display_);
    if (!ipc_.isEmpty())
        env.insert("SWAYSOCK", ipc_);
    env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    // Turns off the leak check in clients built with AddressSanitizer, and replaces any options
    // inherited from the system.
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    return env;
}

QStringList SwayServer::asUser(const QString& program, const QStringList& arguments) const
{
    if (!asRoot())
        return QStringList{program} + arguments;
    // The -- ends setpriv's own options, so the program's arguments pass through untouched.
    // setpriv then executes the program in its own place, so the QProcess controls the program
    // directly.
    return QStringList{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", program} + arguments;
}

void SwayServer::Start(QProcess& process, const QString& program, const QStringList& arguments,
                       const QStringList& extraEnvironment) const
{
    QProcessEnvironment env = Environment();
    // Splits at the first equals sign only: A=b=c sets A to b=c. These come last and so override
    // the values from Environment().
    for (const QString& assignment : extraEnvironment)
        env.insert(assignment.section('=', 0, 0), assignment.section('=', 1));
    process.setProcessEnvironment(env);
    const QStringList command = asUser(program, arguments);
    process.start(command.first(), command.mid(1));
    process.waitForStarted(5000);
}

QByteArray SwayServer::Run(const QString& program, const QStringList& arguments, int timeoutMs) const
{
    QProcess process;
    Start(process, program, arguments);
    // An empty answer can mean a failed start, a timeout, a crash or a nonzero exit code, but also
    // a client that succeeded and printed nothing.
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QByteArray();
    return process.readAllStandardOutput();
}

QImage SwayServer::Screenshot(const QString& output) const
{
    const QString file = work_.filePath("shot-" + output + ".png");
    // An older shot of the same output must go first, or it could be taken for the new one.
    QFile::remove(file);
    QProcess process;
    Start(process, "grim", {"-o", output, file});
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return QImage();
    // One fixed format lets tests compare pixels without regard to how the PNG was stored.
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

QByteArray SwayServer::Query(const QString& type) const
{
    return Run("swaymsg", {"-t", type});
}

bool SwayServer::Key(const QString& keyName) const
{
    // wtype is checked here and not in Missing(), so the other tests can run without it.
    if (QStandardPaths::findExecutable("wtype").isEmpty())
        return false;
    QProcess process;
    // wtype makes a new keyboard: clients bind it when the compositor announces it, so the key
    // waits a moment or it would come before anyone listens.
    Start(process, "wtype", {"-s", "700", "-k", keyName});
    return process.waitForFinished(5000) && process.exitCode() == 0;
}

} // namespace sway
