// Temporary: replaced by the settings dialog.
#include "settings/SettingsEntry.h"
#include <cstdio>
namespace gf {
int RunSettingsDialog(const QString&) { std::fprintf(stderr, "glintforge: settings dialog not built yet\n"); return 1; }
}
