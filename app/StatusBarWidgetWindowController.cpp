/*
 * Runs the status-bar popup through one window that is built on the first show() and then only
 * hidden and shown again. show() turns focus mode on, places the window and makes it key. Losing
 * the keyboard, a close request and the root view's exit callback all end in close(), which leaves
 * focus mode, has the store save and hides the window. The UI state is made with the controller,
 * so each opening works on the same object.
 */
#include "app/StatusBarWidgetWindowController.h"

#include "app/DesktopWidgetView.h"
#include "app/DraggableHostingView.h"
#include "app/NoteStore.h"
#include "app/StatusBarPopupGeometry.h"
#include "app/WidgetUIState.h"

#include "platform/ui/Application.h"
#include "platform/ui/StatusItem.h"

#include <QPointer>

namespace velun {

namespace {

/// The popup's window: borderless, yet it takes the keyboard.
class StatusBarWidgetWindow : public platform::Window {
public:
    using platform::Window::Window;
    bool canBecomeKeyWindow() const override { return true; }
    bool canBecomeMainWindow() const override { return true; }
};

} // namespace

StatusBarWidgetWindowController::StatusBarWidgetWindowController(NoteStore& store, WidgetPreferences& preferences,
                                                                 RootViewFactory makeRootView)
    : store_(store)
    , preferences_(preferences)
    , uiState_(std::make_unique<WidgetUIState>())
    , makeRootView_(std::move(makeRootView))
{
    // The default factory reaches store_ and preferences_ through `this` when ensureWindow() calls
    // it; no view is built here.
    if (!makeRootView_) {
        makeRootView_ = [this](WidgetUIState& uiState, std::function<void()> onExitFocus) -> QWidget* {
            DesktopWidgetView::Options options;
            options.themeOverride = WidgetTheme::glass;
            options.isChromeAlwaysVisible = true;
            options.showsFocusBorder = false;
            options.onExitFocus = std::move(onExitFocus);
            return new DesktopWidgetView(store_, uiState, preferences_, std::move(options));
        };
    }
}

StatusBarWidgetWindowController::~StatusBarWidgetWindowController()
{
    // The window still exists while this body runs; without the detach it could call back into a
    // controller already being taken apart. Declared after uiState_, it is also destroyed before
    // the state its root view was given.
    if (window_)
        window_->setDelegate(nullptr);
}

platform::Window* StatusBarWidgetWindowController::window() const { return window_.get(); }

void StatusBarWidgetWindowController::ensureWindow()
{
    if (window_)
        return;
    using platform::WindowStyle;
    window_ = std::make_unique<StatusBarWidgetWindow>(QRectF(QPointF(0, 0), defaultSize),
                                                      WindowStyle::borderless | WindowStyle::resizable);
    // The root view may keep this callback, so it holds a guarded pointer: once the controller is
    // gone, calling it does nothing.
    QPointer<StatusBarWidgetWindowController> weak(this);
    QWidget* root = makeRootView_(*uiState_, [weak] {
        if (weak)
            weak->close();
    });
    window_->setContentView(new DraggableHostingView(root));
    window_->setCornerRadius(18);
    window_->setDelegate(this);
    window_->setTitle(QStringLiteral("Velun"));
    window_->setOpaque(false);
    window_->setHasShadow(true);
    window_->setAlphaValue(1.0);
    window_->setMinSize(QSizeF(320, 260));
    window_->setCollectionBehavior(platform::WindowCollectionBehavior::canJoinAllSpaces);
    window_->setLevel(platform::WindowLevel::floating);
    window_->setMovableByWindowBackground(true);
}

QRectF StatusBarWidgetWindowController::popupFrame(const platform::StatusBarButton* relativeTo) const
{
    // A window that was resized keeps its size; only its position is worked out anew.
    const QSizeF size = window_ ? window_->frame().size() : defaultSize;
    const std::optional<QRectF> anchor = relativeTo ? std::optional<QRectF>(relativeTo->frameOnScreen()) : std::nullopt;
    return statusBarPopupFrame(size, anchor, visibleFrameForStatusItem(relativeTo));
}

void StatusBarWidgetWindowController::show(platform::StatusBarButton* relativeTo)
{
    ensureWindow();
    if (!window_)
        return;
    uiState_->setIsFocusMode(true);
    window_->setFrame(popupFrame(relativeTo), true);
    platform::Application::shared().activate(true);
    window_->makeKeyAndOrderFront();
}

void StatusBarWidgetWindowController::close()
{
    if (!window_)
        return;
    uiState_->setIsFocusMode(false);
    store_.flushPendingSave();
    window_->orderOut();
}

bool StatusBarWidgetWindowController::windowShouldClose(platform::Window&)
{
    close();
    // Refusing keeps the window object, with its size and root view, for the next show().
    return false;
}

} // namespace velun
