// The "/C" mode: the settings dialog for the show, run modally; a reading error ends in the
// application's error report.
#include "settings/SettingsEntry.h"

#include "platform/x11/MessageBox.h"
#include "settings/Setting.h"

#include <exception>

namespace gf {

int RunSettingsDialog(const QString& showFile)
{
    try {
        OpenSettingsDialog(showFile);
        return 0;
    } catch (const std::exception& e) {
        ShowErrorMessage(QString::fromUtf8(e.what()));
        return 1;
    }
}

} // namespace gf
