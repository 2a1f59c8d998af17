/*
 * Copies the primary screen, unscaled from the top left, into a picture of the asked size;
 * whatever the grab does not cover stays black.
 */
#include "platform/DesktopCapture.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

namespace gf {

QImage CaptureDesktop(const QSize& size)
{
    QImage result(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    result.fill(Qt::black);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return result;
    const QPixmap grab = screen->grabWindow(0);
    if (grab.isNull())
        return result;
    QImage shot = grab.toImage().convertToFormat(QImage::Format_RGB32);
    // Otherwise a grab with ratio 2 would be drawn at half size.
    shot.setDevicePixelRatio(1.0);
    QPainter painter(&result);
    painter.drawImage(0, 0, shot);
    return result;
}

} // namespace gf
