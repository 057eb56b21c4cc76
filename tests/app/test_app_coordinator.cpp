// The application coordinator on the offscreen platform: start-up once, hidden or shown as stored,
// the window's alpha following the opacity, and quitting with saves pending.
#include "ShellTestSupport.h"

#include "app/AppCoordinator.h"

#include "platform/foundation/MainQueue.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace velun;
using velun::test::ShellFixture;

// Follows one coordinator from its queued start to quit(). The fixture's private home and defaults
// go in through the environment, so the checks after quit() can read the same files back.
TEST_F(ShellFixture, theCoordinatorStartsOnceHiddenWhenSoStoredAndQuitsWithTheLatestText)
{
    preferences.setIsVisible(false);
    // Coalescing holds preference writes back, so quit() has a pending one to flush.
    defaults.setWritesCoalesced(true);
    int terminated = 0;
    AppCoordinator::Environment environment;
    environment.storageURL = home.notesFile();
    environment.defaults = &defaults;
    environment.makeRootView = factory();
    // Only counts the call, so the test outlives quit() and can check what was saved.
    environment.terminate = [&] { ++terminated; };
    AppCoordinator coordinator(environment);
    EXPECT_FALSE(coordinator.didStart()) << "start waits for a later turn";
    // Taken before the queue runs, so saves made during construction don't count towards the one
    // expected from start.
    const int savesBefore = coordinator.store().saveCount();
    platform::MainQueue::runPending();
    ASSERT_TRUE(coordinator.didStart());
    platform::Window* window = coordinator.desktopWidgetController().window();
    ASSERT_TRUE(window) << "built although hidden";
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(coordinator.store().saveCount(), savesBefore + 1) << "hiding at start saves once";
    EXPECT_FALSE(coordinator.preferences().isVisible());

    coordinator.start();
    EXPECT_EQ(coordinator.store().saveCount(), savesBefore + 1) << "a second start does nothing";

    coordinator.preferences().setOpacity(0.55);
    // 0.55 * 255 is 140.25; kept as 140 it reads back as about 0.549, within the 1/255 tolerance.
    EXPECT_NEAR(window->alphaValue(), 0.55, 1.0 / 255) << "Qt keeps the alpha in 8 bits";

    coordinator.store().updateNoteText(*coordinator.store().selectedNoteID(), QStringLiteral("first"));
    coordinator.store().updateNoteText(*coordinator.store().selectedNoteID(), QStringLiteral("latest words"));
    coordinator.preferences().setOpacity(0.6);
    // Without a pending write here, the check after quit() would pass with nothing flushed.
    ASSERT_TRUE(defaults.hasPendingWrite());
    coordinator.quit();
    EXPECT_EQ(terminated, 1);
    EXPECT_TRUE(test::readAll(home.notesFile()).contains("latest words"));
    EXPECT_FALSE(defaults.hasPendingWrite());
    // A second UserDefaults on the same path reads the file, not the values `defaults` holds in
    // memory.
    EXPECT_EQ(platform::UserDefaults(defaults.filePath()).number(QStringLiteral("widget.opacity")), 0.6);
}

TEST_F(ShellFixture, theCoordinatorShowsAStoredVisibleWidgetAtStart)
{
    // No visibility is set in this test, so it relies on fresh preferences counting as visible.
    AppCoordinator::Environment environment;
    environment.storageURL = home.notesFile();
    environment.defaults = &defaults;
    environment.makeRootView = factory();
    environment.terminate = [] {};
    AppCoordinator coordinator(environment);
    platform::MainQueue::runPending();
    platform::Window* window = coordinator.desktopWidgetController().window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->level(), desktopWidgetWindowLevel());
    EXPECT_TRUE(AppCoordinator::targetScreen().has_value());
}

