#include "platform/ui/Application.h"

#include "platform/ui/ActionTarget.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QWidget>

namespace platform {

Application& Application::shared()
{
    static Application app;
    return app;
}

Application::Application() = default;

Application::CurrentEventScope::CurrentEventScope(const Event& event)
{
    Application& app = shared();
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
    if (!target || !target->respondsToAction(action))
        return false;
    target->performAction(action, sender);
    return true;
}

void Application::terminate()
{
    QApplication::quit();
}

} // namespace platform
