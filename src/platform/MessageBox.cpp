#include "platform/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace gf {

void ShowErrorMessage(const QString& text)
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        // The nested loop of the modal box keeps the show's timers firing behind it.
        QMessageBox::critical(nullptr, QCoreApplication::applicationName(), text);
        return;
    }
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

} // namespace gf
