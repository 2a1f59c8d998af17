// Trace lines go to one process-wide sink; the show runs on one thread, so no lock is needed.
#include "platform/Trace.h"

#include <cstdio>

namespace gf {

namespace {
TraceSink& sink()
{
    static TraceSink s;
    return s;
}
} // namespace

void SetTraceSink(TraceSink s) { sink() = std::move(s); }

TraceSink StderrTraceSink()
{
    return [](const QString& line) {
        std::fprintf(stderr, "glintforge: %s\n", line.toLocal8Bit().constData());
        std::fflush(stderr);
    };
}

bool TraceEnabled() { return static_cast<bool>(sink()); }

void Trace(const QString& line)
{
    if (sink())
        sink()(line);
}

} // namespace gf
