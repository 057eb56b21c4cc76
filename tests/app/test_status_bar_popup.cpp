// The status-bar popup window: how it is built, placed, closed and saved.

#include "app/StatusBarWidgetWindowController.h"

#include "StoreTestSupport.h"

#include "app/NoteStore.h"
#include "app/StatusBarPopupGeometry.h"
#include "app/WidgetPreferences.h"
#include "app/WidgetUIState.h"

#include "platform/foundation/DelayedTask.h"
#include "platform/ui/Window.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace velun {
namespace {

// Members are built in this order and destroyed in reverse: the store needs home and clock, the
// preferences need defaults, and the controller needs the store and preferences. The controller
// stays last so that what it refers to outlives it.
struct StatusBarPopupTest : ::testing::Test {
    test::TemporaryHome home;
    platform::ManualTaskClock clock;
    NoteStore store{home.path(QStringLiteral("notes.json")), &clock};
    platform::UserDefaults defaults{platform::UserDefaults::standardFilePath()};
    WidgetPreferences preferences{defaults, [] { return std::optional<QRectF>(QRectF(0, 0, 1440, 875)); }};
    std::function<void()> exitFocus;
    WidgetUIState* rootState = nullptr;
    // The factory stands in for the real view: it hands back a bare widget and keeps the state and
    // exit callback it was given, so that tests can compare the state and call the exit
    // themselves.
    StatusBarWidgetWindowController controller{store, preferences, [this](WidgetUIState& state, std::function<void()> onExit) {
        rootState = &state;
        exitFocus = std::move(onExit);
        return new QWidget;
    }};
};

TEST_F(StatusBarPopupTest, OpensFloatingKeyAndOpaqueAtThePlaceOfTheItem)
{
    // An opacity other than 1 is set first, so that the alpha check below shows the popup does not
    // take it over.
    preferences.setOpacity(0.6);
    EXPECT_EQ(controller.window(), nullptr) << "nothing is built before the first opening";
    controller.show(nullptr);
    platform::Window* window = controller.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(rootState, &controller.uiState()) << "the popup's view has the popup's own state";
    EXPECT_TRUE(controller.uiState().isFocusMode());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->level(), platform::WindowLevel::floating);
    EXPECT_EQ(window->alphaValue(), 1.0);
    EXPECT_EQ(window->title(), QStringLiteral("Velun"));
    EXPECT_TRUE(window->hasShadow());
    EXPECT_FALSE(window->isOpaque());
    EXPECT_EQ(window->minSize(), QSizeF(320, 260));
    EXPECT_EQ(window->cornerRadius(), 18);
    EXPECT_TRUE(window->canBecomeKeyWindow());
    // The expected frame comes from the same two functions with no item, so the check holds on
    // whatever screen the machine has.
    EXPECT_EQ(window->frame(), statusBarPopupFrame(QSizeF(460, 380), std::nullopt, visibleFrameForStatusItem(nullptr)));
}

TEST_F(StatusBarPopupTest, ClosingLeavesFocusModeAndSavesAtOnce)
{
    // Counts are compared with a reading taken in the test, not with zero, so saves made while
    // loading do not matter.
    const int atLoad = store.saveCount();
    controller.close();
    EXPECT_EQ(store.saveCount(), atLoad) << "closing a popup never opened does nothing";
    controller.show(nullptr);
    store.createNote(); // a debounced save is pending
    // Read after the note is made, while its save still waits on a clock this test never advances;
    // the one extra save is therefore the work of close().
    const int saves = store.saveCount();
    controller.close();
    EXPECT_EQ(store.saveCount(), saves + 1);
    // The immediate save must also use up the delayed one, or the same state would be written
    // again later.
    EXPECT_FALSE(store.pendingPersist().isPending());
    EXPECT_FALSE(controller.uiState().isFocusMode());
    EXPECT_FALSE(controller.window()->isVisible());
}

TEST_F(StatusBarPopupTest, LosingTheKeyboardClosesItOnce)
{
    controller.show(nullptr);
    const int saves = store.saveCount();
    controller.windowDidResignKey(*controller.window());
    EXPECT_FALSE(controller.window()->isVisible());
    EXPECT_EQ(store.saveCount(), saves + 1);
    // The resign caused by ordering it out finds it closed.
    controller.windowDidResignKey(*controller.window());
    EXPECT_EQ(store.saveCount(), saves + 1);
}

TEST_F(StatusBarPopupTest, TheWidgetViewsExitAndTheWindowManagersCloseBothClose)
{
    controller.show(nullptr);
    // Calling an empty std::function throws, so the test stops here if show() did not run the
    // factory.
    ASSERT_TRUE(exitFocus);
    exitFocus();
    EXPECT_FALSE(controller.window()->isVisible());
    controller.show(nullptr);
    EXPECT_FALSE(controller.windowShouldClose(*controller.window())) << "the window is kept";
    EXPECT_FALSE(controller.window()->isVisible());
    EXPECT_FALSE(controller.uiState().isFocusMode());
}

TEST_F(StatusBarPopupTest, ASizeTheUserSetSurvivesTheNextOpening)
{
    controller.show(nullptr);
    QRectF f = controller.window()->frame();
    // QRectF::setSize keeps x and y, which is the lower left corner here, so the frame grows or
    // shrinks from that corner.
    f.setSize(QSizeF(320, 260));
    controller.window()->setFrame(f);
    controller.close();
    controller.show(nullptr);
    EXPECT_EQ(controller.window()->frame().size(), QSizeF(320, 260));
    // Only the size is carried over; the place is worked out again. On a 1440 x 875 visible frame
    // the resized window would sit at (490, 471), and the next opening puts it at (560, 591).
    EXPECT_EQ(controller.window()->frame(),
              statusBarPopupFrame(QSizeF(320, 260), std::nullopt, visibleFrameForStatusItem(nullptr)));
}

} // namespace
} // namespace velun
