// Process entry. Order: the ending signals, options (--help and --version answer at once),
// the single-instance guard "zem_glintforge" (a second instance ends at once, silently, in
// every mode and with any arguments, except in a daemon's window), the display, the
// application object, then the mode: "/C" runs the settings dialog, "/S" or nothing the
// full-screen show, "/P ID" the show inside the preview host ID, --window-id ID (or --root)
// the show filling a screen-saver daemon's window. Last, an ending signal ends the process.
#include "startup/Screensaver.h"

#include "startup/IdleWatcher.h"
#include "platform/text/CodePages.h"
#include "platform/store/InstanceLock.h"
#include "platform/store/TempFolder.h"
#include "platform/x11/ScreenSaverInhibit.h"
#include "project/ProjectInfo.h"
#include "settings/SettingsEntry.h"
#include "show/ShowEntry.h"
#include "show/Termination.h"
#include "platform/Trace.h"
#include "platform/Errors.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <memory>
#include <cstdio>
#include <optional>
#include <unistd.h>
// Xlib last: its macros (None, Bool, Status) clash with Qt's headers.
#include <X11/Xlib.h>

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

namespace {

// One option: what its value must be ("needs"; nullptr: it takes none) and how it applies.
// apply answers false for a value it cannot use.
struct Option {
    const char* name;
    const char* needs;
    bool (*apply)(CommandLine& cl, const QString& value);
};

const Option kOptions[] = {
    {"show", "a file name", [](CommandLine& cl, const QString& v) { cl.ShowFile = v; return !v.isEmpty(); }},
    {"codepage", "a code page such as windows-1251 or cp932",
     [](CommandLine& cl, const QString& v) {
         cl.CodePageName = v;
         return (cl.CodePage = CodePageFromName(v)) != 0;
     }},
    {"trace", nullptr, [](CommandLine& cl, const QString&) { return cl.Trace = true; }},
    {"root", nullptr, [](CommandLine& cl, const QString&) { return cl.DaemonRoot = true; }},
    {"window-id", "an X11 window id",
     [](CommandLine& cl, const QString& v) {
         bool ok = false;
         cl.HostWindow = ParseWindowId(v, &ok);
         cl.Mode = RunMode::DaemonWindow;
         return ok;
     }},
    {"window", nullptr, [](CommandLine& cl, const QString&) { cl.Mode = RunMode::OwnWindow; return true; }},
    {"fps", nullptr, [](CommandLine& cl, const QString&) { return cl.FrameRate = true; }},
    {"folder", "a folder", [](CommandLine& cl, const QString& v) { cl.Folder.Folder = v; return !v.isEmpty(); }},
    {"recursive", nullptr, [](CommandLine& cl, const QString&) { return cl.FolderOptions = cl.Folder.Recursive = true; }},
    {"order", "name or date",
     [](CommandLine& cl, const QString& v) {
         cl.FolderOptions = true;
         cl.Folder.ByDate = v == "date";
         return v == "date" || v == "name";
     }},
    {"random", nullptr, [](CommandLine& cl, const QString&) { return cl.FolderOptions = cl.Folder.Random = true; }},
    {"hold", "a number of seconds from 1 to 3600",
     [](CommandLine& cl, const QString& v) {
         bool ok = false;
         cl.HoldSeconds = v.toInt(&ok);
         cl.Folder.HoldSeconds = cl.HoldSeconds; // a folder's show is written with it
         return ok && cl.HoldSeconds >= 1 && cl.HoldSeconds <= 3600;
     }},
    {"captions", nullptr, [](CommandLine& cl, const QString&) { return cl.FolderOptions = cl.Folder.Captions = true; }},
    {"all-outputs", nullptr, [](CommandLine& cl, const QString&) { return cl.AllOutputs = true; }},
    {"idle", "a number of minutes greater than 0 (at most 1440)",
     [](CommandLine& cl, const QString& v) {
         bool ok = false;
         cl.IdleMinutes = v.toDouble(&ok);
         return ok && cl.IdleMinutes > 0 && cl.IdleMinutes <= 1440;
     }},
    {"display", "an X display name such as :0", [](CommandLine& cl, const QString& v) { cl.Display = v; return !v.isEmpty(); }},
    {"help", nullptr, [](CommandLine& cl, const QString&) { return cl.Help = true; }},
    {"h", nullptr, [](CommandLine& cl, const QString&) { return cl.Help = true; }},
    {"version", nullptr, [](CommandLine& cl, const QString&) { return cl.Version = true; }},
};

const Option* findOption(const QString& name)
{
    for (const Option& option : kOptions)
        if (name == QLatin1String(option.name))
            return &option;
    return nullptr;
}

CommandLine invalid(CommandLine cl, const QString& error)
{
    cl.Mode = RunMode::Invalid;
    cl.Error = error;
    return cl;
}

} // namespace

CommandLine ParseCommandLine(const QStringList& args)
{
    CommandLine cl;
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (!a.startsWith('-') || a.size() < 2) {
            rest << a;
            continue;
        }
        QString name = a.mid(a.startsWith(QLatin1String("--")) ? 2 : 1);
        QString value;
        const qsizetype equals = name.indexOf('=');
        if (equals >= 0) {
            value = name.mid(equals + 1);
            name.truncate(equals);
        }
        const Option* option = findOption(name);
        if (!option || (equals >= 0 && !option->needs))
            return invalid(cl, QString("unknown option %1").arg(a));
        const QString needs = QString("--%1 needs %2").arg(name, option->needs ? option->needs : "");
        if (option->needs && equals < 0) {
            if (i + 1 >= args.size())
                return invalid(cl, needs);
            value = args[++i];
        }
        if (!option->apply(cl, value))
            return invalid(cl, needs);
    }
    if (!cl.Folder.Folder.isEmpty() && !cl.ShowFile.isEmpty())
        return invalid(cl, "--show and --folder exclude each other");
    if (cl.FolderOptions && cl.Folder.Folder.isEmpty())
        return invalid(cl, "--recursive, --order, --random and --captions go with --folder");
    if (cl.IdleMinutes > 0) {
        // The watcher plays the show full screen: /S or nothing.
        if (cl.Mode != RunMode::FullScreen || cl.DaemonRoot ||
            (!rest.isEmpty() && rest.first().left(2).toUpper() != "/S"))
            return invalid(cl, "--idle plays the show full screen: it goes with /S or nothing");
        cl.Mode = RunMode::IdleWatch;
        return cl;
    }
    if (rest.isEmpty() || cl.Mode == RunMode::DaemonWindow || cl.Mode == RunMode::OwnWindow)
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

bool PlaysInADaemonsWindow(const CommandLine& cl)
{
    return cl.DaemonRoot || cl.Mode == RunMode::DaemonWindow || cl.Mode == RunMode::OwnWindow;
}

namespace {

const char* const kUsage =
    "usage: glintforge [--show FILE] [--hold S] [--trace] [/S | /P WINDOW-ID | /C]\n"
    "       glintforge --folder DIR [--recursive] [--order name|date] [--random] [--hold S]\n"
    "                  [--captions] [/S | /P WINDOW-ID | /C]\n"
    "       glintforge --idle MINUTES [--show FILE | --folder DIR ...]\n"
    "  /S (or nothing)  play the show full screen (on the output with the pointer)\n"
    "  /P WINDOW-ID     play the show inside the X11 window WINDOW-ID (decimal)\n"
    "  /C               open the viewer's settings dialog\n"
    "  --show FILE      read the show from FILE instead of this program file\n"
    "  --folder DIR     play the pictures, clips and music of DIR as they are, read again\n"
    "                   between rounds (--recursive: its folders too; --order name|date;\n"
    "                   --random; --captions: the file names); HEIC, AVIF and WebP\n"
    "                   photos are converted for the run\n"
    "  --hold S         each picture stays S seconds (1 to 3600) in this run, whatever the\n"
    "                   show says\n"
    "  --all-outputs    full screen on every output\n"
    "  --idle MINUTES   stay running, and play the show full screen whenever the viewer has\n"
    "                   been idle MINUTES (e.g. 10, or 0.5); glintforge-tool install\n"
    "                   SAVER --autostart starts such a watcher at login\n"
    "  --trace          print one line per show event on stderr\n"
    "  --codepage NAME  read the show's texts in code page NAME (e.g. windows-1251)\n"
    "As screen-saver daemons start their hacks (also with one dash: -root, -window-id ...):\n"
    "  --window-id ID   fill the X11 window ID (decimal or 0x hex) of a screen-saver daemon:\n"
    "                   full-screen rules, but no cursor, no closing events and no password;\n"
    "                   the daemon ends the show (SIGTERM)\n"
    "  --root           full screen; fills $XSCREENSAVER_WINDOW as --window-id when the daemon\n"
    "                   sets it\n"
    "  --window         play in a window of its own, as in a daemon's window\n"
    "  --fps            show the frame rate in the top left corner\n"
    "  --display NAME   the X display to use instead of $DISPLAY\n"
    "  -h, --help, --version\n";

QString ownProgramFile()
{
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return QString();
    return QString::fromLocal8Bit(buffer, static_cast<qsizetype>(n));
}

// Qt's own notes (an unset XDG_RUNTIME_DIR, font fallbacks) are noise on a screen saver's
// stderr: they get through only with --trace. Critical errors always do.
bool g_qtNotes = false;
void quietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (g_qtNotes || type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

// Qt ends the process when its X11 platform cannot reach the display; we say so in one line.
// The probe's connection stays open until Qt has its own: an X server whose last client leaves
// resets itself, and Qt's connection would wait for that (a tenth of a second on Xvfb).
class DisplayProbe {
public:
    DisplayProbe()
    {
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        if (!platform.isEmpty() && !platform.startsWith("xcb")) {
            reachable_ = true;
            return;
        }
        display_ = XOpenDisplay(nullptr);
        reachable_ = display_ != nullptr;
        // A Wayland session without an X server (no XWayland): Qt is to take Wayland rather
        // than fail on X11.
        if (!reachable_ && platform.isEmpty() && !qgetenv("WAYLAND_DISPLAY").isEmpty()) {
            qputenv("QT_QPA_PLATFORM", "wayland");
            reachable_ = true;
        }
    }
    ~DisplayProbe() { Close(); }
    DisplayProbe(const DisplayProbe&) = delete;
    DisplayProbe& operator=(const DisplayProbe&) = delete;

    bool Reachable() const { return reachable_; }
    void Close()
    {
        if (display_)
            XCloseDisplay(display_);
        display_ = nullptr;
    }

private:
    Display* display_ = nullptr;
    bool reachable_ = false;
};

int runMode(int argc, char** argv, CommandLine& cl, DisplayProbe& probe)
{
    TProjectInfo::ForceCodePage(cl.CodePage);
    if (cl.ShowFile.isEmpty())
        cl.ShowFile = ownProgramFile();

    QApplication app(argc, argv);
    probe.Close();
    WatchTermination();
    std::function<QString()> readFolderAgain;
    std::unique_ptr<LiveFolder> folder;
    if (!cl.Folder.Folder.isEmpty()) {
        SetTraceSink(cl.Trace ? StderrTraceSink() : TraceSink()); // the first reading's lines too
        // The folder's show holds only records; it lives in the run's private folder, with
        // the stand-ins of photos the player cannot open as they are.
        if (TempFolder().isEmpty()) {
            std::fprintf(stderr, "glintforge: cannot make a private temporary folder\n");
            return 1;
        }
        // The folder is read again on a thread of its own; its lines are traced on this one.
        auto traceHere = [](const QString& line) {
            if (QThread::currentThread() == qApp->thread())
                Trace(line);
            else
                QMetaObject::invokeMethod(qApp, [line] { Trace(line); }, Qt::QueuedConnection);
        };
        folder = std::make_unique<LiveFolder>(cl.Folder, TempFolder() + "folder.show", TempFolder() + "folder", traceHere);
        try {
            folder->ReadNow();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "glintforge: %s\n", error.what());
            return 1;
        }
        cl.ShowFile = TempFolder() + "folder.show";
        UprightFolderPhotos();
        if (cl.Mode != RunMode::Settings)
            folder->ReadInBackground();
        readFolderAgain = [live = folder.get()] { return live->TakeNewShow(); };
    }
    // A preview host and a daemon's window are X11 windows; a Wayland session has neither.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
        (cl.Mode == RunMode::Preview || cl.Mode == RunMode::DaemonWindow)) {
        std::fprintf(stderr, "glintforge: %s plays only on X11, not in this Wayland session\n",
                     cl.Mode == RunMode::Preview ? "the preview (/P)" : "a screen-saver daemon's window (--window-id, --root)");
        return 1;
    }
    if (cl.Mode == RunMode::Settings)
        return RunSettingsDialog(cl.ShowFile);
    SweepStaleTempFolders();
    ShowStart start;
    start.ShowFile = cl.ShowFile;
    start.Preview = cl.Mode == RunMode::Preview;
    start.DaemonWindow = cl.Mode == RunMode::DaemonWindow;
    start.OwnWindow = cl.Mode == RunMode::OwnWindow;
    start.HostWindow = cl.HostWindow;
    start.FrameRate = cl.FrameRate;
    start.Trace = cl.Trace;
    start.AllOutputs = cl.AllOutputs;
    start.HoldSeconds = cl.HoldSeconds;
    start.ReadFolderAgain = readFolderAgain;
    return RunShow(start);
}

// The watcher plays the show through this program, with the options that choose and show it.
QStringList showArguments(const CommandLine& cl)
{
    QStringList arguments;
    if (!cl.ShowFile.isEmpty())
        arguments << "--show" << cl.ShowFile;
    if (!cl.Folder.Folder.isEmpty()) {
        arguments << "--folder" << cl.Folder.Folder << "--order" << (cl.Folder.ByDate ? "date" : "name")
                  << "--hold" << QString::number(cl.Folder.HoldSeconds);
        if (cl.Folder.Recursive)
            arguments << "--recursive";
        if (cl.Folder.Random)
            arguments << "--random";
        if (cl.Folder.Captions)
            arguments << "--captions";
    } else if (cl.HoldSeconds > 0) {
        arguments << "--hold" << QString::number(cl.HoldSeconds);
    }
    if (!cl.CodePageName.isEmpty())
        arguments << "--codepage" << cl.CodePageName;
    if (cl.AllOutputs)
        arguments << "--all-outputs";
    if (cl.FrameRate)
        arguments << "--fps";
    if (cl.Trace)
        arguments << "--trace";
    return arguments;
}

int runIdleWatch(int argc, char** argv, const CommandLine& cl)
{
    // One watcher a session; the show it starts takes the show's own guard.
    InstanceLock lock("zem_glintforge_idle");
    if (!lock.Acquired()) {
        if (cl.Trace)
            std::fputs("glintforge: an idle watcher runs already; this one ends\n", stderr);
        return 0;
    }
    if (!cl.Display.isEmpty())
        qputenv("DISPLAY", cl.Display.toLocal8Bit());
    g_qtNotes = cl.Trace;
    qInstallMessageHandler(quietQtMessages);
    QCoreApplication app(argc, argv);
    WatchTermination();
    IdleWatchStart start;
    start.Minutes = cl.IdleMinutes;
    start.Program = ownProgramFile();
    start.ShowArguments = showArguments(cl);
    start.Trace = cl.Trace;
    return RunIdleWatch(start);
}

} // namespace

int ScreensaverMain(int argc, char** argv)
{
    // Before anything is written anywhere: a daemon may end the saver at any moment.
    InstallTerminationSignals();
    NeverAutolaunchSessionBus();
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

    // A second instance ends silently, whatever it was asked to do; a daemon starts one hack
    // per monitor, so its windows are not guarded.
    std::optional<InstanceLock> lock;
    if (!PlaysInADaemonsWindow(cl) && cl.Mode != RunMode::IdleWatch) {
        lock.emplace("zem_glintforge");
        if (!lock->Acquired()) {
            if (cl.Trace)
                std::fputs("glintforge: another Glintforge show or its settings are open; this one ends\n", stderr);
            return 0;
        }
    }

    if (cl.Mode == RunMode::Invalid) {
        std::fprintf(stderr, "glintforge: %s\n%s", qPrintable(cl.Error), kUsage);
        return 2;
    }
    if (cl.Mode == RunMode::IdleWatch) {
        const int status = runIdleWatch(argc, argv, cl);
        EndBySignalIfAsked();
        return status;
    }
    if (!cl.Display.isEmpty())
        qputenv("DISPLAY", cl.Display.toLocal8Bit());
    if (cl.DaemonRoot && cl.Mode == RunMode::FullScreen)
        UseDaemonWindow(cl, qEnvironmentVariable("XSCREENSAVER_WINDOW"));
    DisplayProbe probe;
    if (!probe.Reachable()) {
        std::fprintf(stderr, "glintforge: cannot open the X display \"%s\"\n", qgetenv("DISPLAY").constData());
        return 1;
    }
    g_qtNotes = cl.Trace;
    qInstallMessageHandler(quietQtMessages);

    const int status = runMode(argc, argv, cl, probe);
    if (lock)
        lock->Close();
    EndBySignalIfAsked();
    return status;
}

} // namespace gf
