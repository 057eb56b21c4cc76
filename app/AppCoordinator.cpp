/*
 * Wires the application together in two stages. The constructor creates the store, the preferences
 * and the UI state, then queues `start`, which makes the window, the status item, the opacity link
 * and the hot keys. The window controllers are made on demand over the same store and preferences,
 * so the popup and the desktop widget work on shared data. Callbacks set up in `start` hold a
 * `QPointer` and check it before they reach the coordinator.
 */
#include "app/AppCoordinator.h"

#include "app/NoteStore.h"
#include "app/StatusBarController.h"
#include "app/StatusBarWidgetWindowController.h"
#include "app/WidgetPreferences.h"
#include "app/WidgetUIState.h"

#include "platform/foundation/MainQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <QPointer>

namespace velun {

/// What the status menu drives, answered by the coordinator.
struct AppCoordinator::StatusBarBridge : StatusBarCoordinator {
    // A plain reference is enough here, since the coordinator owns the bridge and destroys it
    // along with its other members.
    explicit StatusBarBridge(AppCoordinator& coordinator) : app(coordinator) {}
    NoteStore& store() override { return app.store(); }
    WidgetPreferences& preferences() override { return app.preferences(); }
    void showDesktopWidget() override { app.desktopWidgetController().show(std::nullopt); }
    void hideDesktopWidget() override { app.desktopWidgetController().hide(); }
    void showPopup(platform::StatusBarButton* button) override { app.statusBarWidgetController().show(button); }
    void quit() override { app.quit(); }
    AppCoordinator& app;
};

AppCoordinator::AppCoordinator(Environment environment, QObject* parent)
    : QObject(parent)
    , environment_(std::move(environment))
{
    platform::UserDefaults& defaults = environment_.defaults ? *environment_.defaults : platform::UserDefaults::standard();
    store_ = std::make_unique<NoteStore>(environment_.storageURL);
    preferences_ = std::make_unique<WidgetPreferences>(defaults);
    uiState_ = std::make_unique<WidgetUIState>();
    // Filled in before `desktopWidgetController` can hand the factory on; the lambda reads the
    // three members only when it is called, by which time they exist.
    if (!environment_.makeRootView) {
        environment_.makeRootView = [this](std::function<void()> onExitFocus) {
            return makeDesktopWidgetRootView(*store_, *uiState_, *preferences_, std::move(onExitFocus));
        };
    }
    if (!environment_.terminate)
        environment_.terminate = [] { platform::Application::shared().terminate(); };
    // The guarded pointer travels with the call because the coordinator may be destroyed before
    // the main queue gets to it.
    platform::MainQueue::async(QPointer<AppCoordinator>(this), [](AppCoordinator& self) { self.start(); });
}

AppCoordinator::AppCoordinator() : AppCoordinator(Environment()) {}

AppCoordinator::~AppCoordinator()
{
    // Cut before the members go: the connection's context and the slot's `QPointer` last until the
    // `QObject` base is destroyed, which is later than the controller the slot reads. If `start`
    // never ran, the connection is empty and this does nothing.
    QObject::disconnect(opacitySubscription_);
}

StatusBarWidgetWindowController& AppCoordinator::statusBarWidgetController()
{
    if (!statusBarWidgetController_)
        statusBarWidgetController_ = std::make_unique<StatusBarWidgetWindowController>(*store_, *preferences_);
    return *statusBarWidgetController_;
}

DesktopWidgetWindowController& AppCoordinator::desktopWidgetController()
{
    if (!desktopWidgetController_) {
        desktopWidgetController_ = std::make_unique<DesktopWidgetWindowController>(*store_, *preferences_, *uiState_,
                                                                                   environment_.makeRootView);
    }
    return *desktopWidgetController_;
}

void AppCoordinator::start()
{
    if (didStart_)
        return;
    // Set before the work begins, so that a call arriving while `start` is still running also
    // returns at once.
    didStart_ = true;
    platform::Application::shared().setActivationPolicy(platform::ActivationPolicy::accessory);
    DesktopWidgetWindowController& controller = desktopWidgetController();
    controller.ensureWindow();
    QPointer<AppCoordinator> weak(this);
    // The bridge has to exist before the status controller, whose provider looks it up anew at
    // each call and gives null once the coordinator is gone.
    statusBarBridge_ = std::make_unique<StatusBarBridge>(*this);
    statusBarController_ = std::make_unique<StatusBarController>(
        [weak]() -> StatusBarCoordinator* { return weak ? weak->statusBarBridge_.get() : nullptr; });
    if (preferences_->isVisible())
        controller.show();
    else
        controller.hide();

    // The opacity is the window's alpha as it stands, now and at every change.
    auto applyOpacity = [weak](double opacity) {
        if (!weak || !weak->desktopWidgetController_)
            return;
        if (platform::Window* window = weak->desktopWidgetController_->window())
            window->setAlphaValue(opacity);
    };
    // Applied once by hand, because the signal reports only later changes and the window would
    // otherwise keep its initial alpha until the first one.
    applyOpacity(preferences_->opacity());
    opacitySubscription_ = QObject::connect(preferences_.get(), &WidgetPreferences::opacityChanged, this, applyOpacity);

    // New note first, so that it has the first id. A key that cannot be registered is logged there.
    constexpr std::uint32_t controlOption = platform::hotKeyModifier::control | platform::hotKeyModifier::option;
    newNoteHotKey_ = std::make_unique<GlobalHotKey>(platform::virtualKey::space, controlOption, [weak] {
        if (!weak)
            return;
        // The note is created before the widget is focused, so it is already in the store when the
        // widget comes forward.
        weak->store_->createNote();
        weak->desktopWidgetController().focus(targetScreen());
    });
    focusHotKey_ = std::make_unique<GlobalHotKey>(platform::virtualKey::t, controlOption, [weak] {
        if (weak)
            weak->desktopWidgetController().focus(targetScreen());
    });
}

void AppCoordinator::flushPendingSaves()
{
    store_->flushPendingSave();
    preferences_->defaults().flush();
}

void AppCoordinator::quit()
{
    // Saving comes first, since nothing placed after the terminate call can be counted on to run.
    flushPendingSaves();
    environment_.terminate();
}

std::optional<WidgetScreen> AppCoordinator::targetScreen()
{
    const WidgetScreenSet set = WidgetScreenSet::current();
    // The index is checked against the list before use: an index of 2 with two screens falls
    // through to the mouse's screen.
    if (set.mainIndex && *set.mainIndex < set.screens.size())
        return set.screens[*set.mainIndex];
    if (std::optional<WidgetScreen> underMouse = screenUnderMouse())
        return underMouse;
    if (!set.screens.empty())
        return set.screens.front();
    return std::nullopt;
}

std::optional<WidgetScreen> AppCoordinator::screenUnderMouse()
{
    const QPointF mouse = platform::mouseLocation();
    for (const WidgetScreen& screen : WidgetScreenSet::current().screens) {
        const QRectF& f = screen.frame;
        // Half-open bounds give a shared edge to one screen: with frames from 0 to 1920 and from
        // 1920 to 3840, x = 1920 belongs to the second alone. A point in a gap between frames
        // matches none.
        if (mouse.x() >= f.left() && mouse.x() < f.right() && mouse.y() >= f.top() && mouse.y() < f.bottom())
            return screen;
    }
    return std::nullopt;
}

} // namespace velun
