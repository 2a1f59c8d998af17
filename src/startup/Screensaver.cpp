// Process entry. Order: the ending signals, options (--help and --version answer at once),
// the single-instance guard "zem_glintforge" (a second instance ends at once, silently, in
// every mode and with any arguments), the application object, then the mode: "/C" runs the
// settings dialog, "/S" or nothing the full-screen show, "/P ID" the show inside the preview
// host ID, --window-id ID (or --root) the show filling a screen-saver daemon's window.
#include "startup/Screensaver.h"

#include "platform/text/CodePages.h"
#include "platform/store/InstanceLock.h"
#include "project/ProjectInfo.h"
#include "settings/SettingsEntry.h"
#include "show/ShowEntry.h"
#include "show/Termination.h"

#include <QApplication>
#include <QFileInfo>
#include <cstdio>
#include <unistd.h>

namespace gf {

unsigned long long ParseWindowId(const QString& text, bool* ok)
{
    const QString t = text.trimmed();
    const bool hex = t.startsWith("0x", Qt::CaseInsensitive);
    const unsigned long long id = hex ? t.mid(2).toULongLong(ok, 16) : t.toULongLong(ok, 10);
    if (id == 0)
        *ok = false;
    return id;
}

CommandLine ParseCommandLine(const QStringList& args)
{
    CommandLine cl;
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (!a.startsWith("--")) {
            rest << a;
            continue;
        }
        if (a == "--show") {
            if (i + 1 >= args.size()) {
                cl.Mode = RunMode::Invalid;
                cl.Error = "--show needs a file name";
                return cl;
            }
            cl.ShowFile = args[++i];
        } else if (a.startsWith("--show=")) {
            cl.ShowFile = a.mid(7);
        } else if (a == "--codepage") {
            cl.CodePage = i + 1 < args.size() ? CodePageFromName(args[++i]) : 0;
            if (cl.CodePage == 0) {
                cl.Mode = RunMode::Invalid;
                cl.Error = "--codepage needs a code page such as windows-1251 or cp932";
                return cl;
            }
        } else if (a == "--trace") {
            cl.Trace = true;
        } else if (a == "--root") {
            cl.DaemonRoot = true;
        } else if (a == "--window-id") {
            bool ok = false;
            const unsigned long long id = i + 1 < args.size() ? ParseWindowId(args[++i], &ok) : 0;
            if (!ok) {
                cl.Mode = RunMode::Invalid;
                cl.Error = "--window-id needs an X11 window id";
                return cl;
            }
            cl.Mode = RunMode::DaemonWindow;
            cl.HostWindow = id;
        } else if (a == "--help") {
            cl.Help = true;
        } else if (a == "--version") {
            cl.Version = true;
        } else {
            cl.Mode = RunMode::Invalid;
            cl.Error = QString("unknown option %1").arg(a);
            return cl;
        }
    }
    if (rest.isEmpty() || cl.Mode == RunMode::DaemonWindow)
        return cl;
    const QString mode = rest.first().left(2).toUpper();
    if (mode == "/C") {
        cl.Mode = RunMode::Settings;
    } else if (mode == "/S") {
        cl.Mode = RunMode::FullScreen;
    } else if (mode == "/P") {
        bool ok = false;
        const unsigned long long id = rest.size() > 1 ? rest[1].toULongLong(&ok, 10) : 0;
        if (!ok || id == 0) {
            cl.Mode = RunMode::Invalid;
            cl.Error = "/P needs the host window's id in decimal";
        } else {
            cl.Mode = RunMode::Preview;
            cl.HostWindow = id;
        }
    } else {
        cl.Mode = RunMode::Invalid;
        cl.Error = QString("unknown mode '%1' (use /S, /P WINDOW-ID or /C)").arg(rest.first());
    }
    return cl;
}

void UseDaemonWindow(CommandLine& cl, const QString& daemonWindow)
{
    bool ok = false;
    const unsigned long long id = ParseWindowId(daemonWindow, &ok);
    if (ok) {
        cl.Mode = RunMode::DaemonWindow;
        cl.HostWindow = id;
    }
}

namespace {

const char* const kUsage =
    "usage: glintforge [--show FILE] [--trace] [/S | /P WINDOW-ID | /C]\n"
    "  /S (or nothing)  play the show full screen\n"
    "  /P WINDOW-ID     play the show inside the X11 window WINDOW-ID (decimal)\n"
    "  /C               open the viewer's settings dialog\n"
    "  --show FILE      read the show from FILE instead of this program file\n"
    "  --trace          print one line per show event on stderr\n"
    "  --codepage NAME  read the show's texts in code page NAME (e.g. windows-1251)\n"
    "  --window-id ID   fill the X11 window ID (decimal or 0x hex) of a screen-saver daemon:\n"
    "                   full-screen rules, but no cursor, no closing events and no password;\n"
    "                   the daemon ends the show (SIGTERM)\n"
    "  --root           full screen; fills $XSCREENSAVER_WINDOW as --window-id when the daemon\n"
    "                   sets it\n"
    "  --help, --version\n";

QString ownProgramFile()
{
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return QString();
    return QString::fromLocal8Bit(buffer, static_cast<qsizetype>(n));
}

} // namespace

int ScreensaverMain(int argc, char** argv)
{
    // Before anything is written anywhere: a daemon may end the saver at any moment.
    InstallTerminationSignals();
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    CommandLine cl = ParseCommandLine(args);
    if (cl.Help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (cl.Version) {
        std::printf("glintforge %s\n", GLINTFORGE_VERSION);
        return 0;
    }

    // A second instance ends silently, whatever it was asked to do.
    InstanceLock lock("zem_glintforge");
    if (!lock.Acquired())
        return 0;

    if (cl.DaemonRoot && cl.Mode == RunMode::FullScreen)
        UseDaemonWindow(cl, qEnvironmentVariable("XSCREENSAVER_WINDOW"));
    if (cl.Mode == RunMode::Invalid) {
        std::fprintf(stderr, "glintforge: %s\n%s", qPrintable(cl.Error), kUsage);
        return 2;
    }

    TProjectInfo::ForceCodePage(cl.CodePage);

    if (cl.ShowFile.isEmpty())
        cl.ShowFile = ownProgramFile();

    QApplication app(argc, argv);
    WatchTermination();
    int status = 0;
    if (cl.Mode == RunMode::Settings) {
        status = RunSettingsDialog(cl.ShowFile);
    } else {
        ShowStart start;
        start.ShowFile = cl.ShowFile;
        start.Preview = cl.Mode == RunMode::Preview;
        start.DaemonWindow = cl.Mode == RunMode::DaemonWindow;
        start.HostWindow = cl.HostWindow;
        start.Trace = cl.Trace;
        status = RunShow(start);
    }
    lock.Close();
    return status;
}

} // namespace gf
