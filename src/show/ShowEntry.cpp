// The run modes' entry: checks that the file carries a show, builds the run window
// (FormCreate), shows it full screen or inside the host window and runs the message loop
// until the show closes, the host window goes away or the process is asked to end (SIGTERM,
// as screen-saver daemons do; see Termination.h).
#include "show/ShowEntry.h"

#include "platform/x11/ForeignWindow.h"
#include "platform/x11/MessageBox.h"
#include "platform/store/ShowFile.h"
#include "project/ProjectInfo.h"
#include "show/FrameRateLine.h"
#include "show/Run.h"
#include "show/ShowCheck.h"
#include "show/Termination.h"
#include "platform/Trace.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <cstdio>
#include <memory>

namespace gf {

namespace {

void report(const QString& text, bool messageBox)
{
    std::fprintf(stderr, "glintforge: %s\n", text.toLocal8Bit().constData());
    if (messageBox)
        ShowErrorMessage(text);
}

// "--window": a plain top-level window that the show fills as it fills a daemon's window; it
// follows the window's size and ends when the window is closed.
class OwnWindow : public QWidget {
public:
    OwnWindow()
    {
        setWindowTitle(QStringLiteral("Glintforge"));
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QSize area = screen ? screen->availableSize() : QSize(960, 720);
        resize(area * 2 / 3);
    }
    TfRun* Run = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (Run)
            Run->TakeHostSize(size());
    }
    void closeEvent(QCloseEvent* event) override
    {
        event->accept();
        RequestTermination(QStringLiteral("window closed"));
    }
};

// Shows the run window the mode's way; answers what follows the host window, if any.
std::unique_ptr<ForeignWindowWatch> showRunWindow(TfRun& run, const RunOptions& options, OwnWindow* own)
{
    if (own) {
        own->Run = &run;
        run.show();
        own->show();
        return nullptr;
    }
    if (options.HostWindow == 0) {
        run.showFullScreen();
        run.raise();
        run.activateWindow();
        return nullptr;
    }
    auto watch = std::make_unique<ForeignWindowWatch>(options.HostWindow, 200);
    QObject::connect(watch.get(), &ForeignWindowWatch::HostGone, qApp, [] { RequestTermination("host window gone"); });
    QObject::connect(watch.get(), &ForeignWindowWatch::HostResized, &run, [&run](QSize size) {
        Trace(QString("host resized: %1 x %2").arg(size.width()).arg(size.height()));
        run.TakeHostSize(size);
    });
    run.show();
    return watch;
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

    std::unique_ptr<OwnWindow> own(start.OwnWindow ? new OwnWindow : nullptr);
    TfRun run(own.get());
    RunOptions options;
    options.ShowFile = start.ShowFile;
    options.Preview = start.Preview;
    options.DaemonWindow = start.DaemonWindow || start.OwnWindow;
    options.HostWindow = static_cast<unsigned long>(start.HostWindow);
    options.AllOutputs = start.AllOutputs;
    options.HoldSeconds = start.HoldSeconds;
    options.ReadFolderAgain = start.ReadFolderAgain;
    if (own)
        options.HostSize = own->size();
    try {
        run.FormCreate(options);
    } catch (const std::exception& error) {
        report(QString::fromLocal8Bit(error.what()), !start.Preview && !options.DaemonWindow);
        return 1;
    }
    if (TerminationRequested())
        return 0;

    QObject::connect(&run, &TfRun::Finished, qApp, [] {
        StopScripts();
        QCoreApplication::exit(0);
    });
    const std::unique_ptr<ForeignWindowWatch> hostWatch = showRunWindow(run, options, own.get());
    if (start.FrameRate)
        new FrameRateLine(run.ShowArea());
    // The first item starts from the event loop once the window is on the screen, so
    // everything it does (a message box included) runs inside the loop that a termination
    // request ends.
    return QApplication::exec();
}

} // namespace gf
