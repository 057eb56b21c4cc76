/*
 * Keeps one process-wide registry of event handlers and registered key combinations, and carries
 * presses from a backend to the handlers. Registering checks the registry first, then has the
 * current backend grab the combination, and only then records it. A press comes back through
 * `dispatchHotKeyPress`, which finds the record by key code and modifiers and offers the event to
 * the handlers on its target. The references given to callers are plain pointers to records the
 * registry owns, so they end with removal or unregistration. Nothing is locked.
 */
#include "platform/ui/HotKeys.h"

#include "platform/ui/x11/X11HotKeys.h"

#include <QGuiApplication>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace platform {

// Empty on purpose: only the object's address counts, as the identity that hot keys and handlers
// are matched by.
class EventTarget {};

// The record's address is the caller's `EventHandlerRef`, so each record is allocated on its own:
// inserting into the vector moves the owning pointers, not the records.
struct EventHandlerRecord {
    EventTargetRef target;
    EventHandlerProc proc;
    EventTypeFilter filter;
    void* userData;
};

// Key code and modifiers together identify a record; `registerEventHotKey` lets in one per pair.
struct HotKeyRecord {
    std::uint32_t keyCode;
    std::uint32_t modifiers;
    EventHotKeyID id;
    EventTargetRef target;
};

namespace {

/// Where there is no way to grab keys for the whole desktop.
class UnavailableHotKeys : public HotKeyBackend {
public:
    OSStatus grab(std::uint32_t, std::uint32_t) override { return hotKeyUnavailableErr; }
    void ungrab(std::uint32_t, std::uint32_t) override {}
};

struct Registry {
    EventTarget applicationTarget;
    /// Most recently installed first.
    std::vector<std::unique_ptr<EventHandlerRecord>> handlers;
    std::vector<std::unique_ptr<HotKeyRecord>> hotKeys;
    // Made on first need and then kept for the life of the process.
    std::unique_ptr<HotKeyBackend> platformBackend;
    // Borrowed, and used ahead of `platformBackend` while it is set.
    HotKeyBackend* backend = nullptr;
};

Registry& registry()
{
    static Registry r;
    return r;
}

HotKeyBackend& currentBackend()
{
    Registry& r = registry();
    if (r.backend)
        return *r.backend;
    if (!r.platformBackend) {
        // The choice is made once and kept, so the first registration has to come after the
        // application object exists, when the platform name is known.
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            r.platformBackend = x11::makeHotKeyBackend();
        if (!r.platformBackend)
            r.platformBackend = std::make_unique<UnavailableHotKeys>();
    }
    return *r.platformBackend;
}

bool isInstalled(const EventHandlerRecord* handler)
{
    // Compares addresses without reading through `handler`, so a pointer to a record already
    // removed may be passed.
    const auto& handlers = registry().handlers;
    return std::any_of(handlers.begin(), handlers.end(), [&](const auto& h) { return h.get() == handler; });
}

} // namespace

EventTargetRef applicationEventTarget() { return &registry().applicationTarget; }

OSStatus installEventHandler(EventTargetRef target, EventHandlerProc handler, const EventTypeFilter& filter,
                             void* userData, EventHandlerRef* outRef)
{
    if (!target || !handler)
        return paramErr;
    auto& handlers = registry().handlers;
    // Inserting at the front gives dispatch its newest-first order and makes `front()` the new
    // record just below.
    handlers.insert(handlers.begin(), std::make_unique<EventHandlerRecord>(EventHandlerRecord{target, handler, filter, userData}));
    if (outRef)
        *outRef = handlers.front().get();
    return noErr;
}

OSStatus removeEventHandler(EventHandlerRef ref)
{
    auto& handlers = registry().handlers;
    auto it = std::find_if(handlers.begin(), handlers.end(), [&](const auto& h) { return h.get() == ref; });
    if (it == handlers.end())
        return paramErr;
    handlers.erase(it);
    return noErr;
}

OSStatus registerEventHotKey(std::uint32_t keyCode, std::uint32_t modifiers, EventHotKeyID id, EventTargetRef target,
                             std::uint32_t options, EventHotKeyRef* outRef)
{
    (void)options;
    if (!target)
        return paramErr;
    auto& hotKeys = registry().hotKeys;
    const bool taken = std::any_of(hotKeys.begin(), hotKeys.end(), [&](const auto& k) {
        return k->keyCode == keyCode && k->modifiers == modifiers;
    });
    if (taken)
        return eventHotKeyExistsErr;
    // Grabbing before recording means a refused combination leaves no record behind and `outRef`
    // untouched.
    if (const OSStatus status = currentBackend().grab(keyCode, modifiers); status != noErr)
        return status;
    hotKeys.push_back(std::make_unique<HotKeyRecord>(HotKeyRecord{keyCode, modifiers, id, target}));
    if (outRef)
        *outRef = hotKeys.back().get();
    return noErr;
}

OSStatus unregisterEventHotKey(EventHotKeyRef ref)
{
    auto& hotKeys = registry().hotKeys;
    auto it = std::find_if(hotKeys.begin(), hotKeys.end(), [&](const auto& k) { return k.get() == ref; });
    if (it == hotKeys.end())
        return paramErr;
    // The pair is read from the record, so this has to come before the erase that frees it.
    currentBackend().ungrab((*it)->keyCode, (*it)->modifiers);
    hotKeys.erase(it);
    return noErr;
}

OSStatus getEventParameter(const HotKeyEvent& event, std::uint32_t name, std::uint32_t type, EventHotKeyID* out)
{
    if (name != eventParamDirectObject || type != typeEventHotKeyID || !out)
        return eventParameterNotFoundErr;
    *out = event.hotKeyID;
    return noErr;
}

bool dispatchHotKeyPress(std::uint32_t keyCode, std::uint32_t modifiers)
{
    Registry& r = registry();
    auto key = std::find_if(r.hotKeys.begin(), r.hotKeys.end(), [&](const auto& k) {
        return k->keyCode == keyCode && k->modifiers == modifiers;
    });
    if (key == r.hotKeys.end())
        return false;
    // The id and target are copied out before any handler runs: a handler may unregister this very
    // hot key, which frees the record `key` leads to.
    const HotKeyEvent event{eventClassKeyboard, eventHotKeyPressed, (*key)->id};
    const EventTargetRef target = (*key)->target;
    // A handler may install or remove handlers: walk a copy and skip the ones removed meanwhile.
    std::vector<EventHandlerRecord*> chain;
    for (const auto& h : r.handlers)
        chain.push_back(h.get());
    for (EventHandlerRecord* handler : chain) {
        // The installed check has to stay first, as the other tests read the record, which is gone
        // once removed. Handlers installed during the walk are not in the copy and do not get this
        // press.
        if (!isInstalled(handler) || handler->target != target || handler->filter.eventClass != event.eventClass
            || handler->filter.eventKind != event.eventKind)
            continue;
        // Any other answer ends the walk, so a handler that returns `paramErr` also counts as
        // having taken the press.
        if (handler->proc(event, handler->userData) != eventNotHandledErr)
            return true;
    }
    return false;
}

HotKeyBackend* setHotKeyBackend(HotKeyBackend* backend)
{
    // The answer is null when no override was set; passing it back later restores the earlier
    // state either way.
    return std::exchange(registry().backend, backend);
}

// ---- InProcessHotKeys -------------------------------------------------------------------------

struct InProcessHotKeys::State {
    std::set<std::pair<std::uint32_t, std::uint32_t>> grabbed;
    std::set<std::pair<std::uint32_t, std::uint32_t>> heldElsewhere;
};

InProcessHotKeys::InProcessHotKeys()
    : state_(std::make_unique<State>())
{
    previous_ = setHotKeyBackend(this);
}

InProcessHotKeys::~InProcessHotKeys()
{
    // If another backend was set since, it stays: putting `previous_` back would push it out.
    if (registry().backend == this)
        setHotKeyBackend(previous_);
}

void InProcessHotKeys::holdElsewhere(std::uint32_t keyCode, std::uint32_t modifiers)
{
    state_->heldElsewhere.insert({keyCode, modifiers});
}

bool InProcessHotKeys::press(std::uint32_t keyCode, std::uint32_t modifiers)
{
    // A combination registered before this backend was installed is still in the registry but not
    // grabbed here, so it stops at this check instead of reaching the handlers.
    if (!isGrabbed(keyCode, modifiers))
        return false;
    return dispatchHotKeyPress(keyCode, modifiers);
}

bool InProcessHotKeys::isGrabbed(std::uint32_t keyCode, std::uint32_t modifiers) const
{
    return state_->grabbed.count({keyCode, modifiers}) > 0;
}

OSStatus InProcessHotKeys::grab(std::uint32_t keyCode, std::uint32_t modifiers)
{
    if (state_->heldElsewhere.count({keyCode, modifiers}))
        return eventHotKeyExistsErr;
    // A set keeps one entry per pair, so a repeated grab succeeds and a single `ungrab` releases
    // it.
    state_->grabbed.insert({keyCode, modifiers});
    return noErr;
}

void InProcessHotKeys::ungrab(std::uint32_t keyCode, std::uint32_t modifiers)
{
    state_->grabbed.erase({keyCode, modifiers});
}

} // namespace platform
