/*
 * Runs one borderless window that rests just above the desktop icons and floats with the keyboard
 * in focus mode. The visible flag in the preferences decides whether the window may be ordered
 * front, and the focus flag in the UI state decides how a lost keyboard is handled. Frames the
 * controller sets itself are wrapped in isApplyingProgrammaticFrame_, so the move and resize
 * callbacks can tell them from a user's drag. The stored frame is fitted to the present screens
 * whenever it is applied, and the fitted result is not written back.
 */
#include "app/DesktopWidgetWindowController.h"

#include "app/DesktopWindow.h"
#include "app/DraggableHostingView.h"
#include "app/NoteStore.h"
#include "app/WidgetPreferences.h"
#include "app/WidgetUIState.h"

#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"

#include <QPointer>
#include <QScopedValueRollback>
#include <QWidget>

#include <algorithm>

namespace velun {

namespace {

constexpr double cornerRadius = 18;
constexpr QSizeF minimumSize(260, 240);

} // namespace

platform::WindowLevel desktopWidgetWindowLevel()
{
    static const auto level = platform::WindowLevel(int(platform::WindowLevel::desktopIcon) + 1);
    return level;
}

DesktopWidgetWindowController::DesktopWidgetWindowController(NoteStore& store, WidgetPreferences& preferences,
                                                             WidgetUIState& uiState, RootViewFactory makeRootView,
                                                             ScreenSource screens)
    : store_(store)
    , preferences_(preferences)
    , uiState_(uiState)
    , makeRootView_(std::move(makeRootView))
    , screens_(screens ? std::move(screens) : ScreenSource(&WidgetScreenSet::current))
{
    platform::Application::shared(); // starts the screen watch that posts the notification
    // The observer holds a QPointer instead of a bare this, and the work is queued, so the window
    // is not moved in the middle of the post.
    QPointer<DesktopWidgetWindowController> weak(this);
    screenChangeObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        platform::Application::didChangeScreenParametersNotification, nullptr, [weak](const platform::Notification&) {
            platform::MainQueue::async(weak, [](DesktopWidgetWindowController& self) { self.handleScreenChange(); });
        });
}

DesktopWidgetWindowController::~DesktopWidgetWindowController()
{
    // window_ is destroyed after this body, so the delegate is cleared first; a callback during
    // its teardown would otherwise reach a controller that is already half gone.
    if (window_)
        window_->setDelegate(nullptr);
}

platform::Window* DesktopWidgetWindowController::window() const { return window_.get(); }

void DesktopWidgetWindowController::ensureWindow()
{
    if (window_)
        return;
    using platform::WindowStyle;
    const QRectF frame = DesktopWidgetFrameGeometry::onScreenWidgetFrame(preferences_.frame(), screens_());
    // Set for the rest of the build, so that a move or resize reported once the delegate is in
    // place is not stored.
    QScopedValueRollback<bool> programmatic(isApplyingProgrammaticFrame_, true);
    window_ = std::make_unique<DesktopWindow>(frame, WindowStyle::borderless | WindowStyle::resizable);
    QPointer<DesktopWidgetWindowController> weak(this);
    QWidget* root = makeRootView_([weak] {
        if (weak)
            weak->exitFocusMode(true);
    });
    window_->setContentView(new DraggableHostingView(root));
    window_->setCornerRadius(cornerRadius);
    window_->setDelegate(this);
    window_->setTitle(QStringLiteral("Velun"));
    window_->setMovableByWindowBackground(true);
    window_->setOpaque(false);
    window_->setHasShadow(false);
    window_->setAlphaValue(preferences_.opacity());
    window_->setMinSize(minimumSize);
    using platform::WindowCollectionBehavior;
    window_->setCollectionBehavior(WindowCollectionBehavior::canJoinAllSpaces | WindowCollectionBehavior::stationary
                                   | WindowCollectionBehavior::ignoresCycle);
    window_->setLevel(desktopWidgetWindowLevel());
}

void DesktopWidgetWindowController::show(const std::optional<WidgetScreen>& screen)
{
    ensureWindow();
    if (!window_)
        return;
    // Must come before orderFrontIfVisible, which reads this flag and would leave the window
    // unshown.
    preferences_.setIsVisible(true);
    QRectF frame;
    if (screen) {
        WidgetScreenSet set = screens_();
        // A screen missing from the current set is appended to this local copy so that it still
        // has an index: with two known screens, an unknown one gets index 2.
        auto at = std::find(set.screens.begin(), set.screens.end(), *screen);
        if (at == set.screens.end())
            at = set.screens.insert(set.screens.end(), *screen);
        frame = DesktopWidgetFrameGeometry::widgetFrame(preferences_.frame(), size_t(at - set.screens.begin()), set);
    } else {
        frame = DesktopWidgetFrameGeometry::onScreenWidgetFrame(preferences_.frame(), screens_());
    }
    applyProgrammaticFrame(frame);
    window_->setAlphaValue(preferences_.opacity());
    orderFrontIfVisible();
}

void DesktopWidgetWindowController::focus(const std::optional<WidgetScreen>& screen)
{
    show(screen);
    if (!window_)
        return;
    // Set before the window becomes key, so that losing the keyboard from then on ends focus mode.
    uiState_.setIsFocusMode(true);
    window_->setLevel(platform::WindowLevel::floating);
    platform::Application::shared().activate(true);
    QScopedValueRollback<bool> programmatic(isApplyingProgrammaticFrame_, true);
    window_->makeKeyAndOrderFront();
}

void DesktopWidgetWindowController::hide()
{
    // Focus mode ends first, so that nothing it does on its way out can bring the window back.
    leaveFocusModeState();
    // Cleared before ordering out: a lost keyboard leads to orderFrontIfVisible, which would
    // otherwise bring the window straight back.
    preferences_.setIsVisible(false);
    store_.flushPendingSave();
    if (window_)
        window_->orderOut();
}

void DesktopWidgetWindowController::exitFocusMode(bool deactivate)
{
    if (!uiState_.isFocusMode())
        return;
    // The focus flag goes first, so a resign-key callback set off by the steps below takes the
    // plain branch and does not start a second exit.
    leaveFocusModeState();
    if (window_)
        applyProgrammaticFrame(DesktopWidgetFrameGeometry::onScreenWidgetFrame(preferences_.frame(), screens_()));
    orderFrontIfVisible();
    if (deactivate)
        platform::Application::shared().deactivate();
}

void DesktopWidgetWindowController::leaveFocusModeState()
{
    if (!uiState_.isFocusMode())
        return;
    uiState_.setIsFocusMode(false);
    if (window_)
        window_->setLevel(desktopWidgetWindowLevel());
}

void DesktopWidgetWindowController::handleScreenChange()
{
    // A hidden widget needs no move now, as show works out its frame afresh.
    if (!preferences_.isVisible())
        return;
    ensureWindow();
    if (window_)
        applyProgrammaticFrame(DesktopWidgetFrameGeometry::onScreenWidgetFrame(preferences_.frame(), screens_()));
    orderFrontIfVisible();
}

void DesktopWidgetWindowController::windowDidResignKey(platform::Window&)
{
    // The keyboard has already gone elsewhere, so exitFocusMode is told not to deactivate the
    // application.
    if (uiState_.isFocusMode())
        exitFocusMode(false);
    else
        orderFrontIfVisible();
}

bool DesktopWidgetWindowController::windowShouldClose(platform::Window&)
{
    hide();
    return false;
}

void DesktopWidgetWindowController::storeFrameAfterUserChange()
{
    if (!window_ || isApplyingProgrammaticFrame_ || !window_->isVisible())
        return;
    // A frame counts as the user's when a left-button event is being handled; a move reported
    // during another event, or none, leaves the preferences as they are.
    const platform::Event* event = platform::Application::shared().currentEvent();
    if (!event)
        return;
    using platform::EventType;
    if (event->type == EventType::leftMouseDown || event->type == EventType::leftMouseUp
        || event->type == EventType::leftMouseDragged)
        preferences_.setFrame(window_->frame());
}

void DesktopWidgetWindowController::applyProgrammaticFrame(const QRectF& frame)
{
    if (!window_)
        return;
    // The guard restores the earlier value instead of writing false, so a nested call leaves an
    // outer guard in force.
    QScopedValueRollback<bool> programmatic(isApplyingProgrammaticFrame_, true);
    window_->setFrame(frame, true);
}

void DesktopWidgetWindowController::orderFrontIfVisible()
{
    // The resign-key and exit paths come here too: a hidden widget must stay hidden.
    if (!window_ || !preferences_.isVisible())
        return;
    QScopedValueRollback<bool> programmatic(isApplyingProgrammaticFrame_, true);
    window_->orderFrontRegardless();
}

} // namespace velun
