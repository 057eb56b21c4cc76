#pragma once

// The application's item in the desktop's status area (the system tray): a button that sends an
// action on the clicks it is told to, and a menu that opens when one is attached and the button is
// clicked programmatically.

#include "platform/ui/ActionTarget.h"
#include "platform/ui/Event.h"

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

class QMenu;
class QSystemTrayIcon;

namespace platform {

class Menu;
class Screen;
class StatusItem;

/// The bit of `type` in an event mask.
constexpr unsigned eventMask(EventType type) { return 1u << unsigned(type); }

/// The clickable face of a status item.
class StatusBarButton {
public:
    void setImage(const QImage& image);
    QImage image() const { return image_; }
    /// The text a screen reader says; also the tray's tool tip.
    void setAccessibilityDescription(const QString& text);
    QString accessibilityDescription() const { return accessibilityDescription_; }

    ActionTarget* target() const { return target_.get(); }
    void setTarget(ActionTarget* target) { target_ = target ? target->weakRef() : ActionTargetRef(); }
    /// The selector name sent on a click ("statusButtonClicked:").
    QString action;
    /// The mouse-up events that send the action (`eventMask` bits); left mouse-up by default.
    unsigned sendActionOnMask = eventMask(EventType::leftMouseUp);

    /// Opens the item's menu when one is attached; otherwise sends the action as a left click.
    void performClick();
    void highlight(bool on) { highlighted_ = on; }
    bool isHighlighted() const { return highlighted_; }

    /// The button's frame in screen coordinates (y up). Where the tray reports no place for its
    /// items, a point-sized frame at the mouse pointer.
    QRectF frameOnScreen() const;
    /// Whether `frameOnScreen` is the tray's own report.
    bool hasTrayGeometry() const;

    /// What the tray reports: a click of `type` (a mouse-up) counted `clickCount` in a row. Sends
    /// the action, as the current event, when the mask takes that type.
    void handleClick(EventType type, int clickCount);

private:
    friend class StatusItem;
    explicit StatusBarButton(StatusItem& item) : item_(item) {}
    StatusItem& item_;
    QImage image_;
    QString accessibilityDescription_;
    ActionTargetRef target_;
    bool highlighted_ = false;
};

class StatusItem {
public:
    /// A length as wide as the bar is high.
    static constexpr double squareLength = -2;

    /// A new item in the desktop's status area. Where the desktop has no tray the item still
    /// exists (and can be clicked programmatically) but is not shown; that is logged once per
    /// process.
    explicit StatusItem(double length = squareLength);
    ~StatusItem();
    StatusItem(const StatusItem&) = delete;
    StatusItem& operator=(const StatusItem&) = delete;

    StatusBarButton* button() { return &button_; }
    double length() const { return length_; }

    /// The menu attached to the item (none by default); it opens on `StatusBarButton::performClick`.
    std::shared_ptr<Menu> menu() const { return menu_; }
    void setMenu(std::shared_ptr<Menu> menu);

    /// Whether a tray shows the item.
    bool isShownInTray() const;
    /// The open QMenu of the attached menu, while it is open.
    QMenu* openMenu() const;

private:
    friend class StatusBarButton;
    void openAttachedMenu();
    void refreshIcon();
    /// The icon's frame in Qt's global coordinates, as the tray placed it; none without one.
    std::optional<QRect> trayFrame() const;

    double length_;
    StatusBarButton button_{*this};
    std::shared_ptr<Menu> menu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    struct OpenMenu;
    std::unique_ptr<OpenMenu> open_;
};

} // namespace platform
