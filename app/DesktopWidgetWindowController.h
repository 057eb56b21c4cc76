#pragma once

#include "app/DesktopWidgetFrameGeometry.h"

#include "platform/foundation/ObserverList.h"
#include "platform/ui/Window.h"

#include <QObject>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace velun {

class DesktopWindow;
class NoteStore;
class WidgetPreferences;
class WidgetUIState;

/// The window level the desktop widget rests at: just above the desktop's icons.
platform::WindowLevel desktopWidgetWindowLevel();

/// Builds the desktop widget's window around the widget view; shows, focuses and hides it; keeps it
/// on screen when the displays change; and stores its frame in the preferences only when the user
/// moved or resized it. Main thread only.
class DesktopWidgetWindowController : public QObject, public platform::WindowDelegate {
    Q_OBJECT

public:
    /// Makes the root view of the window; `onExitFocus` asks the window to leave focus mode.
    using RootViewFactory = std::function<QWidget*(std::function<void()> onExitFocus)>;
    /// The screens to place the window on; the platform's screens by default.
    using ScreenSource = std::function<WidgetScreenSet()>;

    /// Builds no window yet; starts listening for screen changes. All three must outlive it.
    DesktopWidgetWindowController(NoteStore& store, WidgetPreferences& preferences, WidgetUIState& uiState,
                                  RootViewFactory makeRootView, ScreenSource screens = {});
    ~DesktopWidgetWindowController() override;

    /// The window; none until `ensureWindow`.
    platform::Window* window() const;

    /// Builds the window once, not shown; does nothing when it exists.
    void ensureWindow();
    /// Shows the widget without taking the keyboard, placed on `screen` when one is given, else at its
    /// stored frame pulled onto the screens.
    void show(const std::optional<WidgetScreen>& screen = std::nullopt);
    /// Shows the widget and enters focus mode: floating, key, the application active.
    void focus(const std::optional<WidgetScreen>& screen = std::nullopt);
    /// Leaves focus mode, records the widget as hidden, saves the notes at once and orders it out.
    void hide();
    /// Back from focus mode to the resting level and the stored frame; nothing outside focus mode.
    void exitFocusMode(bool deactivate);
    /// Pulls a visible widget back onto the screens after they changed; the stored frame stays.
    void handleScreenChange();

    // Window delegate.
    void windowDidMove(platform::Window&) override { storeFrameAfterUserChange(); }
    void windowDidResize(platform::Window&) override { storeFrameAfterUserChange(); }
    void windowDidResignKey(platform::Window&) override;
    /// A window closed by the window manager is hidden as `hide` does, never destroyed.
    bool windowShouldClose(platform::Window&) override;

private:
    void storeFrameAfterUserChange();
    /// Sets a frame of the controller's own, which is never taken for the user's.
    void applyProgrammaticFrame(const QRectF& frame);
    /// Orders the window front without activating, only while the widget is meant to be seen.
    void orderFrontIfVisible();
    void leaveFocusModeState();

    NoteStore& store_;
    WidgetPreferences& preferences_;
    WidgetUIState& uiState_;
    std::unique_ptr<DesktopWindow> window_;
    bool isApplyingProgrammaticFrame_ = false;
    platform::ObserverToken screenChangeObserver_;
    RootViewFactory makeRootView_;
    ScreenSource screens_;
};

} // namespace velun
