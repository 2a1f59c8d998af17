// The --trace diagnostic: one line on stderr per show-cycle event (item chosen, picture
// placed, effect started and finished, hold, music opened/paused/resumed, close requested) and
// per thing a reader or player leaves out. Off unless the command line asks for it; every
// component, at any floor, calls gf::Trace() and never tests the switch itself.
#pragma once

#include <QString>
#include <functional>

namespace gf {

using TraceSink = std::function<void(const QString& line)>;

// Installs the receiver of trace lines; an empty sink switches tracing off (the default).
void SetTraceSink(TraceSink sink);
// The sink that writes "glintforge: <line>" to stderr.
TraceSink StderrTraceSink();
bool TraceEnabled();
// Hands one line to the sink, if any.
void Trace(const QString& line);

} // namespace gf
