#include "platform/x11/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace gf {

void ShowErrorMessage(const QString& text, QWidget* owner)
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return;
    }
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), text, QMessageBox::Ok, owner);
    if (owner && owner->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // The nested loop of the modal box keeps the show's timers firing behind it.
    box.exec();
}

} // namespace gf
