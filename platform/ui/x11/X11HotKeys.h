#pragma once

// The X11 side of the system-wide hot keys: passive key grabs on the root window through Qt's own
// xcb connection, with presses read in a native event filter.

#include "platform/ui/HotKeys.h"

#include <memory>

namespace platform::x11 {

/// A backend on the application's X11 connection; none when Qt runs on another platform or was
/// built without xcb.
std::unique_ptr<HotKeyBackend> makeHotKeyBackend();

/// The X keysym of a virtual key code of a US keyboard; 0 for a code without one.
unsigned keysymForVirtualKeyCode(std::uint32_t keyCode);

} // namespace platform::x11
