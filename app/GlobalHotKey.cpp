/*
 * Ties one system key combination to an action. Construction takes a fresh id, installs an event
 * handler and then registers the keys under that id; a press comes back through the static
 * handler, which finds the object in its user data and compares ids. The action is then queued on
 * the main queue, not run inside the event handler.
 */
#include "app/GlobalHotKey.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

namespace velun {

namespace {

std::uint32_t hotKeyCounter = 0;

} // namespace

GlobalHotKey::GlobalHotKey(std::uint32_t keyCode, std::uint32_t modifiers, Action action)
    : action_(std::move(action))
{
    hotKeyID_ = platform::EventHotKeyID{signature, ++hotKeyCounter};
    const platform::EventTypeFilter filter{platform::eventClassKeyboard, platform::eventHotKeyPressed};
    // The handler keeps this as its user data, so the object must stay at one address until the
    // destructor removes it. If installing fails, the keys are not registered at all.
    platform::OSStatus status = platform::installEventHandler(platform::applicationEventTarget(), &handleHotKeyEvent,
                                                              filter, this, &eventHandlerRef_);
    if (status != platform::noErr) {
        eventHandlerRef_ = nullptr;
        platform::log(QStringLiteral("Velun failed to install hotkey handler: ") + QString::number(status));
        return;
    }
    status = platform::registerEventHotKey(keyCode, modifiers, hotKeyID_, platform::applicationEventTarget(), 0,
                                           &hotKeyRef_);
    if (status != platform::noErr) {
        // The handler stays installed after this failure and is removed by the destructor.
        hotKeyRef_ = nullptr;
        platform::log(QStringLiteral("Velun failed to register hotkey: ") + QString::number(status));
    }
}

GlobalHotKey::~GlobalHotKey()
{
    // Undone in reverse order, so the keys are not left registered without their handler.
    if (hotKeyRef_)
        platform::unregisterEventHotKey(hotKeyRef_);
    if (eventHandlerRef_)
        platform::removeEventHandler(eventHandlerRef_);
}

platform::OSStatus GlobalHotKey::handleHotKeyEvent(const platform::HotKeyEvent& event, void* userData)
{
    auto* self = static_cast<GlobalHotKey*>(userData);
    if (!self)
        return platform::noErr;
    platform::EventHotKeyID pressed;
    const platform::OSStatus status = platform::getEventParameter(event, platform::eventParamDirectObject,
                                                                  platform::typeEventHotKeyID, &pressed);
    // The queued closure gets its own copy of the action, so it does not need this object to be
    // alive when it runs.
    if (status == platform::noErr && pressed.id == self->hotKeyID_.id) {
        // The action runs even when the key is released before the queue reaches it.
        platform::MainQueue::async([action = self->action_] {
            if (action)
                action();
        });
        return platform::noErr;
    }
    return platform::eventNotHandledErr;
}

} // namespace velun
