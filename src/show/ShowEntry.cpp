// The run modes' entry: checks that the file carries a show, builds the run window
// (FormCreate), shows it full screen or inside the host window and runs the message loop
// until the show closes, the host window goes away or the process is asked to end (SIGTERM,
// as screen-saver daemons do; see Termination.h).
#include "show/ShowEntry.h"

#include "platform/x11/ForeignWindow.h"
#include "platform/x11/MessageBox.h"
#include "platform/store/ShowFile.h"
#include "project/ProjectInfo.h"
#include "show/Run.h"
#include "show/ShowCheck.h"
#include "show/Termination.h"
#include "show/Trace.h"

#include <QApplication>
#include <QGuiApplication>
#include <cstdio>

namespace gf {

namespace {

void report(const QString& text, bool messageBox)
{
    std::fprintf(stderr, "glintforge: %s\n", text.toLocal8Bit().constData());
    if (messageBox)
        ShowErrorMessage(text);
}

} // namespace

int RunShow(const ShowStart& start)
{
    SetTraceSink(start.Trace ? StderrTraceSink() : TraceSink());
    // The run window is a tool window, which Qt leaves out when it decides that the last
    // window has closed: closing a message box or the settings dialog would end the show.
    // The show ends through Finished or a termination request instead.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    const QString problem = ShowFileProblem(start.ShowFile);
    if (!problem.isEmpty()) {
        report(problem, !start.Preview && !start.DaemonWindow);
        return 1;
    }

    TfRun run;
    RunOptions options;
    options.ShowFile = start.ShowFile;
    options.Preview = start.Preview;
    options.DaemonWindow = start.DaemonWindow;
    options.HostWindow = static_cast<unsigned long>(start.HostWindow);
    try {
        run.FormCreate(options);
    } catch (const std::exception& error) {
        report(QString::fromLocal8Bit(error.what()), !start.Preview && !start.DaemonWindow);
        return 1;
    }
    if (TerminationRequested())
        return 0;

    QObject::connect(&run, &TfRun::Finished, qApp, [] { QCoreApplication::exit(0); });
    std::unique_ptr<ForeignWindowWatch> hostWatch;
    if (options.HostWindow != 0) {
        hostWatch = std::make_unique<ForeignWindowWatch>(options.HostWindow, 200);
        QObject::connect(hostWatch.get(), &ForeignWindowWatch::HostGone, qApp,
                         [] { RequestTermination("host window gone"); });
        run.show();
    } else {
        run.showFullScreen();
        run.raise();
        run.activateWindow();
    }
    // The first item starts from the event loop once the window is on the screen, so
    // everything it does (a message box included) runs inside the loop that a termination
    // request ends.
    return QApplication::exec();
}

} // namespace gf
