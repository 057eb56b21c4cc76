#pragma once

// The application object: the event being handled now, activation, and the action dispatch that
// menus and shortcuts use.

#include "platform/ui/Event.h"

#include <QString>

#include <optional>
#include <vector>

namespace platform {

class ActionTarget;
class MenuItem;

/// How the application shows itself. Linux has no Dock; the policy is kept so that code that
/// asks for accessory mode reads as it should.
enum class ActivationPolicy { regular, accessory, prohibited };

class Application {
public:
    /// The one application object (created on first use; needs a QApplication).
    static Application& shared();

    /// The event being handled, or the last one handled; none before the first input event.
    const Event* currentEvent() const { return current_ ? &*current_ : nullptr; }

    /// Makes `event` the current event for the scope's life. A nested scope restores the outer
    /// event when it ends; the outermost leaves its event as the last one handled.
    /// Views open one around every input event they dispatch; timers that stand for periodic
    /// events (drag auto-scroll) open one of type `periodic`.
    class CurrentEventScope {
    public:
        explicit CurrentEventScope(const Event& event);
        ~CurrentEventScope();
        CurrentEventScope(const CurrentEventScope&) = delete;
        CurrentEventScope& operator=(const CurrentEventScope&) = delete;

    private:
        std::optional<Event> previous_;
        bool nested_ = false;
    };

    ActivationPolicy activationPolicy() const { return policy_; }
    /// Always succeeds here.
    bool setActivationPolicy(ActivationPolicy policy);
    bool isActive() const;
    /// Brings the application's windows forward and gives the keyboard to the last active one.
    void activate(bool ignoringOtherApps = true);
    void deactivate();

    /// Sends `action` (a selector name such as "copy:") to `target`, or, without one, along the
    /// responder chain from the focused view up through its superviews. False when nobody
    /// handled it.
    bool sendAction(const QString& action, ActionTarget* target, MenuItem* sender);
    /// The object that would receive `action` when it is sent without a target: the first view
    /// from the focused one upward that responds to it; none when no one does.
    ActionTarget* targetForAction(const QString& action) const;

    /// Stops the Qt event loop.
    void terminate();

    /// Posted on the default notification centre (no object) after screens were added or removed
    /// or changed their geometry or free area: once for all the changes of one turn of the event
    /// loop, on a later turn.
    static const QString didChangeScreenParametersNotification;

private:
    Application();
    friend class CurrentEventScope;
    std::optional<Event> current_;
    int scopeDepth_ = 0;
    ActivationPolicy policy_ = ActivationPolicy::regular;
};

} // namespace platform
