#pragma once

#include "platform/ui/Window.h"

#include <QObject>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>

class QWidget;

namespace platform {
class StatusBarButton;
}

namespace velun {

class NoteStore;
class WidgetPreferences;
class WidgetUIState;

/// The status-bar popup: a floating window with the widget view, opened next to the status item,
/// always in the glass theme with its chrome shown. It closes, saving the notes at once, as soon as
/// it stops being the key window. Main thread only.
class StatusBarWidgetWindowController : public QObject, public platform::WindowDelegate {
    Q_OBJECT

public:
    /// Makes the popup's root view over its UI state; `onExitFocus` closes the popup.
    using RootViewFactory = std::function<QWidget*(WidgetUIState& uiState, std::function<void()> onExitFocus)>;

    /// Builds no window yet. `store` and `preferences` must outlive the controller; without a
    /// factory the root is the widget view, always in glass with its chrome and no focus border.
    StatusBarWidgetWindowController(NoteStore& store, WidgetPreferences& preferences, RootViewFactory makeRootView = {});
    ~StatusBarWidgetWindowController() override;

    /// The popup's size before its window exists.
    static constexpr QSizeF defaultSize{460, 380};

    WidgetUIState& uiState() const { return *uiState_; }
    /// None until the popup first opens.
    platform::Window* window() const;

    /// Opens the popup next to `button` (none: at the top of the main screen), focus mode on and
    /// key; an open popup is placed and made key again.
    void show(platform::StatusBarButton* relativeTo);
    /// Leaves focus mode, saves the notes at once and orders the popup out; nothing before it opened.
    void close();
    /// Where the popup opens next to `button`: its current size (or the default one) placed by
    /// `statusBarPopupFrame`.
    QRectF popupFrame(const platform::StatusBarButton* relativeTo) const;

    /// Losing the keyboard closes the popup; a popup ordered out has closed already.
    void windowDidResignKey(platform::Window& window) override
    {
        if (window.isVisible())
            close();
    }
    /// Closed by the window manager: closed as the popup closes, never destroyed.
    bool windowShouldClose(platform::Window&) override;

private:
    void ensureWindow();

    NoteStore& store_;
    WidgetPreferences& preferences_;
    std::unique_ptr<WidgetUIState> uiState_;
    std::unique_ptr<platform::Window> window_;
    RootViewFactory makeRootView_;
};

} // namespace velun
