#pragma once

// Input events as the views see them: one value type for mouse, key, wheel and periodic events,
// built from Qt's events, with the type numbers and modifier flags the editor code compares.

#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <QString>

class QEvent;

namespace platform {

class Window;

/// Kinds of events. The numbers are fixed: code compares them as plain values.
enum class EventType : int {
    none = 0,
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    mouseMoved = 5,
    leftMouseDragged = 6,
    rightMouseDragged = 7,
    mouseEntered = 8,
    mouseExited = 9,
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
    periodic = 16,
    scrollWheel = 22,
    otherMouseDown = 25,
    otherMouseUp = 26,
    otherMouseDragged = 27,
};

/// Modifier keys held during an event (a bit set).
enum class ModifierFlag : unsigned {
    none = 0,
    capsLock = 1u << 16,
    shift = 1u << 17,
    control = 1u << 18,
    option = 1u << 19,
    command = 1u << 20,
    numericPad = 1u << 21,
    function = 1u << 23,
};

/// A set of modifier flags.
class ModifierFlags {
public:
    constexpr ModifierFlags() = default;
    constexpr ModifierFlags(ModifierFlag f) : bits_(unsigned(f)) {}
    constexpr explicit ModifierFlags(unsigned bits) : bits_(bits) {}

    constexpr bool contains(ModifierFlag f) const { return (bits_ & unsigned(f)) == unsigned(f) && f != ModifierFlag::none; }
    constexpr bool isEmpty() const { return bits_ == 0; }
    constexpr unsigned rawValue() const { return bits_; }
    /// Only the four keys that shortcuts use: shift, control, option and command.
    constexpr ModifierFlags deviceIndependent() const
    {
        return ModifierFlags(bits_ & (unsigned(ModifierFlag::shift) | unsigned(ModifierFlag::control)
                                      | unsigned(ModifierFlag::option) | unsigned(ModifierFlag::command)));
    }
    constexpr ModifierFlags operator|(ModifierFlags o) const { return ModifierFlags(bits_ | o.bits_); }
    constexpr ModifierFlags& operator|=(ModifierFlags o) { bits_ |= o.bits_; return *this; }
    constexpr ModifierFlags operator&(ModifierFlags o) const { return ModifierFlags(bits_ & o.bits_); }
    friend constexpr bool operator==(ModifierFlags, ModifierFlags) = default;

private:
    unsigned bits_ = 0;
};

constexpr ModifierFlags operator|(ModifierFlag a, ModifierFlag b) { return ModifierFlags(a) | ModifierFlags(b); }

/// Key numbers of the keys that code compares by number rather than by the characters they type.
namespace VirtualKey {
inline constexpr int returnKey = 36;
inline constexpr int tab = 48;
inline constexpr int space = 49;
inline constexpr int deleteKey = 51;
inline constexpr int escape = 53;
} // namespace VirtualKey

/// The number of the key a Qt key code names (Shift-Tab arrives as its own Qt key and is Tab
/// here); 0 for keys without one.
int virtualKeyCodeFromQt(int qtKey);

/// Maps Qt's keyboard modifiers to ours: Qt's Control is command, Meta is control, Alt is option
/// (the usual mapping of a Linux keyboard onto the shortcuts the editor knows).
ModifierFlags modifierFlagsFromQt(Qt::KeyboardModifiers modifiers);
/// The inverse of `modifierFlagsFromQt`.
Qt::KeyboardModifiers qtModifiersFromFlags(ModifierFlags flags);

/// One event. Locations are in window coordinates: origin at the bottom left of the window's
/// content, y growing upward. A view converts them with `View::convertPointFromView(p, nullptr)`.
struct Event {
    EventType type = EventType::none;
    /// Mouse: clicks in a row (1 for a single click, 2 for a double click...); 0 otherwise.
    int clickCount = 0;
    QPointF locationInWindow;
    ModifierFlags modifierFlags;
    /// Key events: the Qt key code, the text typed, and that text without modifiers applied.
    int keyCode = 0;
    /// Key events: the hardware-independent number of the key as the Parts compare it (see
    /// `VirtualKey`); 0 for keys without one.
    int virtualKeyCode = 0;
    QString characters;
    QString charactersIgnoringModifiers;
    bool isARepeat = false;
    /// Wheel: the distance to scroll in points (positive y: content moves down, as a wheel turned
    /// toward the user shows what lies above).
    double scrollingDeltaX = 0;
    double scrollingDeltaY = 0;
    /// Seconds since an arbitrary start (monotonic).
    double timestamp = 0;
    Window* window = nullptr;
    /// The widget the event was delivered to (none for synthetic events, or once it is gone: the
    /// last event stays current after its widget was destroyed).
    QPointer<QWidget> widget;

    /// An event of a type with no further data, stamped now.
    static Event make(EventType type, QPointF locationInWindow = {}, ModifierFlags flags = {});
    /// Builds our event from a Qt input event delivered to `widget`; type `none` for events that
    /// are not input. Presses close in time and place count up as multi-clicks.
    static Event fromQt(const QEvent& event, QWidget* widget);

    bool isMouse() const;
};

/// The window-coordinate location (bottom-left origin) of a point given in `widget`'s own
/// coordinates. Without a window, the widget's top-level widget plays that part.
QPointF windowLocationFromWidget(const QWidget* widget, QPointF widgetPoint);

} // namespace platform
