// The run modes' entry: checks that the file carries a show, builds the run window
// (FormCreate), shows it full screen or inside the preview host and runs the message loop
// until the show closes, the host window goes away or the process is asked to end (SIGTERM,
// as screen-saver daemons do).
#include "show/ShowEntry.h"

#include "platform/ForeignWindow.h"
#include "platform/MessageBox.h"
#include "platform/ShowFile.h"
#include "project/ProjectInfo.h"
#include "show/Run.h"
#include "show/ShowCheck.h"
#include "show/Trace.h"

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace gf {

namespace {

int g_signalPipe[2] = {-1, -1};

void onTerminate(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the message loop normally, so the window is destroyed and the
// temporary media file removed.
void quitOnTerminate(QObject* owner)
{
    if (g_signalPipe[0] < 0) {
        if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
    }
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [] {
        char buffer[16];
        while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        QCoreApplication::exit(0);
    });
    struct sigaction action{};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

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

    const QString problem = ShowFileProblem(start.ShowFile);
    if (!problem.isEmpty()) {
        report(problem, !start.Preview);
        return 1;
    }

    TfRun run;
    RunOptions options;
    options.ShowFile = start.ShowFile;
    options.Preview = start.Preview;
    options.HostWindow = static_cast<unsigned long>(start.HostWindow);
    try {
        run.FormCreate(options);
    } catch (const std::exception& error) {
        report(QString::fromLocal8Bit(error.what()), !start.Preview);
        return 1;
    }

    QObject::connect(&run, &TfRun::Finished, qApp, [] { QCoreApplication::exit(0); });
    quitOnTerminate(&run);
    std::unique_ptr<ForeignWindowWatch> hostWatch;
    if (start.Preview) {
        hostWatch = std::make_unique<ForeignWindowWatch>(options.HostWindow, 200);
        QObject::connect(hostWatch.get(), &ForeignWindowWatch::HostGone, qApp, [] {
            Trace("preview host window gone");
            QCoreApplication::exit(0);
        });
        run.show();
    } else {
        run.showFullScreen();
        run.raise();
        run.activateWindow();
    }
    return QApplication::exec();
}

} // namespace gf
