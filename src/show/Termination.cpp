// A self-pipe carries caught signals from the handler (which may only set a flag and write)
// to a socket notifier on the GUI thread.
#include "show/Termination.h"

#include "platform/store/TempFolder.h"
#include "platform/Trace.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <iterator>
#include <pthread.h>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace gf {

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGQUIT, SIGHUP, SIGPIPE, SIGUSR1, SIGUSR2};
// After cleaning up, these end the process by the signal itself, so whoever sent it (a
// screen-saver daemon, a shell) sees the end it asked for rather than an ordinary exit.
constexpr int kReRaisedSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE};

int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_signalled = 0;
bool g_requested = false;
// Stored to from the signal handler: it must be lock-free to be safe there.
std::atomic<bool> g_stopScripts{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void onSignal(int number)
{
    g_signalled = number;
    g_stopScripts.store(true, std::memory_order_relaxed);
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
}

void drainPipe()
{
    char buffer[16];
    while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
    }
}

} // namespace

void InstallTerminationSignals()
{
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action{};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kEndingSignals)
        sigaction(number, &action, nullptr);
}

void WatchTermination()
{
    if (g_pipe[0] < 0 || !QCoreApplication::instance())
        return;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        drainPipe();
        RequestTermination(QStringLiteral("signal %1").arg(static_cast<int>(g_signalled)));
    });
}

void RequestTermination(const QString& why)
{
    if (g_requested)
        return;
    g_requested = true;
    StopScripts();
    Trace("termination requested: " + why);
    // Ends the main loop and every nested one (a modal box's) now, and any loop started later
    // returns at once.
    QCoreApplication::exit(0);
}

bool TerminationRequested() { return g_requested || g_signalled != 0; }

const std::atomic<bool>* ScriptStopFlag() { return &g_stopScripts; }

void StopScripts() { g_stopScripts.store(true, std::memory_order_relaxed); }

void EndBySignalIfAsked()
{
    const int number = g_signalled;
    if (number == 0 || std::find(std::begin(kReRaisedSignals), std::end(kReRaisedSignals), number) == std::end(kReRaisedSignals))
        return;
    RemoveTempFolder(); // raise() ends the process without running the exit handlers
    std::signal(number, SIG_DFL);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, number);
    pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    std::raise(number);
}

} // namespace gf
