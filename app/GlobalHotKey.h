#pragma once

#include "platform/ui/HotKeys.h"

#include <cstdint>
#include <functional>

namespace velun {

/// One system-wide key combination that runs an action on the main queue whenever it is pressed,
/// whichever application has the keyboard. Registered from its making until it is destroyed; a
/// combination that could not be registered (logged) simply never fires. Main thread only.
class GlobalHotKey {
public:
    using Action = std::function<void()>;

    /// "VELN", the signature of every hot key's id.
    static constexpr std::uint32_t signature = platform::fourCharCode("VELN");

    /// Installs this key's handler and registers `keyCode` (a virtual key code) with `modifiers`
    /// (a `platform::hotKeyModifier` mask). Takes the next id of the process (the first is 1).
    GlobalHotKey(std::uint32_t keyCode, std::uint32_t modifiers, Action action);
    ~GlobalHotKey();
    GlobalHotKey(const GlobalHotKey&) = delete;
    GlobalHotKey& operator=(const GlobalHotKey&) = delete;

    platform::EventHotKeyID hotKeyID() const { return hotKeyID_; }
    bool isRegistered() const { return hotKeyRef_ != nullptr; }

    /// Offered every hot-key press of the application; takes only the presses of its own id and
    /// leaves the others to the next handler.
    static platform::OSStatus handleHotKeyEvent(const platform::HotKeyEvent& event, void* userData);

private:
    platform::EventHotKeyRef hotKeyRef_ = nullptr;
    platform::EventHandlerRef eventHandlerRef_ = nullptr;
    Action action_;
    platform::EventHotKeyID hotKeyID_;
};

} // namespace velun
