/*
 * Holds the one application object, which remembers the input event being handled, routes named
 * actions to a responder and reports screen changes. Dispatching code opens a `CurrentEventScope`
 * around an event, and whatever runs inside reads that event back through `shared()`. An action
 * sent without a target is looked up from the focus widget upward before it is performed. Qt's
 * screen signals set a pending flag, and one queued call turns them into a single notification.
 */
#include "platform/ui/Application.h"

#include "platform/ui/ActionTarget.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

namespace platform {

const QString Application::didChangeScreenParametersNotification =
    QStringLiteral("ApplicationDidChangeScreenParametersNotification");

namespace {

// Turns Qt's many screen signals into one notification per turn: unplugging a display resizes the
// others and removes it in one go, and the window placement should run once for all of it.
class ScreenWatcher : public QObject {
public:
    ScreenWatcher()
    {
        // Screens present at start never arrive through `screenAdded`, so they are hooked up here.
        for (QScreen* screen : QGuiApplication::screens())
            watch(screen);
        connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
            watch(screen);
            changed();
        });
        connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this](QScreen*) { changed(); });
        connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, [this](QScreen*) { changed(); });
    }

private:
    void watch(QScreen* screen)
    {
        connect(screen, &QScreen::geometryChanged, this, [this] { changed(); });
        connect(screen, &QScreen::availableGeometryChanged, this, [this] { changed(); });
    }
    void changed()
    {
        // If one unplugging causes a removal and two geometry changes, the first call queues the
        // post and the other two return here, so observers hear once.
        if (pending_)
            return;
        pending_ = true;
        MainQueue::async(QPointer<ScreenWatcher>(this), [](ScreenWatcher& self) {
            // Cleared before posting, so that a screen change set off by an observer queues a new
            // notification instead of being swallowed.
            self.pending_ = false;
            NotificationCenter::defaultCenter().post(Application::didChangeScreenParametersNotification);
        });
    }
    bool pending_ = false;
};

} // namespace

Application& Application::shared()
{
    static Application app;
    return app;
}

Application::Application()
{
    // `shared()` constructs the object once, so this test runs once: the QApplication must exist
    // before the first call for screens to be watched.
    if (qGuiApp) {
        static ScreenWatcher* watcher = new ScreenWatcher;
        watcher->setParent(qGuiApp);
    }
}

Application::CurrentEventScope::CurrentEventScope(const Event& event)
{
    Application& app = shared();
    // Taken before the depth goes up. A mouse event at depth 0 is not nested; a periodic event
    // opened inside it sees depth 1, is nested, and saves the mouse event for its destructor.
    // Scopes must therefore end in reverse order.
    nested_ = app.scopeDepth_ > 0;
    previous_ = app.current_;
    app.current_ = event;
    ++app.scopeDepth_;
}

Application::CurrentEventScope::~CurrentEventScope()
{
    Application& app = shared();
    --app.scopeDepth_;
    if (nested_)
        app.current_ = previous_;
}

bool Application::setActivationPolicy(ActivationPolicy policy)
{
    policy_ = policy;
    return true;
}

bool Application::isActive() const
{
    // Qt reports an active window only while one of this application's own windows has the
    // keyboard.
    return QApplication::activeWindow() != nullptr;
}

void Application::activate(bool ignoringOtherApps)
{
    (void)ignoringOtherApps;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) {
            w->raise();
            w->activateWindow();
        }
    }
}

void Application::deactivate()
{
    if (QWidget* active = QApplication::activeWindow())
        active->clearFocus();
    QApplication::setActiveWindow(nullptr);
}

ActionTarget* Application::targetForAction(const QString& action) const
{
    QWidget* focus = QApplication::focusWidget();
    // The walk follows widget parents, so plain widgets between two views are stepped over rather
    // than ending the search.
    for (QWidget* w = focus; w; w = w->parentWidget()) {
        if (auto* view = dynamic_cast<View*>(w); view && view->respondsToAction(action))
            return view;
    }
    return nullptr;
}

bool Application::sendAction(const QString& action, ActionTarget* target, MenuItem* sender)
{
    if (!target)
        target = targetForAction(action);
    // An explicit target is asked too, since only the looked-up one is known to respond.
    if (!target || !target->respondsToAction(action))
        return false;
    target->performAction(action, sender);
    return true;
}

void Application::terminate()
{
    // Not quit(): that first asks every window to close, and a window that hides instead would
    // hold the application open.
    QCoreApplication::exit(0);
}

} // namespace platform
