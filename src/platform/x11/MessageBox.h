// A message to the viewer: a modal message box when the program runs with widgets, else one
// line on stderr (the tool, tests without widgets).
#pragma once

#include <QString>

class QWidget;

namespace gf {

// owner: the window the box belongs to (it stays above it and is centred on it); the box of
// a window that stays on top stays on top too.
void ShowErrorMessage(const QString& text, QWidget* owner = nullptr);

} // namespace gf
