#pragma once

// Local event monitors: code that sees every key press of the application before the focused
// widget does, and may consume it. Built on an application-wide event filter.

#include "platform/ui/Event.h"

#include <functional>
#include <memory>

namespace platform {

/// What a monitor does with an event it saw.
enum class MonitorDecision { pass, consume };

class LocalEventMonitor {
public:
    using Handler = std::function<MonitorDecision(const Event&)>;
    /// Keeps a monitor installed; the monitor goes when the last copy of the token does.
    using Token = std::shared_ptr<void>;

    /// Calls `handler` with each key-down event of the application (auto-repeats included, marked
    /// `isARepeat`; modifier keys alone are no key-downs), once per press, before any widget or
    /// shortcut sees it. Monitors run newest first; the
    /// first that consumes the press ends it, so neither older monitors nor widgets see it.
    [[nodiscard]] static Token addLocalMonitorForKeyDown(Handler handler);
};

} // namespace platform
