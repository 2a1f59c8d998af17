// Runs the real glintforge-tool of this build as its own process, for the tests of its commands.
#pragma once

#include "TestPaths.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>

namespace gf::test {

struct ToolRun {
    int exitCode = -1;   // -1 when it crashed or did not finish
    QByteArray out, err;
};

inline ToolRun tool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(GLINTFORGE_BINARY_DIR "/glintforge-tool"), args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

} // namespace gf::test
