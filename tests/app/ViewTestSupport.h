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

#include "app/NoteStore.h"
#include "app/WidgetPreferences.h"
#include "platform/foundation/DelayedTask.h"
#include "platform/foundation/UserDefaults.h"

namespace velun::test {

/// A store and preferences over private folders, as the widget windows share them.
struct WidgetFixture {
    TemporaryHome home;
    platform::ManualTaskClock clock;
    std::unique_ptr<NoteStore> store = std::make_unique<NoteStore>(home.notesFile(), &clock);
    platform::UserDefaults defaults{platform::UserDefaults::standardFilePath()};
    WidgetPreferences preferences{defaults, [] { return std::optional<QRectF>(QRectF(0, 0, 1440, 875)); }};

    /// The selected project's notes, newest first.
    std::vector<Note> notesOfSelectedProject() const { return store->notes(store->selectedProjectID()); }
    /// Creates a note in the selected project with `text` and selects it.
    platform::UUID addNote(const QString& text)
    {
        store->createNote();
        const platform::UUID id = *store->selectedNoteID();
        store->updateNoteText(id, text);
        return id;
    }
    QString textOf(const platform::UUID& id) const
    {
        const std::optional<Note> note = store->note(id);
        return note ? note->text : QStringLiteral("<gone>");
    }
};

} // namespace velun::test
