// The coordinator's hot keys and status item: what they do to the widget, the popup and the notes,
// and a start without X11 hot keys or a tray.

#include "ShellTestSupport.h"

#include "app/AppCoordinator.h"
#include "app/StatusBarController.h"
#include "app/StatusBarWidgetWindowController.h"

#include "platform/foundation/MainQueue.h"
#include "platform/ui/HotKeys.h"
#include "platform/ui/Menu.h"

#include <gtest/gtest.h>

namespace velun::test {
namespace {

constexpr std::uint32_t controlOption = platform::hotKeyModifier::control | platform::hotKeyModifier::option;

AppCoordinator::Environment environmentFor(ShellFixture& fixture, int& terminated)
{
    AppCoordinator::Environment environment;
    environment.storageURL = fixture.home.notesFile();
    environment.defaults = &fixture.defaults;
    environment.makeRootView = fixture.factory();
    environment.terminate = [&terminated] { ++terminated; };
    return environment;
}

TEST_F(ShellFixture, theHotKeysCreateAndFocusAndTheStatusMenuDrivesBothWindows)
{
    platform::InProcessHotKeys hotKeys;
    int terminated = 0;
    AppCoordinator coordinator(environmentFor(*this, terminated));
    platform::MainQueue::runPending();
    ASSERT_TRUE(coordinator.didStart());
    ASSERT_TRUE(coordinator.newNoteHotKey() && coordinator.focusHotKey());
    EXPECT_TRUE(coordinator.newNoteHotKey()->isRegistered());
    EXPECT_TRUE(coordinator.focusHotKey()->isRegistered());
    EXPECT_EQ(coordinator.focusHotKey()->hotKeyID().id, coordinator.newNoteHotKey()->hotKeyID().id + 1);

    // The new-note key makes a note and focuses the widget; the focus key only focuses it.
    NoteStore& notes = coordinator.store();
    const size_t count = notes.notes().size();
    EXPECT_TRUE(hotKeys.press(platform::virtualKey::space, controlOption));
    platform::MainQueue::runPending();
    EXPECT_EQ(notes.notes().size(), count + 1);
    EXPECT_TRUE(coordinator.uiState().isFocusMode());
    coordinator.desktopWidgetController().exitFocusMode(false);
    EXPECT_TRUE(hotKeys.press(platform::virtualKey::t, controlOption));
    platform::MainQueue::runPending();
    EXPECT_EQ(notes.notes().size(), count + 1);
    EXPECT_TRUE(coordinator.uiState().isFocusMode());
    coordinator.desktopWidgetController().exitFocusMode(false);

    // The status menu: hide the widget, then "New Note" makes a note and opens the popup.
    StatusBarController* status = coordinator.statusBarController();
    ASSERT_NE(status, nullptr);
    std::shared_ptr<platform::Menu> menu = status->makeMenu();
    EXPECT_EQ(menu->itemAt(2)->state, platform::ControlState::on);
    platform::Menu::performAction(*menu->itemAt(2));
    EXPECT_FALSE(coordinator.preferences().isVisible());
    EXPECT_FALSE(coordinator.desktopWidgetController().window()->isVisible());
    EXPECT_EQ(status->makeMenu()->itemAt(2)->state, platform::ControlState::off);

    coordinator.preferences().setOpacity(0.6);
    platform::Menu::performAction(*menu->itemAt(0));
    EXPECT_EQ(notes.notes().size(), count + 2);
    platform::Window* popup = coordinator.statusBarWidgetController().window();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(coordinator.statusBarWidgetController().uiState().isFocusMode());
    EXPECT_FALSE(coordinator.uiState().isFocusMode()) << "each window has its own focus mode";
    EXPECT_EQ(popup->alphaValue(), 1.0) << "the opacity is the desktop widget's only";
    EXPECT_NEAR(coordinator.desktopWidgetController().window()->alphaValue(), 0.6, 1.0 / 255);

    // Losing the keyboard closes the popup and saves the new note at once.
    coordinator.statusBarWidgetController().windowDidResignKey(*popup);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(notes.pendingPersist().isPending());
    const QByteArray saved = test::readAll(home.notesFile());
    for (const Note& note : notes.notes())
        EXPECT_TRUE(saved.contains(note.id.uuidString().toUtf8())) << note.title.toStdString();

    platform::Menu::performAction(*menu->itemAt(8));
    EXPECT_EQ(terminated, 1);
}

TEST_F(ShellFixture, withoutX11HotKeysOrATrayTheAppStillStarts)
{
    // The offscreen platform has neither: both keys fail with a status, and the widget is up.
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    LogCapture log;
    int terminated = 0;
    AppCoordinator coordinator(environmentFor(*this, terminated));
    platform::MainQueue::runPending();
    ASSERT_TRUE(coordinator.didStart());
    const QString failed = QStringLiteral("Velun failed to register hotkey: ") + QString::number(platform::hotKeyUnavailableErr);
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("Velun failed")), (QStringList{failed, failed}));
    EXPECT_FALSE(coordinator.newNoteHotKey()->isRegistered());
    EXPECT_FALSE(coordinator.statusBarController()->statusItem().isShownInTray());
    ASSERT_NE(coordinator.desktopWidgetController().window(), nullptr);
    EXPECT_TRUE(coordinator.desktopWidgetController().window()->isVisible());
}

} // namespace
} // namespace velun::test
