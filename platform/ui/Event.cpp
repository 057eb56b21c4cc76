/*
 * Translates Qt input events into the layer's own `Event`, with window coordinates that grow
 * upward, remapped modifiers and a running click count. `Event::fromQt` fills in the common
 * fields, then branches on the Qt type and calls the helpers for the rest. The click count lives
 * in one shared counter that presses, double clicks and releases all update, so events must be
 * converted in the order they arrive. `Event::make` builds an event directly and leaves that
 * counter alone.
 */
#include "platform/ui/Event.h"

#include "platform/ui/Window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>

namespace platform {

namespace {

// The clock starts at the first call, so values only mean something relative to each other. They
// do not share a zero point with the timestamps Qt puts on its events.
double monotonicSeconds()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(clock.nsecsElapsed()) / 1e9;
}

// Counts clicks in a row: Qt only tells a double click apart, while selection by paragraph needs
// the third click too. A press close in time and place to the previous one raises the count.
struct ClickCounter {
    quint64 lastPressTime = 0;
    QPointF lastPressGlobal;
    Qt::MouseButton lastButton = Qt::NoButton;
    int count = 0;
    bool releasedSinceLastPress = true;

    // A square rather than a circle: an offset of 4 on both axes is still near, 5 on one axis is
    // not.
    static bool near(QPointF a, QPointF b) { return std::abs(a.x() - b.x()) <= 4 && std::abs(a.y() - b.y()) <= 4; }

    int press(const QMouseEvent& e)
    {
        const quint64 interval = quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval());
        // The order test precedes the subtraction, which would wrap on unsigned values. Time runs
        // from the previous press, not the first: with an interval of 400, presses at 1000, 1300
        // and 1600 count 1, 2 and 3, and one at 2100 starts again at 1.
        const bool inRow = e.button() == lastButton && near(e.globalPosition(), lastPressGlobal)
            && e.timestamp() >= lastPressTime && e.timestamp() - lastPressTime <= interval;
        count = inRow ? count + 1 : 1;
        remember(e);
        return count;
    }

    /// Qt's double-click event: either the echo of a press we already counted (real input sends
    /// press and double click for the same click), or the second click itself (synthetic input).
    /// Answers 0 for an echo.
    int doubleClick(const QMouseEvent& e)
    {
        // An echo follows its press with no release between, and that press has already raised the
        // count to 2 or more. The counter is left untouched, so a third click still counts as 3.
        if (!releasedSinceLastPress && e.button() == lastButton && near(e.globalPosition(), lastPressGlobal)
            && count >= 2)
            return 0;
        // Press, release, double click gives 2; a further release and double click at the same
        // spot gives 3. Elsewhere or with another button it restarts at 2, since a double click
        // stands for at least two clicks.
        count = (e.button() == lastButton && near(e.globalPosition(), lastPressGlobal)) ? std::max(count + 1, 2) : 2;
        remember(e);
        return count;
    }

    // Must run after the new count is worked out, because it overwrites the values that count is
    // compared against.
    void remember(const QMouseEvent& e)
    {
        lastPressTime = e.timestamp();
        lastPressGlobal = e.globalPosition();
        lastButton = e.button();
        releasedSinceLastPress = false;
    }
};

// One counter serves all widgets, which is why positions are compared in global coordinates.
ClickCounter& clickCounter()
{
    static ClickCounter counter;
    return counter;
}

EventType mouseType(const QMouseEvent& e)
{
    const bool left = e.button() == Qt::LeftButton;
    const bool right = e.button() == Qt::RightButton;
    switch (e.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        return left ? EventType::leftMouseDown : right ? EventType::rightMouseDown : EventType::otherMouseDown;
    case QEvent::MouseButtonRelease:
        return left ? EventType::leftMouseUp : right ? EventType::rightMouseUp : EventType::otherMouseUp;
    case QEvent::MouseMove:
        // A move has no button of its own, so the held buttons decide. With several held, left
        // wins over right, and right over the others.
        if (e.buttons() & Qt::LeftButton)
            return EventType::leftMouseDragged;
        if (e.buttons() & Qt::RightButton)
            return EventType::rightMouseDragged;
        if (e.buttons() != Qt::NoButton)
            return EventType::otherMouseDragged;
        return EventType::mouseMoved;
    default:
        return EventType::none;
    }
}

} // namespace

ModifierFlags modifierFlagsFromQt(Qt::KeyboardModifiers m)
{
    ModifierFlags f;
    if (m & Qt::ShiftModifier)
        f |= ModifierFlag::shift;
    // Ctrl takes the part of command and Meta that of control, so Ctrl+C arrives as command with
    // C. `qtModifiersFromFlags` must mirror this mapping, or flags would change on a round trip.
    if (m & Qt::ControlModifier)
        f |= ModifierFlag::command;
    if (m & Qt::MetaModifier)
        f |= ModifierFlag::control;
    if (m & Qt::AltModifier)
        f |= ModifierFlag::option;
    if (m & Qt::KeypadModifier)
        f |= ModifierFlag::numericPad;
    return f;
}

Qt::KeyboardModifiers qtModifiersFromFlags(ModifierFlags f)
{
    Qt::KeyboardModifiers m;
    if (f.contains(ModifierFlag::shift))
        m |= Qt::ShiftModifier;
    if (f.contains(ModifierFlag::command))
        m |= Qt::ControlModifier;
    if (f.contains(ModifierFlag::control))
        m |= Qt::MetaModifier;
    if (f.contains(ModifierFlag::option))
        m |= Qt::AltModifier;
    if (f.contains(ModifierFlag::numericPad))
        m |= Qt::KeypadModifier;
    return m;
}

QPointF windowLocationFromWidget(const QWidget* widget, QPointF p)
{
    if (!widget)
        return p;
    const QWidget* top = widget->window();
    // Only the widget's origin goes through the integer `mapTo`; adding `p` afterwards keeps its
    // fraction.
    const QPointF inTop = widget == top ? p : QPointF(widget->mapTo(top, QPoint(0, 0))) + p;
    // Qt measures down from the top, window locations up from the bottom: in a window 600 high, y
    // 100 becomes 500.
    return QPointF(inTop.x(), top->height() - inTop.y());
}

Event Event::make(EventType type, QPointF location, ModifierFlags flags)
{
    Event e;
    e.type = type;
    e.locationInWindow = location;
    e.modifierFlags = flags;
    e.timestamp = monotonicSeconds();
    return e;
}

// Convert each Qt event once: a press advances the click counter, so converting the same one twice
// would report a double click.
Event Event::fromQt(const QEvent& qe, QWidget* widget)
{
    Event e;
    e.timestamp = monotonicSeconds();
    e.widget = widget;
    e.window = Window::forWidget(widget);
    switch (qe.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        const auto& me = static_cast<const QMouseEvent&>(qe);
        e.type = mouseType(me);
        e.modifierFlags = modifierFlagsFromQt(me.modifiers());
        e.locationInWindow = windowLocationFromWidget(widget, me.position());
        auto& counter = clickCounter();
        if (qe.type() == QEvent::MouseButtonPress) {
            e.clickCount = counter.press(me);
        } else if (qe.type() == QEvent::MouseButtonDblClick) {
            e.clickCount = counter.doubleClick(me);
            if (e.clickCount == 0)
                e.type = EventType::none; // the echo of a press already delivered
        } else if (qe.type() == QEvent::MouseButtonRelease) {
            // Marks the press as finished, so that a following double click is not taken for its
            // echo. The release repeats the count of its press, which lets a handler tell on mouse
            // up which click of the row ended.
            counter.releasedSinceLastPress = true;
            e.clickCount = counter.count;
        }
        break;
    }
    case QEvent::Enter: {
        const auto& ee = static_cast<const QEnterEvent&>(qe);
        e.type = EventType::mouseEntered;
        e.locationInWindow = windowLocationFromWidget(widget, ee.position());
        e.modifierFlags = modifierFlagsFromQt(QGuiApplication::keyboardModifiers());
        break;
    }
    case QEvent::Leave:
        e.type = EventType::mouseExited;
        e.modifierFlags = modifierFlagsFromQt(QGuiApplication::keyboardModifiers());
        // A leave event carries no position, so the pointer is asked where it is now, which may be
        // outside the widget.
        if (widget)
            e.locationInWindow = windowLocationFromWidget(widget, widget->mapFromGlobal(QCursor::pos()));
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto& ke = static_cast<const QKeyEvent&>(qe);
        e.type = qe.type() == QEvent::KeyPress ? EventType::keyDown : EventType::keyUp;
        e.modifierFlags = modifierFlagsFromQt(ke.modifiers());
        e.keyCode = ke.key();
        e.virtualKeyCode = virtualKeyCodeFromQt(ke.key());
        e.characters = ke.text();
        e.charactersIgnoringModifiers = ke.text();
        // With Ctrl held, `text()` gives a control character instead of the letter. Qt's codes in
        // this range equal the ASCII characters, so the key itself supplies it: Ctrl+C yields "c",
        // while `characters` keeps the raw text.
        if (ke.key() >= Qt::Key_Space && ke.key() <= Qt::Key_AsciiTilde && (ke.modifiers() & Qt::ControlModifier))
            e.charactersIgnoringModifiers = QString(QChar(ke.key())).toLower();
        e.isARepeat = ke.isAutoRepeat();
        break;
    }
    case QEvent::Wheel: {
        const auto& we = static_cast<const QWheelEvent&>(qe);
        e.type = EventType::scrollWheel;
        e.modifierFlags = modifierFlagsFromQt(we.modifiers());
        e.locationInWindow = windowLocationFromWidget(widget, we.position());
        // Pixel deltas, where the device supplies them, are used unscaled. Otherwise the angle is
        // converted: -120 becomes -48, and a half notch of 60 becomes 24.
        if (!we.pixelDelta().isNull()) {
            e.scrollingDeltaX = we.pixelDelta().x();
            e.scrollingDeltaY = we.pixelDelta().y();
        } else {
            // One notch (120 eighths of a degree) scrolls three lines of about 16 points.
            e.scrollingDeltaX = we.angleDelta().x() / 120.0 * 48.0;
            e.scrollingDeltaY = we.angleDelta().y() / 120.0 * 48.0;
        }
        break;
    }
    default:
        // The type tells callers there is nothing to handle, although the timestamp, widget and
        // window are filled in.
        e.type = EventType::none;
        break;
    }
    return e;
}

int virtualKeyCodeFromQt(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VirtualKey::returnKey;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own. Both map to tab, and the shift flag tells them
    // apart.
    case Qt::Key_Backtab:
        return VirtualKey::tab;
    case Qt::Key_Space:
        return VirtualKey::space;
    case Qt::Key_Backspace:
        return VirtualKey::deleteKey;
    case Qt::Key_Escape:
        return VirtualKey::escape;
    default:
        // Other keys have no entry here; `keyCode` still identifies them.
        return 0;
    }
}

bool Event::isMouse() const
{
    switch (type) {
    case EventType::leftMouseDown:
    case EventType::leftMouseUp:
    case EventType::rightMouseDown:
    case EventType::rightMouseUp:
    case EventType::mouseMoved:
    case EventType::leftMouseDragged:
    case EventType::rightMouseDragged:
    case EventType::mouseEntered:
    case EventType::mouseExited:
    case EventType::otherMouseDown:
    case EventType::otherMouseUp:
    case EventType::otherMouseDragged:
        return true;
    // Wheel events land here, so they do not count as mouse events even though they carry a
    // location.
    default:
        return false;
    }
}

} // namespace platform
