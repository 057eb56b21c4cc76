// The desktop widget's window controller on the offscreen platform:
// show, focus, hide, focus mode and its ways out, frames stored only after the user's moves, screen
// changes, the window manager's close, and the single-instance lock.
#include "ShellTestSupport.h"

#include "app/DesktopWidgetWindowController.h"
#include "app/InstanceLock.h"

#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace velun;
using platform::EventType;
using platform::WindowLevel;
using velun::test::ShellFixture;

// Construction alone builds no window. The first ensureWindow creates it hidden, and a second call
// returns the same pointer. The opacity is set to 0.8 between construction and building, so the
// alpha checked below shows that the preference is read when the window is built.
TEST_F(ShellFixture, theWindowIsBuiltOnceBorderlessAtRestAndShownWithoutTouchingTheStoredFrame)
{
    DesktopWidgetWindowController controller(store, preferences, uiState, factory());
    EXPECT_EQ(controller.window(), nullptr);
    preferences.setOpacity(0.8);
    controller.ensureWindow();
    platform::Window* window = controller.window();
    ASSERT_TRUE(window);
    controller.ensureWindow();
    EXPECT_EQ(controller.window(), window);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->title(), QStringLiteral("Velun"));
    EXPECT_EQ(window->level(), desktopWidgetWindowLevel());
    // The five flags are given by position, so reordering the fields of WindowStateHints would
    // silently change what is expected here.
    EXPECT_TRUE(window->stateHints() == (platform::WindowStateHints{true, false, true, true, true}));
    EXPECT_TRUE(window->isMovableByWindowBackground());
    EXPECT_FALSE(window->hasShadow());
    EXPECT_FALSE(window->isOpaque());
    EXPECT_EQ(window->minSize(), QSizeF(260, 240));
    EXPECT_EQ(window->cornerRadius(), 18);
    EXPECT_TRUE(window->canBecomeKeyWindow());
    EXPECT_DOUBLE_EQ(window->alphaValue(), 0.8);

    // The show runs under a simulated left mouse press, one of the events under which a frame
    // change counts as the user's. Only then does the frameStored check below prove that the
    // controller keeps its own placement apart.
    underEvent(EventType::leftMouseDown, [&] { controller.show(); });
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(preferences.isVisible());
    // The flag has to reach the defaults as well as the preferences object, because the defaults
    // are the stored copy.
    EXPECT_EQ(defaults.object(QStringLiteral("widget.isVisible")), platform::UserDefaults::Value(true));
    // The expected frame is computed from the stored frame and the current screens with the
    // geometry helper, so the test does not depend on the size of the offscreen display.
    EXPECT_EQ(window->frame(),
              DesktopWidgetFrameGeometry::onScreenWidgetFrame(preferences.frame(), WidgetScreenSet::current()));
    EXPECT_FALSE(uiState.isFocusMode());
    // Move and resize events still in the queue are delivered first; otherwise a late one could
    // store the frame after the check had passed.
    QApplication::processEvents();
    EXPECT_FALSE(frameStored()) << "a frame the controller set is never the user's";
}

// A frame change is stored only while the current event is a left mouse press, drag or release.
// The test first sets frames under chosen events, then drags the background with real mouse input,
// and last runs the controller's own moves under a drag event.
TEST_F(ShellFixture, onlyTheUsersMovesAndResizesAreStored)
{
    DesktopWidgetWindowController controller(store, preferences, uiState, factory());
    controller.show();
    platform::Window* window = controller.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->widget()));
    // The baseline: the preference must still equal this after an event that does not store, and
    // it is put back after one that does.
    const QRectF stored = preferences.frame();

    struct Case {
        EventType type;
        bool stored;
    };
    const Case cases[] = {
        {EventType::keyDown, false},      {EventType::periodic, false},   {EventType::rightMouseDragged, false},
        {EventType::leftMouseDown, true}, {EventType::leftMouseUp, true}, {EventType::leftMouseDragged, true},
    };
    double x = 10;
    for (const Case& c : cases) {
        // x runs through 10, 15, 20 and so on, so each setFrame is a real change and a stored
        // frame cannot be mistaken for that of an earlier case.
        const QRectF frame(x, 40, 300, 400);
        x += 5;
        underEvent(c.type, [&] { window->setFrame(frame); });
        QApplication::processEvents();
        EXPECT_EQ(preferences.frame(), c.stored ? frame : stored) << int(c.type);
        if (c.stored)
            preferences.setFrame(stored);
    }

    // A drag of the background goes through the window's own move.
    QWidget* content = window->contentView();
    const QRectF before = window->frame();
    QTest::mousePress(content, Qt::LeftButton, {}, QPoint(150, 200));
    QTest::mouseMove(content, QPoint(170, 230));
    QTest::mouseRelease(content, Qt::LeftButton, {}, QPoint(170, 230));
    // The pointer goes 20 to the right and 30 down. The frame's y axis points up, so moving down
    // lowers y and the origin shifts by (20, -30).
    EXPECT_EQ(window->frame().topLeft(), before.topLeft() + QPointF(20, -30));
    EXPECT_EQ(preferences.frame(), window->frame());

    // Frames of show, focus, exit and screen changes are never stored, whatever the current event.
    const QRectF afterDrag = preferences.frame();
    preferences.setFrame(QRectF(-5000, -5000, 320, 420)); // off every screen
    // A left drag is the event under which outside frame changes are stored, so these four calls
    // pass only if the controller holds back storing for the moves it makes itself.
    underEvent(EventType::leftMouseDragged, [&] {
        controller.show();
        controller.focus();
        controller.exitFocusMode(false);
        controller.handleScreenChange();
    });
    QApplication::processEvents();
    // The off-screen frame stays in the preferences although the window was placed elsewhere: the
    // correction applies to the window and is not written back.
    EXPECT_EQ(preferences.frame(), QRectF(-5000, -5000, 320, 420));
    EXPECT_NE(window->frame(), preferences.frame()) << "placed on screen all the same";
    (void)afterDrag;
}

// Two ways out are covered. Losing key status ends focus mode and leaves activation with the
// window that took it, while the exit callback ends it and also gives up key status. Both put the
// window back at its resting level and keep it visible.
TEST_F(ShellFixture, focusModeAndItsWaysOut)
{
    DesktopWidgetWindowController controller(store, preferences, uiState, factory());
    // No ensureWindow or show comes before this, so focus has to build the window itself.
    controller.focus();
    platform::Window* window = controller.window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(uiState.isFocusMode());
    EXPECT_EQ(window->level(), WindowLevel::floating);
    EXPECT_TRUE(window->stateHints().above);
    EXPECT_TRUE(QTest::qWaitForWindowActive(window->widget()));
    editor->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(uiState.isFocusMode()) << "taking the keyboard does not undo focus mode";

    // Resigning key in focus mode leaves it without deactivating.
    QWidget other;
    other.setGeometry(400, 300, 100, 100);
    other.show();
    // Activating a second top-level window is what makes the widget's window resign key.
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(uiState.isFocusMode());
    EXPECT_EQ(window->level(), desktopWidgetWindowLevel());
    EXPECT_TRUE(window->isVisible());
    // The other window must stay active: an exit caused by resigning key must not take activation
    // back.
    EXPECT_TRUE(QApplication::activeWindow() == &other);

    // The widget view's exit callback (Escape) leaves focus mode and deactivates.
    other.hide();
    controller.focus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->widget()));
    EXPECT_TRUE(uiState.isFocusMode());
    ASSERT_TRUE(onExitFocus);
    onExitFocus();
    EXPECT_FALSE(uiState.isFocusMode());
    EXPECT_EQ(window->level(), desktopWidgetWindowLevel());
    EXPECT_TRUE(window->isVisible());
    // Giving up activation goes through the event loop, so the key state is read only after
    // pending events have run.
    QApplication::processEvents();
    EXPECT_FALSE(window->isKeyWindow());
    onExitFocus();
    EXPECT_FALSE(uiState.isFocusMode()) << "nothing outside focus mode";
}

// Hiding has to end focus mode, write the waiting edit and record the hidden state in one call.
// Afterwards the other paths that touch the window are run to show that only show brings it back.
TEST_F(ShellFixture, hidingLeavesFocusModeSavesAtOnceAndNothingShowsTheWidgetAgain)
{
    DesktopWidgetWindowController controller(store, preferences, uiState, factory());
    controller.focus();
    platform::Window* window = controller.window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->widget()));

    const platform::UUID noteID = *store.selectedNoteID();
    store.updateNoteText(noteID, QStringLiteral("typed just before hiding"));
    // A valid pending save shows that the edit has not been written yet, so the one extra save
    // counted below comes from hide.
    ASSERT_TRUE(store.pendingPersist().isValid());
    const int savesBefore = store.saveCount();
    controller.hide();
    EXPECT_EQ(store.saveCount(), savesBefore + 1);
    EXPECT_TRUE(test::readAll(home.notesFile()).contains("typed just before hiding"));
    EXPECT_FALSE(uiState.isFocusMode());
    EXPECT_EQ(window->level(), desktopWidgetWindowLevel());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(defaults.object(QStringLiteral("widget.isVisible")), platform::UserDefaults::Value(false));

    // Every path that orders the window front leaves a hidden widget hidden.
    QApplication::processEvents();
    controller.windowDidResignKey(*window);
    controller.exitFocusMode(true);
    controller.handleScreenChange();
    platform::NotificationCenter::defaultCenter().post(platform::Application::didChangeScreenParametersNotification);
    // The screen notification is handled on a later turn of the main queue. Without this run the
    // visibility check would pass before that path had done its work.
    platform::MainQueue::runPending();
    QApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(preferences.isVisible());

    controller.show();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->level(), desktopWidgetWindowLevel()) << "shown again at rest";
}

TEST_F(ShellFixture, aScreenChangePullsTheWidgetBackOnALaterTurnWithoutStoringIt)
{
    // Held by pointer so that the controller can be destroyed further down while work it queued is
    // still waiting.
    auto controller = std::make_unique<DesktopWidgetWindowController>(store, preferences, uiState, factory());
    controller->show();
    platform::Window* window = controller->window();
    const QRectF offScreen(-9000, 7000, 320, 420);
    // The preference and the window both get the off-screen frame, so the test can tell the window
    // being corrected from the preference being left alone.
    preferences.setFrame(offScreen);
    controller->window()->setFrame(offScreen);

    platform::NotificationCenter::defaultCenter().post(platform::Application::didChangeScreenParametersNotification);
    EXPECT_EQ(window->frame(), offScreen) << "not inside the notification";
    platform::MainQueue::runPending();
    EXPECT_EQ(window->frame(), DesktopWidgetFrameGeometry::onScreenWidgetFrame(offScreen, WidgetScreenSet::current()));
    EXPECT_EQ(preferences.frame(), offScreen);

    // A notice that comes after the controller is gone does nothing.
    platform::NotificationCenter::defaultCenter().post(platform::Application::didChangeScreenParametersNotification);
    // The controller goes away between the post and the queue run, so the queued work must check
    // that it still exists before using it.
    controller.reset();
    platform::MainQueue::runPending();
}

TEST_F(ShellFixture, theWindowManagersCloseHidesLikeHide)
{
    DesktopWidgetWindowController controller(store, preferences, uiState, factory());
    controller.focus();
    platform::Window* window = controller.window();
    // This edit is made just before the close, so finding it in the file afterwards shows that
    // closing saves as hide does.
    store.updateNoteText(*store.selectedNoteID(), QStringLiteral("closed by the window manager"));
    closeByWindowManager(*window);
    EXPECT_EQ(controller.window(), window) << "kept, not destroyed";
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(preferences.isVisible());
    EXPECT_FALSE(uiState.isFocusMode());
    EXPECT_TRUE(test::readAll(home.notesFile()).contains("closed by the window manager"));
}

TEST(InstanceLockTest, OneHolderAtATimeAndALockOfADeadProcessIsTakenOver)
{
    test::TemporaryHome home;
    const QString notes = home.notesFile();
    {
        // Capturing starts before the first acquire, so a single line in total means that the
        // successful attempt logs nothing and the refused one logs once.
        test::LogCapture log;
        std::unique_ptr<InstanceLock> first = InstanceLock::acquire(notes);
        ASSERT_TRUE(first) << "the folder is made as needed";
        EXPECT_TRUE(QFile::exists(InstanceLock::lockFilePath(notes)));
        EXPECT_FALSE(InstanceLock::acquire(notes));
        EXPECT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines().value(0).startsWith(QStringLiteral("Velun is already running")));
    }
    // The block's end destroyed the first lock, and that alone removes the file.
    EXPECT_FALSE(QFile::exists(InstanceLock::lockFilePath(notes))) << "released with its holder";

    // A lock file left by a killed process.
    const pid_t child = fork();
    // _exit skips the exit handlers and stream flushing that the child inherited from the test
    // process.
    if (child == 0)
        _exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    // Reaping the child matters: until it is waited for, it remains a zombie and its process id
    // still counts as existing.
    waitpid(child, &status, 0);
    // The file holds the process id, the program name and the host name, one to a line. The host
    // is this machine, because a process id can only be looked up where it was issued.
    test::writeFile(InstanceLock::lockFilePath(notes),
                    QByteArray::number(child) + "\nvelun\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    // The returned lock is a temporary, so it is released again at the end of this statement.
    EXPECT_TRUE(InstanceLock::acquire(notes)) << "the dead process's lock is stale";
}
