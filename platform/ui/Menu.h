#pragma once

// Menus as a model the code can build, inspect and change, shown as a QMenu when they open.

#include "platform/ui/ActionTarget.h"
#include "platform/ui/Event.h"

#include <QImage>
#include <QKeySequence>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QMenu;

namespace platform {

class Menu;
class View;

/// Told when a menu shown as a QMenu opens and closes. Must outlive the open menu.
class MenuDelegate {
public:
    virtual ~MenuDelegate() = default;
    virtual void menuWillOpen(Menu&) {}
    /// After the menu closed, chosen or dismissed; on a later turn than the chosen item's action.
    virtual void menuDidClose(Menu&) {}
};

enum class ControlState { off = 0, on = 1, mixed = -1 };

class MenuItem {
public:
    MenuItem(const QString& title = {}, const QString& action = {}, const QString& keyEquivalent = {});
    /// Deletes the view when no QMenu took it.
    ~MenuItem();
    MenuItem(const MenuItem&) = default;
    MenuItem& operator=(const MenuItem&) = default;
    /// A separator line.
    static std::shared_ptr<MenuItem> separatorItem();

    bool isSeparatorItem() const { return separator_; }
    QString title;
    /// The selector name sent when the item is chosen ("copy:"); empty for none.
    QString action;
    /// The key that chooses the item with the modifiers below ("c" for Command-C); empty for none.
    QString keyEquivalent;
    ModifierFlags keyEquivalentModifierMask = ModifierFlag::command;
    int tag = 0;
    ControlState state = ControlState::off;
    bool isEnabled = true;
    bool isHidden = false;
    QVariant representedObject;
    QImage image;
    /// Run when the item is chosen and it has no action (a convenience for code-built menus).
    std::function<void(MenuItem&)> onChoose;
    /// A widget shown in place of the title (a slider...). The item owns it until a QMenu that
    /// shows it takes it over (and deletes it with itself); none once that QMenu is gone.
    QPointer<QWidget> view;

    /// The keys shown beside the title: the key equivalent with its modifiers (empty for none).
    QKeySequence keyEquivalentSequence() const;

    /// The object the action goes to; none sends it along the responder chain.
    ActionTarget* target() const { return target_.get(); }
    void setTarget(ActionTarget* target) { target_ = target ? target->weakRef() : ActionTargetRef(); }

    std::shared_ptr<Menu> submenu() const { return submenu_; }
    void setSubmenu(std::shared_ptr<Menu> submenu);
    bool hasSubmenu() const { return submenu_ != nullptr; }
    Menu* menu() const { return menu_; }

    /// A deep copy (submenus copied too), not in any menu.
    std::shared_ptr<MenuItem> copy() const;

private:
    friend class Menu;
    bool separator_ = false;
    ActionTargetRef target_;
    std::shared_ptr<Menu> submenu_;
    Menu* menu_ = nullptr;
};

class Menu : public std::enable_shared_from_this<Menu> {
public:
    explicit Menu(const QString& title = {});
    ~Menu();

    QString title;
    /// Items are enabled by validation before the menu shows (otherwise `isEnabled` stands).
    bool autoenablesItems = true;
    /// Not owned.
    MenuDelegate* delegate = nullptr;

    const std::vector<std::shared_ptr<MenuItem>>& items() const { return items_; }
    int numberOfItems() const { return int(items_.size()); }
    std::shared_ptr<MenuItem> itemAt(int index) const;
    std::shared_ptr<MenuItem> itemWithTitle(const QString& title) const;
    std::shared_ptr<MenuItem> itemWithTag(int tag) const;
    /// -1 when absent.
    int indexOfItem(const MenuItem* item) const;
    int indexOfItemWithTitle(const QString& title) const;

    void addItem(std::shared_ptr<MenuItem> item);
    /// Adds and returns a new item.
    std::shared_ptr<MenuItem> addItem(const QString& title, const QString& action, const QString& keyEquivalent = {});
    void insertItem(std::shared_ptr<MenuItem> item, int index);
    void removeItemAt(int index);
    void removeItem(const MenuItem* item);
    void removeAllItems();

    /// A deep copy.
    std::shared_ptr<Menu> copy() const;

    /// Validates every item (see `validate`), then opens the menu as a QMenu at `location` in
    /// `view`'s coordinates and runs the chosen item. Returns the chosen item (none when the
    /// menu was dismissed).
    std::shared_ptr<MenuItem> popUp(const QPointF& location, View* view);

    /// Sets each item's `isEnabled` from its target's validation (or the responder chain's)
    /// when `autoenablesItems`; items whose action nobody takes are disabled.
    void update();
    /// Enables one item as `update` would; answers whether it is enabled.
    static bool validate(MenuItem& item);
    /// Sends the item's action (or runs `onChoose`).
    static void performAction(MenuItem& item);

    /// Finds the enabled item whose key equivalent matches the key event (submenus included),
    /// after validating it; runs it and answers true, or answers false.
    bool performKeyEquivalent(const Event& event);

    /// Builds the QMenu that shows this menu (validated); the caller owns it. Choosing an
    /// entry runs its item.
    QMenu* makeQMenu(QWidget* parent = nullptr);

    /// Test hook: when set, `popUp` calls it with the validated menu instead of opening a
    /// QMenu, and takes the item it returns as the user's choice.
    static std::function<std::shared_ptr<MenuItem>(Menu&)>& popUpInterceptor();

private:
    std::vector<std::shared_ptr<MenuItem>> items_;
};

} // namespace platform
