/*
 * Asks the X server how long the user has been idle and whether a saver daemon has marked the root
 * window. Connect() yields an object only when the connection and the extension both answer, so
 * the queries build on both. Each query waits for its reply.
 */
#include "platform/x11/X11IdleTime.h"

#include <cstdlib>
#include <cstring>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

namespace gf {

std::unique_ptr<X11IdleTime> X11IdleTime::Connect()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return nullptr;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect never returns null; even a failed connection is an object that xcb_disconnect
    // must free.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    // The reply belongs to xcb's cache for the connection, so it is not freed here.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_screensaver_id);
    if (!extension || !extension->present) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::unique_ptr<X11IdleTime>(new X11IdleTime(connection));
}

X11IdleTime::~X11IdleTime() { xcb_disconnect(connection_); }

std::optional<qint64> X11IdleTime::IdleMs()
{
    if (xcb_connection_has_error(connection_))
        return std::nullopt;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    auto* reply = xcb_screensaver_query_info_reply(connection_, xcb_screensaver_query_info(connection_, screen->root), nullptr);
    if (!reply)
        return std::nullopt;
    const qint64 idle = reply->ms_since_user_input;
    std::free(reply);
    return idle;
}

QString X11IdleTime::SaverDaemon() const
{
    // xscreensaver keeps its status (older ones their version) on the root window.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    for (const char* name : {"_SCREENSAVER_STATUS", "_SCREENSAVER_VERSION"}) {
        // The 1 is only_if_exists: a name no client has interned answers XCB_ATOM_NONE instead of
        // being created on the server.
        auto* atom = xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 1, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t id = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(atom);
        if (id == XCB_ATOM_NONE)
            continue;
        // One 32-bit unit is enough, since only the property's type is looked at; a type of None
        // means not set.
        auto* property = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, screen->root, id, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr);
        const bool set = property && property->type != XCB_ATOM_NONE;
        std::free(property);
        if (set)
            return QStringLiteral("xscreensaver");
    }
    return QString();
}

} // namespace gf
