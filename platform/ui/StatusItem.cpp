/*
 * Ties a QSystemTrayIcon to a button that sends actions and to a menu that can be popped up at the
 * icon. Tray activations become mouse-up events, which handleClick filters by the button's mask;
 * performClick skips that filter and prefers the attached menu. The button holds a reference to
 * its item and reaches the tray icon and menu through it. The icon becomes visible only once an
 * image has been set.
 */
#include "platform/ui/StatusItem.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"
#include "platform/ui/x11/X11TrayGeometry.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>

namespace platform {

// ---- StatusBarButton --------------------------------------------------------------------------

void StatusBarButton::setImage(const QImage& image)
{
    image_ = image;
    item_.refreshIcon();
}

void StatusBarButton::setAccessibilityDescription(const QString& text)
{
    accessibilityDescription_ = text;
    if (item_.tray_)
        item_.tray_->setToolTip(text);
}

void StatusBarButton::performClick()
{
    if (item_.menu_) {
        highlight(true);
        item_.openAttachedMenu();
        return;
    }
    // Makes a left mouse-up the current event while the action runs, so the target can inspect it
    // as it would after a real click.
    Application::CurrentEventScope scope(Event::make(EventType::leftMouseUp));
    Application::shared().sendAction(action, target(), nullptr);
}

std::optional<QRect> StatusItem::trayFrame() const
{
    if (!tray_ || !tray_->isVisible())
        return std::nullopt;
    // An icon embedded in an X11 tray knows only its place inside the tray.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // An absent or empty X11 frame falls through to the geometry Qt reports.
        if (std::optional<QRect> frame = x11::trayIconFrame(); frame && !frame->isEmpty())
            return frame;
    }
    const QRect reported = tray_->geometry();
    return reported.isEmpty() ? std::nullopt : std::optional<QRect>(reported);
}

bool StatusBarButton::hasTrayGeometry() const
{
    return item_.trayFrame().has_value();
}

QRectF StatusBarButton::frameOnScreen() const
{
    if (std::optional<QRect> frame = item_.trayFrame())
        return screenRectFromGlobal(QRectF(*frame));
    return QRectF(mouseLocation(), QSizeF(0, 0));
}

void StatusBarButton::handleClick(EventType type, int clickCount)
{
    // With the default mask, a right or middle click stops here and only left mouse-ups reach the
    // target.
    if (!(sendActionOnMask & eventMask(type)) || action.isEmpty())
        return;
    Event event = Event::make(type, {}, modifierFlagsFromQt(QGuiApplication::queryKeyboardModifiers()));
    event.clickCount = clickCount;
    Application::CurrentEventScope scope(event);
    Application::shared().sendAction(action, target(), nullptr);
}

// ---- StatusItem -------------------------------------------------------------------------------

struct StatusItem::OpenMenu {
    QPointer<QMenu> qmenu;
};

StatusItem::StatusItem(double length)
    : length_(length)
    , open_(std::make_unique<OpenMenu>())
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        static bool told = false;
        if (!told) {
            told = true;
            platform::log(QStringLiteral("Velun found no system tray: the status item is not shown"));
        }
    }
    // Created even when no tray is available; refreshIcon checks again at each new image, so the
    // icon can still appear if a tray has turned up by then.
    tray_ = std::make_unique<QSystemTrayIcon>();
    // The tray icon is also the connection's context object, so the lambda holding `this` is
    // dropped together with it.
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated, tray_.get(), [this](QSystemTrayIcon::ActivationReason why) {
        switch (why) {
        case QSystemTrayIcon::Trigger:
            button_.handleClick(EventType::leftMouseUp, 1);
            break;
        case QSystemTrayIcon::DoubleClick:
            button_.handleClick(EventType::leftMouseUp, 2);
            break;
        case QSystemTrayIcon::Context:
            button_.handleClick(EventType::rightMouseUp, 1);
            break;
        case QSystemTrayIcon::MiddleClick:
            button_.handleClick(EventType::otherMouseUp, 1);
            break;
        case QSystemTrayIcon::Unknown:
            break;
        }
    });
}

StatusItem::~StatusItem()
{
    // The QPointer is null if the menu has already deleted itself after hiding, so it is not
    // deleted twice.
    if (open_->qmenu)
        delete open_->qmenu.data();
}

void StatusItem::refreshIcon()
{
    if (!tray_)
        return;
    tray_->setIcon(QIcon(QPixmap::fromImage(button_.image_)));
    if (!button_.image_.isNull() && QSystemTrayIcon::isSystemTrayAvailable())
        tray_->show();
}

bool StatusItem::isShownInTray() const
{
    return tray_ && tray_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void StatusItem::setMenu(std::shared_ptr<Menu> menu)
{
    menu_ = std::move(menu);
}

QMenu* StatusItem::openMenu() const
{
    return open_->qmenu.data();
}

// Needs an attached menu; performClick checks for one before calling.
void StatusItem::openAttachedMenu()
{
    // This local reference keeps the menu alive through the call even if setMenu replaces it
    // meanwhile.
    std::shared_ptr<Menu> menu = menu_;
    const QRectF frame = button_.frameOnScreen();
    // Screen coordinates have y pointing up, so the frame's origin is its bottom left corner and
    // the menu opens under the icon. Without a tray frame this is the mouse position.
    const QPointF below = globalPointFromScreen(QPointF(frame.x(), frame.y()));
    if (Menu::popUpInterceptor()) {
        menu->popUp(below, nullptr);
        return;
    }
    // A previous menu may still be open or waiting for its deferred deletion; removing it leaves
    // one QMenu per item.
    if (open_->qmenu)
        delete open_->qmenu.data();
    QMenu* qmenu = menu->makeQMenu();
    open_->qmenu = qmenu;
    // Deleted once the chosen entry's action (delivered after the hide) has run.
    QObject::connect(qmenu, &QMenu::aboutToHide, qmenu, &QObject::deleteLater);
    // popup() returns at once, so the QMenu has to outlive this function and is tracked through
    // `open_`.
    qmenu->popup(below.toPoint());
}

} // namespace platform
