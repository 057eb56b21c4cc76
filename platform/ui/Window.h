#pragma once

// A top-level window with a content view, and the screens it can be on. Window and screen
// rectangles are in screen coordinates: origin at the bottom left of the primary screen, y up.

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

#include <memory>
#include <vector>

class QScreen;
class QWidget;

namespace platform {

class View;
class Window;
struct Event;

/// One display.
class Screen {
public:
    /// The screen that holds the key window, else the primary one; none without screens.
    static std::optional<Screen> main();
    static std::vector<Screen> screens();

    QRectF frame() const;
    /// The frame without panels and docks.
    QRectF visibleFrame() const;
    double backingScaleFactor() const;
    QScreen* qScreen() const { return screen_; }
    friend bool operator==(const Screen& a, const Screen& b) { return a.screen_ == b.screen_; }

    explicit Screen(QScreen* screen) : screen_(screen) {}

private:
    QScreen* screen_;
};

/// Conversions between Qt's global coordinates (y down) and screen coordinates (y up).
QPointF screenPointFromGlobal(QPointF global);
QPointF globalPointFromScreen(QPointF screenPoint);
QRectF screenRectFromGlobal(const QRectF& global);
QRectF globalRectFromScreen(const QRectF& screenRect);

/// The current mouse location in screen coordinates.
QPointF mouseLocation();

/// What a window reports to its delegate.
class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;
    virtual void windowDidMove(Window&) {}
    virtual void windowDidResize(Window&) {}
    virtual void windowDidBecomeKey(Window&) {}
    virtual void windowDidResignKey(Window&) {}
    /// Asked when the window manager closes the window (not when the application closes it as it
    /// quits); false keeps it open.
    virtual bool windowShouldClose(Window&) { return true; }
};

enum class WindowStyle : unsigned {
    borderless = 0,
    titled = 1u << 0,
    closable = 1u << 1,
    miniaturizable = 1u << 2,
    resizable = 1u << 3,
};
constexpr WindowStyle operator|(WindowStyle a, WindowStyle b) { return WindowStyle(unsigned(a) | unsigned(b)); }
constexpr bool hasStyle(WindowStyle set, WindowStyle s) { return (unsigned(set) & unsigned(s)) != 0; }

/// Where a window is offered: on every workspace, fixed while workspaces change, left out of window
/// cycling (and so of the taskbar and the pager).
enum class WindowCollectionBehavior : unsigned {
    none = 0,
    canJoinAllSpaces = 1u << 0,
    stationary = 1u << 4,
    ignoresCycle = 1u << 6,
};
constexpr WindowCollectionBehavior operator|(WindowCollectionBehavior a, WindowCollectionBehavior b)
{
    return WindowCollectionBehavior(unsigned(a) | unsigned(b));
}
constexpr bool hasBehavior(WindowCollectionBehavior set, WindowCollectionBehavior b)
{
    return (unsigned(set) & unsigned(b)) != 0;
}

/// The window-manager hints a window's level and collection behaviour come to. On X11 they become
/// _NET_WM_STATE atoms; elsewhere they are only kept.
struct WindowStateHints {
    bool below = false;
    bool above = false;
    bool sticky = false;
    bool skipTaskbar = false;
    bool skipPager = false;
    friend bool operator==(const WindowStateHints&, const WindowStateHints&) = default;
};

/// Stacking levels, lowest first.
enum class WindowLevel : int { desktopIcon = -1000, normal = 0, floating = 3, statusBar = 25, popUpMenu = 101 };

class Window {
public:
    Window(const QRectF& contentRect, WindowStyle style);
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    /// The window a widget is in (none when its top-level widget is not a window's).
    static Window* forWidget(const QWidget* widget);

    View* contentView() const { return contentView_; }
    /// Takes ownership of `view` (the old content view is deleted); it fills the window.
    void setContentView(View* view);

    QRectF frame() const;
    /// Moves and resizes the window (screen coordinates).
    void setFrame(const QRectF& frame, bool display = true);
    void setFrameOrigin(const QPointF& origin);
    QRectF contentRectForFrameRect(const QRectF& frame) const { return frame; }

    void makeKeyAndOrderFront();
    void orderFront();
    /// Shows the window in front without taking the keyboard or activating the application.
    void orderFrontRegardless();
    void orderOut();
    bool isVisible() const;
    bool isKeyWindow() const;
    void makeKeyWindow();
    virtual bool canBecomeKeyWindow() const;
    virtual bool canBecomeMainWindow() const;

    /// Gives the keyboard to `view` (or to none). False when the view refuses.
    bool makeFirstResponder(View* view);
    /// The view that has the keyboard in this window.
    View* firstResponder() const;

    QPointF convertPointFromScreen(const QPointF& point) const;
    QPointF convertPointToScreen(const QPointF& point) const;
    std::optional<Screen> screen() const;

    QString title() const;
    void setTitle(const QString& title);
    WindowLevel level() const { return level_; }
    /// Changes the stacking level in place: the native window stays, and with it the keyboard.
    void setLevel(WindowLevel level);
    WindowCollectionBehavior collectionBehavior() const { return behavior_; }
    void setCollectionBehavior(WindowCollectionBehavior behavior);
    /// The hints the level and collection behaviour give the window manager.
    WindowStateHints stateHints() const;
    /// A press on the background (a view that leaves the press to its window) moves the window.
    bool isMovableByWindowBackground() const { return movableByBackground_; }
    void setMovableByWindowBackground(bool movable) { movableByBackground_ = movable; }
    /// Moves the window with the pointer from the press `mouseDown` until the button goes up: the
    /// window manager's move where there is one, else the window follows the drag itself.
    void performDrag(const Event& mouseDown);
    /// Content is clipped to a rounded rectangle of this radius (0: square corners).
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    double alphaValue() const;
    void setAlphaValue(double alpha);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque);
    bool hasShadow() const { return hasShadow_; }
    void setHasShadow(bool on) { hasShadow_ = on; }
    QSizeF minSize() const { return minSize_; }
    void setMinSize(const QSizeF& size);
    WindowStyle styleMask() const { return style_; }

    WindowDelegate* delegate() const { return delegate_; }
    void setDelegate(WindowDelegate* delegate) { delegate_ = delegate; }

    /// Windows attached to this one (panels), in the order they were added.
    std::vector<Window*> childWindows() const;
    void addChildWindow(Window* child);
    void removeChildWindow(Window* child);
    Window* parentWindow() const { return parent_; }

    /// Runs the live-resize hooks of every view around `resize`.
    void performLiveResize(const QRectF& newFrame);

    /// The top-level widget that stands for the window.
    QWidget* widget() const;

private:
    class Host;
    friend class Host;
    Host* host_ = nullptr;
    View* contentView_ = nullptr;
    WindowStyle style_;
    void applyStateHints();
    void applyCornerMask();

    WindowLevel level_ = WindowLevel::normal;
    WindowCollectionBehavior behavior_ = WindowCollectionBehavior::none;
    bool movableByBackground_ = false;
    double cornerRadius_ = 0;
    bool opaque_ = true;
    bool hasShadow_ = true;
    QSizeF minSize_;
    WindowDelegate* delegate_ = nullptr;
    Window* parent_ = nullptr;
    std::vector<Window*> children_;
};

/// A weak reference to a window: reads none once the window is gone.
class WeakWindow {
public:
    WeakWindow() = default;
    WeakWindow(Window* window);
    Window* get() const;
    explicit operator bool() const { return get() != nullptr; }

private:
    QPointer<QWidget> host_;
};

} // namespace platform
