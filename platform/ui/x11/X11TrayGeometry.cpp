/*
 * Finds Qt's own tray icon window among the top-level widgets and asks the X server for its size
 * and its place on the root window. The answer is scaled to Qt's coordinates, and is empty when
 * there is no X11 connection, no visible icon or no full reply.
 */
#include "platform/ui/x11/X11TrayGeometry.h"

#ifdef VELUN_HAVE_XCB
#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>

#include <xcb/xcb.h>
#endif

namespace platform::x11 {

#ifndef VELUN_HAVE_XCB

std::optional<QRect> trayIconFrame() { return std::nullopt; }

#else

std::optional<QRect> trayIconFrame()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    // Qt keeps the embedded icon as a widget of its own, not reachable through the tray icon object.
    QWidget* icon = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // The widget is known only by its class name; if several are visible, the last one wins.
        if (w->isVisible() && qstrcmp(w->metaObject()->className(), "QSystemTrayIconSys") == 0)
            icon = w;
    }
    if (!icon)
        return std::nullopt;
    const auto window = xcb_window_t(icon->winId());
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    auto geometryCookie = xcb_get_geometry(connection, window);
    // Both requests go out before either reply is awaited, so they share one round trip.
    auto translateCookie = xcb_translate_coordinates(connection, window, screen->root, 0, 0);
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, geometryCookie, nullptr);
    xcb_translate_coordinates_reply_t* place = xcb_translate_coordinates_reply(connection, translateCookie, nullptr);
    std::optional<QRect> frame;
    if (geometry && place) {
        // The server counts device pixels; Qt's global coordinates are logical ones.
        const qreal ratio = icon->devicePixelRatioF();
        // At a ratio of 2, a 48 by 48 window at (3000, 10) becomes 24 by 24 at (1500, 5).
        frame = QRect(int(place->dst_x / ratio), int(place->dst_y / ratio), int(geometry->width / ratio),
                      int(geometry->height / ratio));
    }
    std::free(geometry);
    std::free(place);
    return frame;
}

#endif

} // namespace platform::x11
