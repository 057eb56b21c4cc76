#pragma once

#include "platform/ui/Window.h"

namespace velun {

/// The desktop widget's window: borderless, yet it takes the keyboard.
class DesktopWindow : public platform::Window {
public:
    using platform::Window::Window;
    bool canBecomeKeyWindow() const override { return true; }
    bool canBecomeMainWindow() const override { return true; }
};

} // namespace velun
