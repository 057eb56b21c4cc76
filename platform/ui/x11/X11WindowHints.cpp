/*
 * Sets window manager hints on a widget's native window by two routes. The state property is
 * rewritten with foreign states preserved, and for a visible widget the same wishes are also sent
 * to the root window as client messages. Without xcb the functions do nothing.
 */
#include "platform/ui/x11/X11WindowHints.h"

#include "platform/ui/Window.h"

#include <QGuiApplication>
#include <QWidget>

#ifdef VELUN_HAVE_XCB
#include <xcb/xcb.h>

#include <QByteArray>

#include <array>
#include <cstdlib>
#include <vector>
#endif

namespace platform::x11 {

#ifdef VELUN_HAVE_XCB

namespace {

// Null without an application object or on a platform other than X11.
xcb_connection_t* connection()
{
    auto* native = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return native ? native->connection() : nullptr;
}

// Creates the atom if the server does not have it yet, so XCB_ATOM_NONE comes back only when the
// request fails. Each call waits for the server.
xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

xcb_window_t rootWindow(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// Empty when the property is unset, has another type or cannot be read.
std::vector<xcb_atom_t> currentStates(xcb_connection_t* c, xcb_window_t window, xcb_atom_t stateAtom)
{
    std::vector<xcb_atom_t> out;
    const auto cookie = xcb_get_property(c, 0, window, stateAtom, XCB_ATOM_ATOM, 0, 1024);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        // The length is in bytes and an atom takes 4, so 12 bytes are 3 atoms.
        out.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return out;
}

// The event mask makes the message reach the window manager, which listens on the root window;
// `window` names the one it is about.
void sendToRoot(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type, std::array<uint32_t, 5> data)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    for (size_t i = 0; i < data.size(); ++i)
        event.data.data32[i] = data[i];
    xcb_send_event(c, 0, rootWindow(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

} // namespace

bool isAvailable()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && connection();
}

void applyWindowStateHints(QWidget* widget, const WindowStateHints& hints)
{
    if (!widget || !isAvailable())
        return;
    xcb_connection_t* c = connection();
    // winId() creates the native window if the widget has none yet.
    const auto window = xcb_window_t(widget->winId());
    const xcb_atom_t stateAtom = atom(c, "_NET_WM_STATE");
    const xcb_atom_t desktopAtom = atom(c, "_NET_WM_DESKTOP");
    const std::array<std::pair<xcb_atom_t, bool>, 5> managed{{
        {atom(c, "_NET_WM_STATE_BELOW"), hints.below},
        {atom(c, "_NET_WM_STATE_ABOVE"), hints.above},
        {atom(c, "_NET_WM_STATE_STICKY"), hints.sticky},
        {atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), hints.skipTaskbar},
        {atom(c, "_NET_WM_STATE_SKIP_PAGER"), hints.skipPager},
    }};

    // The property, for a window manager that maps the window later; other states are kept.
    std::vector<xcb_atom_t> states;
    // Managed states are taken out here and the wanted ones added below, so none is doubled and
    // those switched off vanish. A fullscreen, above window given only `below` ends as fullscreen,
    // below.
    for (xcb_atom_t a : currentStates(c, window, stateAtom)) {
        bool ours = false;
        for (const auto& entry : managed)
            ours = ours || entry.first == a;
        if (!ours)
            states.push_back(a);
    }
    for (const auto& [a, on] : managed) {
        if (on)
            states.push_back(a);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, stateAtom, XCB_ATOM_ATOM, 32, uint32_t(states.size()),
                        states.data());
    // The EWMH value for a window shown on every desktop.
    const uint32_t allDesktops = 0xFFFFFFFF;
    if (hints.sticky)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, desktopAtom, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);

    // A managed window changes state only through requests to the window manager.
    if (widget->isVisible()) {
        constexpr uint32_t remove = 0, add = 1, fromApplication = 1;
        // States that are off are sent as well, as removals, since the window manager may still
        // have them set.
        for (const auto& [a, on] : managed)
            sendToRoot(c, window, stateAtom, {on ? add : remove, a, 0, fromApplication, 0});
        if (hints.sticky)
            sendToRoot(c, window, desktopAtom, {allDesktops, fromApplication, 0, 0, 0});
    }
    xcb_flush(c);
}

#else

bool isAvailable() { return false; }
void applyWindowStateHints(QWidget*, const WindowStateHints&) {}

#endif

} // namespace platform::x11
