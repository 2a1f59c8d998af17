// Entry of the "/C" mode: the viewer's settings dialog for the show in showFile, run modally.
#pragma once

#include <QString>

namespace gf {

// Needs a QApplication. Answers the process exit status.
int RunSettingsDialog(const QString& showFile);

} // namespace gf
