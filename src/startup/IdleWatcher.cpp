/*
 * Waits until the session has been idle for the asked time, then runs the show as a child process
 * and waits again once it has ended. RunIdleWatch picks one idle source and hands it to a Watcher,
 * which arms it and then acts only on callbacks from the event loop. Control circles between
 * idle(), which disarms the source and starts the child, and showEnded(), which arms it again. A
 * termination request breaks the circle.
 */
#include "startup/IdleWatcher.h"

#include "platform/IdleSource.h"
#include "platform/wayland/MutterIdleMonitor.h"
#include "platform/wayland/SessionIdleInhibitors.h"
#include "platform/wayland/WaylandIdleWatch.h"
#include "platform/x11/X11IdleTime.h"
#include "show/Termination.h"
#include "show/Trace.h"

#include <QCoreApplication>
#include <QProcess>
#include <cmath>
#include <cstdio>
#include <memory>

namespace gf {

namespace {

// The first mechanism that answers: a Wayland compositor's own protocol, GNOME's monitor
// (GNOME on Wayland has no protocol for it), the X server's extension.
std::unique_ptr<IdleSource> connectIdleSource(X11IdleTime** x11)
{
    if (auto wayland = WaylandIdleWatch::Connect())
        return wayland;
    if (auto mutter = MutterIdleMonitor::Connect())
        return mutter;
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        // The caller gets a plain pointer beside the owning one, since SaverDaemon() is asked of
        // the X11 class and not through IdleSource. It stays null for the other sources.
        if (auto x = X11IdleTime::Connect()) {
            *x11 = x.get();
            return x;
        }
    }
    return nullptr;
}

class Watcher {
public:
    Watcher(const IdleWatchStart& start, std::unique_ptr<IdleSource> source, X11IdleTime* x11)
        : start_(start), source_(std::move(source)), x11_(x11),
          timeoutMs_(int(std::lround(start.Minutes * 60000)))
    {
        source_->Idle = [this] { idle(); };
        source_->Lost = [](const QString& why) { RequestTermination("the session ended: " + why); };
        inhibitors_.Serve();
        show_.setProcessChannelMode(QProcess::ForwardedChannels);
        QObject::connect(&show_, &QProcess::finished, [this](int status, QProcess::ExitStatus how) {
            showEnded(how == QProcess::NormalExit ? QString("status %1").arg(status) : QString("a signal"));
        });
        QObject::connect(&show_, &QProcess::errorOccurred, [this](QProcess::ProcessError error) {
            // QProcess sends no finished signal when the start fails, so that case is reported
            // here. A crash sends both signals and is left to finished, or showEnded() would run
            // twice for it.
            if (error == QProcess::FailedToStart)
                showEnded("it could not start: " + show_.errorString());
        });
        Trace(QString("idle watch: through %1, the show after %2 s without input")
                  .arg(source_->Name()).arg(timeoutMs_ / 1000.0));
        source_->Arm(timeoutMs_);
    }

    ~Watcher()
    {
        source_->Disarm();
        if (show_.state() != QProcess::NotRunning) {
            show_.terminate();
            if (!show_.waitForFinished(5000))
                show_.kill();
            show_.waitForFinished(1000);
        }
    }

private:
    void idle()
    {
        if (show_.state() != QProcess::NotRunning || TerminationRequested())
            return;
        QString who = inhibitors_.Inhibitor();
        if (who.isEmpty() && x11_)
            who = x11_->SaverDaemon();
        if (!who.isEmpty()) {
            // Counted again from now: the show comes a whole wait after the inhibitor lets go.
            Trace("idle, but " + who + " keeps the session awake: standing aside");
            source_->Arm(timeoutMs_);
            return;
        }
        source_->Disarm();
        Trace("idle: the show starts");
        // Set before start(), because a failed start leads to showEnded(), which must be the one
        // to clear it last.
        inhibitors_.SetShowing(true);
        show_.start(start_.Program, start_.ShowArguments + QStringList{"/S"});
    }

    void showEnded(const QString& how)
    {
        inhibitors_.SetShowing(false);
        if (TerminationRequested())
            return;
        Trace("the show ended (" + how + "); watching again");
        source_->Arm(timeoutMs_);
    }

    IdleWatchStart start_;
    std::unique_ptr<IdleSource> source_;
    X11IdleTime* x11_;
    int timeoutMs_;
    SessionIdleInhibitors inhibitors_;
    // Declared last so that it is destroyed first, while the members its handlers use still exist.
    QProcess show_;
};

} // namespace

int RunIdleWatch(const IdleWatchStart& start)
{
    SetTraceSink(start.Trace ? StderrTraceSink() : TraceSink());
    X11IdleTime* x11 = nullptr;
    std::unique_ptr<IdleSource> source = connectIdleSource(&x11);
    if (!source) {
        std::fputs("glintforge: this session tells no idleness (no Wayland idle protocol, no GNOME idle monitor, "
                   "no X11 screen-saver extension)\n", stderr);
        return 1;
    }
    // A request that came while connecting ends the run before anything is armed.
    if (TerminationRequested())
        return 0;
    Watcher watcher(start, std::move(source), x11);
    return QCoreApplication::exec();
}

} // namespace gf
