#pragma once

// Shared helpers of the widget view tests: clicks on plain buttons, running the main queue, and
// finding menu items by title.

#include "StoreTestSupport.h"

#include "platform/foundation/MainQueue.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"

#include <QApplication>
#include <QTest>

#include <memory>

namespace velun::test {

/// A left click in the middle of the button.
inline void click(platform::Button* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

/// Runs the blocks queued on the main queue so far, and the ones they queue, a few turns deep.
inline void runTurns(int turns = 3)
{
    for (int i = 0; i < turns; ++i) {
        platform::MainQueue::runPending();
        QApplication::processEvents();
    }
}

/// The titles of a menu's items, separators as "-".
inline QStringList titles(const platform::Menu& menu)
{
    QStringList result;
    for (const auto& item : menu.items())
        result << (item->isSeparatorItem() ? QStringLiteral("-") : item->title);
    return result;
}

/// Chooses the item with `title`; fails the test when it is missing or disabled.
inline void choose(platform::Menu& menu, const QString& title)
{
    std::shared_ptr<platform::MenuItem> item = menu.itemWithTitle(title);
    ASSERT_TRUE(item) << title.toStdString();
    ASSERT_TRUE(item->isEnabled) << title.toStdString();
    platform::Menu::performAction(*item);
}

} // namespace velun::test
