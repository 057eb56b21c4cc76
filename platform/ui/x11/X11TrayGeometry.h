#pragma once

// Where an embedded tray icon really is: a window reparented into a tray reports its place inside
// the tray, not on the screen, so its frame is asked of the X server.

#include <QRect>

#include <optional>

namespace platform::x11 {

/// The frame of the tray icon window in Qt's global coordinates; none on another platform, before
/// the tray has embedded the icon, or without an X connection.
std::optional<QRect> trayIconFrame();

} // namespace platform::x11
