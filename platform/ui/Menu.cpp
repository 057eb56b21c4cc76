/*
 * Holds menus as plain item lists and shows them by building a fresh QMenu each time. Before
 * showing, update validates the items, asking each action's target or the responder chain whether
 * it is enabled; a choice then goes through performAction, which sends the action or runs the
 * callback. Key equivalents take the same validate-and-perform path without any QMenu. Menus share
 * ownership of their items, while items point back to their menu with a raw pointer, so the code
 * that adds, removes or destroys must keep that pointer in step.
 */
#include "platform/ui/Menu.h"

#include "platform/ui/Application.h"
#include "platform/ui/View.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QPixmap>
#include <QMenu>
#include <QPointer>
#include <QWidgetAction>

#include <algorithm>

namespace platform {

// ---- MenuItem -------------------------------------------------------------------------------

MenuItem::MenuItem(const QString& t, const QString& a, const QString& key)
    : title(t)
    , action(a)
    , keyEquivalent(key)
{
}

// A view with a parent belongs to that parent, such as the QMenu that showed it, and is left
// alone. One already deleted reads as null here.
MenuItem::~MenuItem()
{
    if (view && !view->parent())
        delete view.data();
}

QKeySequence MenuItem::keyEquivalentSequence() const
{
    if (keyEquivalent.isEmpty())
        return {};
    const QChar c = keyEquivalent.at(0);
    int key = 0;
    if (c == u' ')
        key = Qt::Key_Space;
    else if (c.isLetterOrNumber() && c.unicode() < 128)
        key = c.toUpper().unicode();
    else
        key = QKeySequence(keyEquivalent)[0].key();
    // What a user presses on this desktop: command shortcuts and the control-key hot keys are
    // both on the Ctrl key; option is Alt.
    Qt::KeyboardModifiers mods;
    // Command and control merge into one Ctrl modifier, so "c" with either of them, or with both,
    // shows as Ctrl+C.
    const ModifierFlags flags = keyEquivalentModifierMask;
    if (flags.contains(ModifierFlag::command) || flags.contains(ModifierFlag::control))
        mods |= Qt::ControlModifier;
    if (flags.contains(ModifierFlag::option))
        mods |= Qt::AltModifier;
    if (flags.contains(ModifierFlag::shift))
        mods |= Qt::ShiftModifier;
    return QKeySequence(QKeyCombination(mods, Qt::Key(key)));
}

std::shared_ptr<MenuItem> MenuItem::separatorItem()
{
    auto item = std::make_shared<MenuItem>();
    item->separator_ = true;
    // Keeps a separator from counting as choosable where isEnabled is read directly.
    item->isEnabled = false;
    return item;
}

void MenuItem::setSubmenu(std::shared_ptr<Menu> submenu)
{
    submenu_ = std::move(submenu);
}

std::shared_ptr<MenuItem> MenuItem::copy() const
{
    // The copy constructor also copies the back pointer and shares the submenu. Both are corrected
    // here: the copy is in no menu, and its submenu is a separate one whose edits leave the
    // original untouched.
    auto c = std::make_shared<MenuItem>(*this);
    c->menu_ = nullptr;
    if (submenu_)
        c->submenu_ = submenu_->copy();
    return c;
}

// ---- Menu -----------------------------------------------------------------------------------

Menu::Menu(const QString& t)
    : title(t)
{
}

Menu::~Menu()
{
    // Items may outlive the menu through other shared pointers; clearing the back pointer keeps
    // them from referring to a destroyed menu.
    for (auto& item : items_)
        item->menu_ = nullptr;
}

std::shared_ptr<MenuItem> Menu::itemAt(int index) const
{
    return index >= 0 && index < numberOfItems() ? items_[size_t(index)] : nullptr;
}

std::shared_ptr<MenuItem> Menu::itemWithTitle(const QString& t) const
{
    const int i = indexOfItemWithTitle(t);
    return i >= 0 ? items_[size_t(i)] : nullptr;
}

std::shared_ptr<MenuItem> Menu::itemWithTag(int tag) const
{
    for (const auto& item : items_) {
        if (item->tag == tag)
            return item;
    }
    return nullptr;
}

int Menu::indexOfItem(const MenuItem* item) const
{
    for (int i = 0; i < numberOfItems(); ++i) {
        if (items_[size_t(i)].get() == item)
            return i;
    }
    return -1;
}

int Menu::indexOfItemWithTitle(const QString& t) const
{
    for (int i = 0; i < numberOfItems(); ++i) {
        // Separators are passed over, so searching for an empty title does not find one.
        if (!items_[size_t(i)]->isSeparatorItem() && items_[size_t(i)]->title == t)
            return i;
    }
    return -1;
}

void Menu::addItem(std::shared_ptr<MenuItem> item)
{
    insertItem(std::move(item), numberOfItems());
}

std::shared_ptr<MenuItem> Menu::addItem(const QString& t, const QString& action, const QString& key)
{
    auto item = std::make_shared<MenuItem>(t, action, key);
    addItem(item);
    return item;
}

void Menu::insertItem(std::shared_ptr<MenuItem> item, int index)
{
    if (!item)
        return;
    // An item moves out of its former menu first. The order matters: removal clears menu_, so it
    // has to happen before the new owner is set.
    if (item->menu_ && item->menu_ != this)
        item->menu_->removeItem(item.get());
    item->menu_ = this;
    // Out-of-range positions are pulled in: with 3 items, -1 inserts at the front and 10 at the
    // end.
    index = std::clamp(index, 0, numberOfItems());
    items_.insert(items_.begin() + index, std::move(item));
}

void Menu::removeItemAt(int index)
{
    if (index < 0 || index >= numberOfItems())
        return;
    items_[size_t(index)]->menu_ = nullptr;
    items_.erase(items_.begin() + index);
}

void Menu::removeItem(const MenuItem* item)
{
    // An item that is not in this menu gives index -1, which removeItemAt ignores.
    removeItemAt(indexOfItem(item));
}

void Menu::removeAllItems()
{
    for (auto& item : items_)
        item->menu_ = nullptr;
    items_.clear();
}

std::shared_ptr<Menu> Menu::copy() const
{
    auto c = std::make_shared<Menu>(title);
    c->autoenablesItems = autoenablesItems;
    // Goes through addItem so that each copied item points back to the new menu.
    for (const auto& item : items_)
        c->addItem(item->copy());
    return c;
}

bool Menu::validate(MenuItem& item)
{
    if (item.isSeparatorItem())
        return false;
    // The owner's setting decides: with autoenablesItems off, the flag set by the caller stands.
    // An item in no menu is validated as if it were on.
    Menu* owner = item.menu();
    if (owner && !owner->autoenablesItems)
        return item.isEnabled;
    if (item.action.isEmpty()) {
        // Items without an action are enabled when they open a submenu or run a callback.
        item.isEnabled = item.hasSubmenu() || bool(item.onChoose) || item.view;
        return item.isEnabled;
    }
    // An explicit target is asked first, and the responder chain only when there is none. A target
    // that does not respond to the action disables the item; there is no second try along the
    // chain.
    ActionTarget* target = item.target();
    if (!target)
        target = Application::shared().targetForAction(item.action);
    if (!target || !target->respondsToAction(item.action)) {
        item.isEnabled = false;
        return false;
    }
    item.isEnabled = target->validateMenuItem(item);
    return item.isEnabled;
}

void Menu::update()
{
    for (auto& item : items_) {
        if (autoenablesItems)
            validate(*item);
        // Submenus are updated even when this menu does not validate automatically, since each
        // follows its own autoenablesItems.
        if (item->submenu())
            item->submenu()->update();
    }
}

void Menu::performAction(MenuItem& item)
{
    // onChoose runs only for items without an action; when both are set, the action is sent and
    // the callback is ignored.
    if (item.action.isEmpty()) {
        if (item.onChoose)
            item.onChoose(item);
        return;
    }
    Application::shared().sendAction(item.action, item.target(), &item);
}

bool Menu::performKeyEquivalent(const Event& event)
{
    if (event.type != EventType::keyDown)
        return false;
    const QString key = event.charactersIgnoringModifiers.toLower();
    // Walks a copy that holds the items, because the action it runs may add or remove entries of
    // this menu. An item's submenu is searched before its own key is compared.
    for (auto& item : std::vector<std::shared_ptr<MenuItem>>(items_)) {
        if (item->submenu() && item->submenu()->performKeyEquivalent(event))
            return true;
        if (item->keyEquivalent.isEmpty() || item->isHidden || item->isSeparatorItem())
            continue;
        // Letter case is ignored but the modifiers must match exactly: "c" with command does not
        // answer to Command-Shift-C.
        if (item->keyEquivalent.toLower() != key
            || item->keyEquivalentModifierMask.deviceIndependent() != event.modifierFlags.deviceIndependent())
            continue;
        // Validated at the moment of the key press, as the stored flag may date from the last time
        // the menu was shown.
        if (autoenablesItems ? validate(*item) : item->isEnabled) {
            performAction(*item);
            return true;
        }
        // A disabled match ends the search of this menu; later items with the same key are not
        // tried.
        return false;
    }
    return false;
}

QMenu* Menu::makeQMenu(QWidget* parent)
{
    // Must come before the entries are built, since they copy isEnabled once and do not follow
    // later changes.
    update();
    auto* qmenu = new QMenu(title, parent);
    // A menu held by a shared pointer stays alive while its QMenu can still run an item.
    std::shared_ptr<Menu> keepAlive = weak_from_this().lock();
    if (delegate) {
        QObject::connect(qmenu, &QMenu::aboutToShow, qmenu, [this, keepAlive] {
            if (delegate)
                delegate->menuWillOpen(*this);
        });
        // A chosen entry's action is delivered after the menu hides: report the close after it.
        QObject::connect(qmenu, &QMenu::aboutToHide, qmenu, [this, keepAlive] {
            // Posted to the application object and not to the QMenu, so the close is still
            // reported if the QMenu is deleted before the queued call runs.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [this, keepAlive] {
                    if (delegate)
                        delegate->menuDidClose(*this);
                },
                Qt::QueuedConnection);
        });
    }
    for (const auto& item : items_) {
        if (item->isHidden)
            continue;
        if (item->isSeparatorItem()) {
            qmenu->addSeparator();
            continue;
        }
        if (item->submenu()) {
            // Created as a child of the outer QMenu, so it is deleted with it. It shows the item's
            // title in place of the submenu's own.
            QMenu* sub = item->submenu()->makeQMenu(qmenu);
            sub->setTitle(item->title);
            qmenu->addMenu(sub);
            continue;
        }
        QAction* a = nullptr;
        if (item->view) {
            auto* wa = new QWidgetAction(qmenu);
            wa->setDefaultWidget(item->view.data());
            qmenu->addAction(wa);
            continue;
        }
        a = qmenu->addAction(item->title);
        a->setEnabled(item->isEnabled);
        // QAction has only checked and unchecked, so the mixed state also shows as checked.
        if (item->state != ControlState::off) {
            a->setCheckable(true);
            a->setChecked(true);
        }
        if (!item->image.isNull())
            a->setIcon(QIcon(QPixmap::fromImage(item->image)));
        if (const QKeySequence keys = item->keyEquivalentSequence(); !keys.isEmpty()) {
            a->setShortcut(keys);
            a->setShortcutVisibleInContextMenu(true);
        }
        // An item removed and released while the menu is open leaves an entry that does nothing.
        std::weak_ptr<MenuItem> weak = item;
        QObject::connect(a, &QAction::triggered, qmenu, [weak, keepAlive] {
            if (auto it = weak.lock())
                performAction(*it);
        });
    }
    return qmenu;
}

std::function<std::shared_ptr<MenuItem>(Menu&)>& Menu::popUpInterceptor()
{
    static std::function<std::shared_ptr<MenuItem>(Menu&)> hook;
    return hook;
}

std::shared_ptr<MenuItem> Menu::popUp(const QPointF& location, View* view)
{
    // The hook path keeps the order of a real menu: validate, open, run, close. A choice that
    // fails validation is not run, yet it is still returned.
    if (auto& hook = popUpInterceptor()) {
        update();
        if (delegate)
            delegate->menuWillOpen(*this);
        std::shared_ptr<MenuItem> chosen = hook(*this);
        if (chosen && validate(*chosen))
            performAction(*chosen);
        if (delegate)
            delegate->menuDidClose(*this);
        return chosen;
    }
    std::unique_ptr<QMenu> qmenu(makeQMenu(view));
    // Subtracting the bounds origin turns view coordinates into widget ones: with an origin of (0,
    // 50), location (10, 60) becomes (10, 10). Without a view, the location is taken as a screen
    // position.
    const QPoint global = view ? view->mapToGlobal((location - view->bounds().topLeft()).toPoint()) : location.toPoint();
    QAction* chosen = qmenu->exec(global);
    if (!chosen)
        return nullptr;
    // The action's own handler ran the item; find it for the caller.
    const auto actions = qmenu->actions();
    // makeQMenu adds exactly one action for each item that is not hidden, separators included, so
    // counting the visible items gives the matching action index. A new kind of entry there has to
    // keep this one-to-one rule.
    int index = 0;
    for (const auto& item : items_) {
        if (item->isHidden)
            continue;
        if (index < actions.size() && actions[index] == chosen)
            return item;
        ++index;
    }
    return nullptr;
}

} // namespace platform
