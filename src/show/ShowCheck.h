// Whether a file carries a show at all, before anything else is read from it: a program file
// without an appended show would otherwise run as an empty black screen.
#pragma once

#include <QString>

namespace gf {

// Empty when the file can be opened and ends in a usable trailer (a position-record length
// that fits the file); otherwise the message for the viewer.
QString ShowFileProblem(const QString& path);

} // namespace gf
