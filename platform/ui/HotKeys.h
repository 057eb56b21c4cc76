#pragma once

// System-wide hot keys in the shape of an event manager: handlers installed on the application's
// event target are offered each hot-key press in turn, the most recently installed first, until one
// handles it; hot keys are registered by a virtual key code and a modifier mask and carry an id that
// the handlers read back from the event.
//
// Presses come from a backend: on X11 passive key grabs on the root window, elsewhere none (every
// registration fails with `hotKeyUnavailableErr`); tests install an `InProcessHotKeys` backend and
// press keys themselves. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

using OSStatus = std::int32_t;

constexpr OSStatus noErr = 0;
constexpr OSStatus paramErr = -50;
/// A handler's answer for an event it leaves to the next handler.
constexpr OSStatus eventNotHandledErr = -9874;
constexpr OSStatus eventParameterNotFoundErr = -9870;
/// The combination is already registered, here or by another client of the display.
constexpr OSStatus eventHotKeyExistsErr = -9878;
/// The key code or modifier mask cannot be registered on this keyboard.
constexpr OSStatus eventHotKeyInvalidErr = -9879;
/// No system-wide hot keys on this display (not X11, or no connection to the server).
constexpr OSStatus hotKeyUnavailableErr = -9880;

/// The four bytes of `text` packed first byte highest ("keyb" gives 0x6B657962).
constexpr std::uint32_t fourCharCode(const char (&text)[5])
{
    std::uint32_t result = 0;
    for (int i = 0; i < 4; ++i)
        result = result * 256 + std::uint8_t(text[i]);
    return result;
}

constexpr std::uint32_t eventClassKeyboard = fourCharCode("keyb");
constexpr std::uint32_t eventHotKeyPressed = 5;
constexpr std::uint32_t eventParamDirectObject = fourCharCode("----");
constexpr std::uint32_t typeEventHotKeyID = fourCharCode("hkid");

/// Modifier mask bits of a hot key. Control is the Ctrl key, option the Alt key, command the
/// Super key.
namespace hotKeyModifier {
constexpr std::uint32_t command = 0x0100;
constexpr std::uint32_t shift = 0x0200;
constexpr std::uint32_t option = 0x0800;
constexpr std::uint32_t control = 0x1000;
} // namespace hotKeyModifier

/// Virtual key codes of a US keyboard (a few used ones; see `keysymForVirtualKeyCode`).
namespace virtualKey {
constexpr std::uint32_t t = 17;
constexpr std::uint32_t space = 49;
} // namespace virtualKey

struct EventHotKeyID {
    std::uint32_t signature = 0;
    std::uint32_t id = 0;
};

struct EventTypeFilter {
    std::uint32_t eventClass = 0;
    std::uint32_t eventKind = 0;
};

/// One event offered to the handlers.
struct HotKeyEvent {
    std::uint32_t eventClass = eventClassKeyboard;
    std::uint32_t eventKind = eventHotKeyPressed;
    EventHotKeyID hotKeyID;
};

class EventTarget;
struct EventHandlerRecord;
struct HotKeyRecord;
using EventTargetRef = EventTarget*;
using EventHandlerRef = EventHandlerRecord*;
using EventHotKeyRef = HotKeyRecord*;
using EventHandlerProc = OSStatus (*)(const HotKeyEvent& event, void* userData);

/// The application's event target; the only one.
EventTargetRef applicationEventTarget();

/// Installs `handler` for `filter` on `target`, in front of those installed before. `userData` is
/// passed back as it is (not owned). `outRef` receives the handler's reference on success.
OSStatus installEventHandler(EventTargetRef target, EventHandlerProc handler, const EventTypeFilter& filter,
                             void* userData, EventHandlerRef* outRef);
/// Removes an installed handler; `paramErr` for one that is not installed.
OSStatus removeEventHandler(EventHandlerRef ref);

/// Registers the combination system-wide; presses are offered to `target`'s handlers with `id`.
/// Fails with `eventHotKeyExistsErr` when the combination is taken (here or by another client),
/// `eventHotKeyInvalidErr` for a key this keyboard lacks, `hotKeyUnavailableErr` without a backend.
OSStatus registerEventHotKey(std::uint32_t keyCode, std::uint32_t modifiers, EventHotKeyID id,
                             EventTargetRef target, std::uint32_t options, EventHotKeyRef* outRef);
/// Releases the combination; `paramErr` for one that is not registered.
OSStatus unregisterEventHotKey(EventHotKeyRef ref);

/// Reads the hot-key id of `event` (`eventParamDirectObject` as `typeEventHotKeyID`).
OSStatus getEventParameter(const HotKeyEvent& event, std::uint32_t name, std::uint32_t type,
                           EventHotKeyID* out);

/// Where presses come from. A backend grabs and releases combinations and calls
/// `dispatchHotKeyPress` for each press it sees.
class HotKeyBackend {
public:
    virtual ~HotKeyBackend() = default;
    virtual OSStatus grab(std::uint32_t keyCode, std::uint32_t modifiers) = 0;
    virtual void ungrab(std::uint32_t keyCode, std::uint32_t modifiers) = 0;
};

/// Offers a press of the combination to the handlers, when it is registered; answers whether a
/// handler took it.
bool dispatchHotKeyPress(std::uint32_t keyCode, std::uint32_t modifiers);

/// A backend inside the process, for tests: grabs always succeed unless the combination was marked
/// as held by another client; `press` stands for the user pressing it. Installed while it lives
/// (combinations registered before it are not carried over).
class InProcessHotKeys : public HotKeyBackend {
public:
    InProcessHotKeys();
    ~InProcessHotKeys() override;

    /// Marks a combination as taken by another client: grabbing it fails.
    void holdElsewhere(std::uint32_t keyCode, std::uint32_t modifiers);
    /// The user presses the combination; answers whether a handler took it. Nothing happens for a
    /// combination not grabbed.
    bool press(std::uint32_t keyCode, std::uint32_t modifiers);
    /// Whether the combination is grabbed now.
    bool isGrabbed(std::uint32_t keyCode, std::uint32_t modifiers) const;

    OSStatus grab(std::uint32_t keyCode, std::uint32_t modifiers) override;
    void ungrab(std::uint32_t keyCode, std::uint32_t modifiers) override;

private:
    struct State;
    std::unique_ptr<State> state_;
    HotKeyBackend* previous_ = nullptr;
};

/// Makes `backend` the one registrations go to (not owned; none restores the platform's own);
/// answers the one it replaces. For tests.
HotKeyBackend* setHotKeyBackend(HotKeyBackend* backend);

} // namespace platform
