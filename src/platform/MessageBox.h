// A message to the viewer: a modal message box when the program runs with widgets, else one
// line on stderr (the tool, tests without widgets).
#pragma once

#include <QString>

namespace gf {

void ShowErrorMessage(const QString& text);

} // namespace gf
