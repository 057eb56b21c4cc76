// The status item without a tray (the offscreen platform), and the menu's delegate, shown keys
// and item views.
#include "platform/ui/ActionTarget.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StatusItem.h"
#include "platform/ui/Window.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

using namespace platform;

namespace {

// Exercises the status item's button and its menus without a tray. One recorder is the button's
// target and notes the event behind each action; the other is a menu's delegate and notes opening
// and closing. Clicks go straight to the button, which sends its action for the types in its mask
// or hands a programmatic click to an attached menu. Menus run either through the pop-up
// interceptor, which picks an entry at once, or as a QMenu whose signals the test raises. The last
// tests cover shown key text and who deletes an item's view.
struct ClickRecorder : ActionTarget {
    std::vector<std::pair<EventType, int>> clicks;
    bool respondsToAction(const QString& action) const override { return action == QLatin1String("clicked:"); }
    void performAction(const QString&, MenuItem*) override
    {
        const Event* event = Application::shared().currentEvent();
        // A count of -1 means there was no current event, which stays distinct from the 0 that
        // performClick reports.
        clicks.emplace_back(event ? event->type : EventType::none, event ? event->clickCount : -1);
    }
};

struct CloseRecorder : MenuDelegate {
    QStringList calls;
    void menuWillOpen(Menu&) override { calls.append(QStringLiteral("open")); }
    void menuDidClose(Menu&) override { calls.append(QStringLiteral("close")); }
};

} // namespace

TEST(StatusItem, WithoutATrayItIsNotShownAndPlacesAtThePointer)
{
    StatusItem item;
    EXPECT_FALSE(item.isShownInTray());
    EXPECT_FALSE(item.button()->hasTrayGeometry());
    const QRectF frame = item.button()->frameOnScreen();
    EXPECT_EQ(frame.topLeft(), mouseLocation());
    EXPECT_TRUE(frame.size().isNull());
}

TEST(StatusItem, ClicksSendTheActionOnlyForTheMaskedTypes)
{
    StatusItem item;
    ClickRecorder target;
    StatusBarButton* button = item.button();
    button->setTarget(&target);
    button->action = QStringLiteral("clicked:");
    // The mask leaves out otherMouseUp, so the fourth click adds no entry and the five calls below
    // yield four records.
    button->sendActionOnMask = eventMask(EventType::leftMouseUp) | eventMask(EventType::rightMouseUp);
    button->handleClick(EventType::leftMouseUp, 1);
    button->handleClick(EventType::leftMouseUp, 2);
    button->handleClick(EventType::rightMouseUp, 1);
    button->handleClick(EventType::otherMouseUp, 1);
    // Without a menu, a programmatic click is a single left click.
    button->performClick();
    const std::vector<std::pair<EventType, int>> expected{
        {EventType::leftMouseUp, 1}, {EventType::leftMouseUp, 2}, {EventType::rightMouseUp, 1}, {EventType::leftMouseUp, 0}};
    EXPECT_EQ(target.clicks, expected);
}

TEST(StatusItem, AnAttachedMenuOpensOnAProgrammaticClick)
{
    StatusItem item;
    ClickRecorder target;
    item.button()->setTarget(&target);
    item.button()->action = QStringLiteral("clicked:");
    auto menu = std::make_shared<Menu>();
    int chosen = 0;
    menu->addItem(QStringLiteral("One"), {})->onChoose = [&](MenuItem&) { ++chosen; };
    CloseRecorder delegate;
    menu->delegate = &delegate;
    item.setMenu(menu);
    // The interceptor stands in for showing the menu: the item it returns counts as the chosen
    // one, so its onChoose runs inside performClick and no event loop is needed.
    Menu::popUpInterceptor() = [](Menu& m) { return m.itemAt(0); };
    item.button()->performClick();
    Menu::popUpInterceptor() = nullptr;
    EXPECT_EQ(chosen, 1);
    EXPECT_TRUE(target.clicks.empty()) << "the menu takes the click";
    EXPECT_TRUE(item.button()->isHighlighted());
    EXPECT_EQ(delegate.calls, (QStringList{QStringLiteral("open"), QStringLiteral("close")}));

    // Shown as a QMenu: the close is told after the chosen entry's action, on a later turn.
    delegate.calls.clear();
    std::unique_ptr<QMenu> qmenu(menu->makeQMenu());
    // Both signals are raised by hand, with the hide before the trigger. At that point the
    // delegate has heard only of the opening; the close waits in the event queue until
    // processEvents runs it, after chosen has reached 2.
    qmenu->aboutToShow();
    qmenu->aboutToHide();
    qmenu->actions().at(0)->trigger();
    EXPECT_EQ(delegate.calls, QStringList{QStringLiteral("open")});
    EXPECT_EQ(chosen, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate.calls, (QStringList{QStringLiteral("open"), QStringLiteral("close")}));
}

TEST(Menu, KeyEquivalentsShownAsTheKeysToPress)
{
    const struct {
        const char* key;
        ModifierFlags mask;
        const char* shown;
    } cases[] = {
        {" ", ModifierFlag::control | ModifierFlag::option, "Ctrl+Alt+Space"},
        {"t", ModifierFlag::control | ModifierFlag::option, "Ctrl+Alt+T"},
        {"q", ModifierFlag::command, "Ctrl+Q"},
        {"Z", ModifierFlag::command | ModifierFlag::shift, "Ctrl+Shift+Z"},
        {"", ModifierFlag::command, ""},
    };
    // Both command and control show as Ctrl, and option as Alt. A lower-case key shows in upper
    // case without gaining Shift, while an empty key gives an empty sequence even with command in
    // its mask.
    for (const auto& c : cases) {
        MenuItem item(QStringLiteral("Item"), {}, QString::fromLatin1(c.key));
        item.keyEquivalentModifierMask = c.mask;
        EXPECT_EQ(item.keyEquivalentSequence().toString(QKeySequence::PortableText), QString::fromLatin1(c.shown)) << c.key;
    }
}

TEST(Menu, AnItemViewBelongsToTheItemUntilAQMenuShowsIt)
{
    // QPointer turns null when its widget is destroyed, so it reports the deletion without owning
    // the widget.
    QPointer<QWidget> kept;
    {
        auto item = std::make_shared<MenuItem>();
        item->view = new QWidget;
        kept = item->view;
    }
    EXPECT_TRUE(kept.isNull()) << "an item never shown deletes its view";

    auto menu = std::make_shared<Menu>();
    auto item = std::make_shared<MenuItem>();
    item->view = new QWidget;
    kept = item->view;
    menu->addItem(item);
    {
        std::unique_ptr<QMenu> qmenu(menu->makeQMenu());
        EXPECT_FALSE(kept.isNull());
    }
    EXPECT_TRUE(kept.isNull()) << "the QMenu took it and deleted it with itself";
    // The item's own pointer is cleared too, so releasing the menu and the item afterwards has no
    // widget left to delete.
    EXPECT_EQ(item->view.data(), nullptr);
    menu.reset();
    item.reset(); // nothing left to delete twice
}
