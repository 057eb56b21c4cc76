#pragma once

#include "app/DesktopWidgetFrameGeometry.h"
#include "app/DesktopWidgetWindowController.h"
#include "app/GlobalHotKey.h"

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class UserDefaults;
}

namespace velun {

class NoteStore;
class StatusBarController;
class StatusBarWidgetWindowController;
class WidgetPreferences;
class WidgetUIState;

/// The desktop widget's root: the widget view over the store, the UI state and the preferences,
/// following the preferred theme, showing its chrome on hover and its focus border in focus mode.
QWidget* makeDesktopWidgetRootView(NoteStore& store, WidgetUIState& uiState, WidgetPreferences& preferences,
                                   std::function<void()> onExitFocus);

/// The application's composition root: owns the note store, the widget preferences, the desktop
/// widget's UI state and its window controller; starts them up in order and quits. Main thread only.
class AppCoordinator : public QObject {
    Q_OBJECT

public:
    /// What the coordinator can be built over; each has the application's own default.
    struct Environment {
        /// The notes file; none: the default location with its legacy file.
        std::optional<QString> storageURL;
        /// The settings; none: the standard user defaults.
        platform::UserDefaults* defaults = nullptr;
        /// The desktop widget's root view; none: the widget view.
        DesktopWidgetWindowController::RootViewFactory makeRootView;
        /// Ends the application; none: the platform's terminate.
        std::function<void()> terminate;
    };

    /// Builds the store (which reads the notes file now), the preferences and the UI state, and
    /// queues `start` for a later turn of the main loop.
    explicit AppCoordinator(Environment environment, QObject* parent = nullptr);
    /// Over the application's own defaults.
    AppCoordinator();
    ~AppCoordinator() override;

    NoteStore& store() const { return *store_; }
    WidgetPreferences& preferences() const { return *preferences_; }
    WidgetUIState& uiState() const { return *uiState_; }
    bool didStart() const { return didStart_; }

    /// The desktop widget's controller, made on first use and kept.
    DesktopWidgetWindowController& desktopWidgetController();
    /// The status-bar popup's controller, made on first use and kept.
    StatusBarWidgetWindowController& statusBarWidgetController();
    /// The status item's controller; none before `start`.
    StatusBarController* statusBarController() const { return statusBarController_.get(); }
    /// Control-Option-Space and Control-Option-T; none before `start`.
    GlobalHotKey* newNoteHotKey() const { return newNoteHotKey_.get(); }
    GlobalHotKey* focusHotKey() const { return focusHotKey_.get(); }

    /// Builds the widget's window, makes the status item, shows or hides the widget as the
    /// preferences say, makes the window's alpha follow the opacity and registers the hot keys.
    /// Runs once; later calls do nothing.
    void start();
    /// Saves what is pending (notes and settings) and ends the application.
    void quit();
    /// Saves what is pending without ending: for the ways out that end the application themselves.
    void flushPendingSaves();

    /// The screen the hot keys show the widget on: the main screen, else the one under the mouse,
    /// else the first; none without screens.
    static std::optional<WidgetScreen> targetScreen();
    /// The first screen whose full frame holds the mouse (minimum edges in, maximum edges out).
    static std::optional<WidgetScreen> screenUnderMouse();

private:
    Environment environment_;
    std::unique_ptr<NoteStore> store_;
    std::unique_ptr<WidgetPreferences> preferences_;
    std::unique_ptr<WidgetUIState> uiState_;
    QMetaObject::Connection opacitySubscription_;
    bool didStart_ = false;
    std::unique_ptr<DesktopWidgetWindowController> desktopWidgetController_;
    // Declared after what they use, so that they go first.
    std::unique_ptr<StatusBarWidgetWindowController> statusBarWidgetController_;
    struct StatusBarBridge;
    std::unique_ptr<StatusBarBridge> statusBarBridge_;
    std::unique_ptr<StatusBarController> statusBarController_;
    std::unique_ptr<GlobalHotKey> newNoteHotKey_;
    std::unique_ptr<GlobalHotKey> focusHotKey_;
};

} // namespace velun
