#pragma once

#include "platform/ui/ActionTarget.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Slider.h"
#include "platform/ui/StatusItem.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace velun {

class NoteStore;
class WidgetPreferences;

/// What the status item and its menu drive: the application coordinator.
class StatusBarCoordinator {
public:
    virtual ~StatusBarCoordinator() = default;
    virtual NoteStore& store() = 0;
    virtual WidgetPreferences& preferences() = 0;
    /// Shows the desktop widget where it was stored.
    virtual void showDesktopWidget() = 0;
    /// Hides the desktop widget (and saves the notes).
    virtual void hideDesktopWidget() = 0;
    /// Opens the status-bar popup next to `button` (none: at the top of the main screen).
    virtual void showPopup(platform::StatusBarButton* button) = 0;
    virtual void quit() = 0;
};

/// Owns the status item: a left click opens the popup, a right or double click the status menu,
/// which is built afresh each time it opens. Every command does nothing once the coordinator is
/// gone. Main thread only.
class StatusBarController : public platform::ActionTarget, public platform::MenuDelegate {
public:
    /// Answers the coordinator, or none once it is gone (a weak reference).
    using CoordinatorRef = std::function<StatusBarCoordinator*()>;

    /// Makes the status item with its "note.text" button, which sends `statusButtonClicked:` to
    /// this controller on left and right mouse-up.
    explicit StatusBarController(CoordinatorRef coordinator);

    platform::StatusItem& statusItem() { return *statusItem_; }

    bool respondsToAction(const QString& action) const override;
    void performAction(const QString& action, platform::MenuItem* sender) override;
    void menuDidClose(platform::Menu& menu) override;

    /// The status menu as it would open now.
    std::shared_ptr<platform::Menu> makeMenu();
    /// Attaches a fresh menu to the item and opens it.
    void showMenu();
    /// "Work: 12 notes": the selected project's name (else "Notes") and its count.
    QString noteCountTitle() const;
    /// The slider of the last opacity item built; none before or once its menu is gone.
    platform::Slider* opacitySlider() const { return opacitySlider_.data(); }

private:
    void statusButtonClicked();
    void openPopup();
    std::shared_ptr<platform::MenuItem> makeOpacityItem();
    std::shared_ptr<platform::MenuItem> makeThemeItem();

    CoordinatorRef coordinator_;
    std::unique_ptr<platform::StatusItem> statusItem_;
    QPointer<platform::Slider> opacitySlider_;
};

} // namespace velun
