#pragma once

// What only an X11 desktop offers a window: the EWMH state hints that keep it below or above the
// others, on every workspace, and out of the taskbar and the pager. Used by `platform::Window`;
// nothing above the layer includes this file.

class QWidget;

namespace platform {

struct WindowStateHints;

namespace x11 {

/// True when the application talks to an X11 server (the Qt platform is xcb) and the layer was built
/// with xcb.
bool isAvailable();

/// Gives the native window of `widget` these hints: written into its _NET_WM_STATE (and
/// _NET_WM_DESKTOP) properties, which the window manager reads when it maps the window, and, while
/// the window is shown, also asked of the window manager by client messages. Hints this call does not
/// manage are kept. Never re-creates the native window. Does nothing when `isAvailable()` is false.
void applyWindowStateHints(QWidget* widget, const WindowStateHints& hints);

} // namespace x11
} // namespace platform
