#include "platform/x11/DesktopCapture.h"

#include "platform/ScreenImage.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <cstdint>
#include <memory>
#include <xcb/xcb.h>
#include <algorithm>
#include <cstdlib>

namespace gf {

namespace {

// The part of the X11 root that area covers, read straight into a screen image: the server's
// reply is the only other copy. (Qt's grab goes through a pixmap and two more screen-sized
// images, and every new screen-sized buffer costs its page faults.) Null when the server's
// pixels are not 32-bit little-endian 0xRRGGBB, or the grab fails: the caller then asks Qt.
QImage grabRoot(const QRect& area, const QSize& size)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return QImage();
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if (setup->roots_len != 1 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return QImage();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    bool wordPixels = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        wordPixels = wordPixels || (f.data->depth == screen->root_depth && f.data->bits_per_pixel == 32);
    const xcb_visualtype_t* visual = nullptr;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem && !visual; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen->root_visual)
                visual = v.data;
    if (!wordPixels || screen->root_depth != 24 || !visual || visual->red_mask != 0xFF0000u ||
        visual->green_mask != 0xFF00u || visual->blue_mask != 0xFFu)
        return QImage();

    const QRect grab = area.intersected(QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels));
    QImage image = NewScreenImage(size);
    if (grab.isEmpty() || image.isNull())
        return image;
    const auto cookie = xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, std::int16_t(grab.x()),
                                      std::int16_t(grab.y()), std::uint16_t(grab.width()), std::uint16_t(grab.height()), ~0u);
    xcb_generic_error_t* error = nullptr;
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(xcb_get_image_reply(connection, cookie, &error),
                                                                       &std::free);
    std::free(error);
    const int w = std::min(grab.width(), image.width());
    const int h = std::min(grab.height(), image.height());
    if (!reply || xcb_get_image_data_length(reply.get()) < grab.width() * grab.height() * 4)
        return QImage();
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply.get()));
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* from = pixels + qsizetype(y) * grab.width();
        auto* to = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            to[x] = from[x] | 0xFF000000u;  // the server leaves the top byte undefined
    }
    return image;
}

} // namespace

QImage CaptureDesktop(const QSize& size, QScreen* screen)
{
    const QSize area = size.expandedTo(QSize(1, 1));
    QScreen* primary = screen ? screen : QGuiApplication::primaryScreen();
    if (QGuiApplication::platformName() == QLatin1String("xcb") && primary) {
        const QImage shot = grabRoot(QRect(primary->geometry().topLeft(), area), area);
        if (!shot.isNull())
            return shot;
    }
    QImage shot;
    if (primary)
        shot = primary->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    shot.setDevicePixelRatio(1.0);
    if (shot.size() == area)
        return shot; // the usual case: no second full-screen copy
    QImage result(area, QImage::Format_RGB32);
    result.fill(Qt::black);
    if (!shot.isNull()) {
        QPainter painter(&result);
        painter.drawImage(0, 0, shot);
    }
    return result;
}

} // namespace gf
