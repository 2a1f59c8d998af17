// Trace lines go to one process-wide sink; the show runs on one thread, so no lock is needed.
// A screen saver must not end because whoever read its log went away: a trace line is written
// with SIGPIPE held back (a closed pipe answers EPIPE instead), and the first EPIPE ends
// tracing and points stderr at /dev/null, so no later write (a Qt note) meets the closed pipe.
// A SIGPIPE sent by another process still ends the player as before.
#include "platform/Trace.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace gf {

namespace {
TraceSink& sink()
{
    static TraceSink s;
    return s;
}

// Set by the stderr sink when its reader has gone; Trace() then drops the sink (it cannot
// drop itself while it runs).
bool stderrClosed = false;

// Writes all of bytes to stderr; false once the reading end is closed. The SIGPIPE a write
// to a closed pipe raises is directed at this thread: it is blocked for the write and taken
// back before unblocking, unless one was already pending from elsewhere.
bool writeAll(const QByteArray& bytes)
{
    sigset_t pipeOnly, before, pending;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &before);
    sigpending(&pending);
    const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;

    bool open = true;
    const char* data = bytes.constData();
    std::size_t left = std::size_t(bytes.size());
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            open = errno != EPIPE;
            break;
        }
        data += n;
        left -= std::size_t(n);
    }
    if (!open && !pendingBefore) {
        const timespec now{};
        while (sigtimedwait(&pipeOnly, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return open;
}

void silenceStderr()
{
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
}
} // namespace

void SetTraceSink(TraceSink s) { sink() = std::move(s); }

TraceSink StderrTraceSink()
{
    stderrClosed = false;
    return [](const QString& line) {
        if (stderrClosed || writeAll("glintforge: " + line.toLocal8Bit() + '\n'))
            return;
        stderrClosed = true;
        silenceStderr();
    };
}

bool TraceEnabled() { return static_cast<bool>(sink()); }

void Trace(const QString& line)
{
    if (!sink())
        return;
    sink()(line);
    if (stderrClosed)
        sink() = TraceSink();
}

} // namespace gf
