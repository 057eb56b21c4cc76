// Borderless windows: levels and collection behaviour as window-manager hints changed in place,
// moving by the background, resizing from the edges, rounded clipping, the
// window manager's close, and the coalesced screen-change notification.
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace platform;

namespace {

// Agrees to take the keyboard, which the test of levels relies on when it checks for the key
// window after every change.
struct KeyWindow : Window {
    using Window::Window;
    bool canBecomeKeyWindow() const override { return true; }
};

struct Recorder : WindowDelegate {
    // The type of the event being handled at each move, which tells a move made during a drag from
    // one made outside it.
    std::vector<EventType> moveEvents;
    int resignKeys = 0;
    int closeRequests = 0;
    // Refuses by default, so a close goes through only where a test allows it or where the
    // delegate is not asked.
    bool allowClose = false;
    void windowDidMove(Window&) override
    {
        const Event* e = Application::shared().currentEvent();
        // With no current event the entry is none, so every move leaves exactly one entry.
        moveEvents.push_back(e ? e->type : EventType::none);
    }
    void windowDidResignKey(Window&) override { ++resignKeys; }
    bool windowShouldClose(Window&) override
    {
        ++closeRequests;
        return allowClose;
    }
};

// A background that leaves presses to the window, as a widget's empty panel does.
struct Background : View {
    using View::View;
    void mouseDown(const Event& e) override
    {
        if (Window* w = Window::forWidget(this))
            w->performDrag(e);
    }
};

constexpr WindowStyle borderlessResizable = WindowStyle::borderless | WindowStyle::resizable;

} // namespace

TEST(Window, levelsAndBehaviourBecomeHintsWithoutANewNativeWindow)
{
    KeyWindow window(QRectF(100, 100, 300, 260), borderlessResizable);
    Recorder recorder;
    window.setDelegate(&recorder);
    window.makeKeyAndOrderFront();
    // Activation is granted by the window system some time later. Without the wait, the checks for
    // the key window could run too early.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.widget()));
    // A native window that was destroyed and made again would have another id, so comparing this
    // value shows that the hints changed in place.
    const WId native = window.widget()->winId();
    const int resignsBefore = recorder.resignKeys;

    struct Case {
        WindowLevel level;
        WindowCollectionBehavior behavior;
        WindowStateHints hints;
    };
    const WindowLevel resting = WindowLevel(int(WindowLevel::desktopIcon) + 1);
    const auto everywhere = WindowCollectionBehavior::canJoinAllSpaces | WindowCollectionBehavior::stationary
                            | WindowCollectionBehavior::ignoresCycle;
    // The first flag goes with the resting level and the second with the floating one. The third
    // follows canJoinAllSpaces, and the last two are set in the rows that have ignoresCycle. The
    // rows run on one window in turn, so each must also clear what the row before it set.
    const Case cases[] = {
        {resting, everywhere, {true, false, true, true, true}},
        {WindowLevel::floating, everywhere, {false, true, true, true, true}},
        {WindowLevel::normal, WindowCollectionBehavior::none, {}},
        {WindowLevel::floating, WindowCollectionBehavior::canJoinAllSpaces, {false, true, true, false, false}},
        {resting, WindowCollectionBehavior::ignoresCycle, {true, false, false, true, true}},
    };
    for (const Case& c : cases) {
        window.setLevel(c.level);
        window.setCollectionBehavior(c.behavior);
        EXPECT_EQ(window.level(), c.level);
        EXPECT_TRUE(window.stateHints() == c.hints) << int(c.level);
        EXPECT_EQ(window.widget()->winId(), native);
        EXPECT_TRUE(window.isKeyWindow()) << "a level change keeps the keyboard";
    }
    // Lets any queued loss of activation arrive before the count is compared.
    QApplication::processEvents();
    EXPECT_EQ(recorder.resignKeys, resignsBefore) << "and never tells the delegate it resigned key";
    // The recorder is declared after the window and so is destroyed first. Detaching it keeps the
    // window from calling a dead delegate while it closes.
    window.setDelegate(nullptr);
}

TEST(Window, aPressOnTheBackgroundMovesTheWindowWithTheDrag)
{
    Window window(QRectF(100, 100, 300, 260), borderlessResizable);
    window.setMovableByWindowBackground(true);
    window.setContentView(new Background);
    Recorder recorder;
    window.setDelegate(&recorder);
    window.orderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.widget()));
    const QRectF before = window.frame();
    QWidget* content = window.contentView();

    // The press reaches the background view, which hands it to the window's drag. The pointer then
    // travels 30 right and 40 down.
    QTest::mousePress(content, Qt::LeftButton, {}, QPoint(60, 60));
    QTest::mouseMove(content, QPoint(90, 100));
    QTest::mouseRelease(content, Qt::LeftButton, {}, QPoint(90, 100));
    const QRectF after = window.frame();
    // Screen coordinates grow upward: a drag down lowers the origin.
    EXPECT_EQ(after.topLeft(), before.topLeft() + QPointF(30, -40));
    EXPECT_EQ(after.size(), before.size());
    // Guards the call below, since the last element of an empty vector must not be read.
    ASSERT_FALSE(recorder.moveEvents.empty());
    EXPECT_EQ(recorder.moveEvents.back(), EventType::leftMouseDragged) << "the move happens under the drag";

    // Without the setting the press does not move it.
    window.setMovableByWindowBackground(false);
    // A plain view does not start a drag itself, so with the setting off nothing is left that
    // could move the window.
    auto* still = new View;
    window.setContentView(still);
    QTest::mousePress(still, Qt::LeftButton, {}, QPoint(60, 60));
    QTest::mouseMove(still, QPoint(120, 120));
    QTest::mouseRelease(still, Qt::LeftButton, {}, QPoint(120, 120));
    EXPECT_EQ(window.frame(), after);
    window.setDelegate(nullptr);
}

TEST(Window, aWindowClosedInTheMiddleOfADragEndsTheDrag)
{
    auto window = std::make_unique<Window>(QRectF(100, 100, 300, 260), borderlessResizable);
    window->setContentView(new Background);
    window->orderFront();
    QWidget other;
    other.setGeometry(0, 0, 50, 50);
    other.show();
    QTest::mousePress(window->contentView(), Qt::LeftButton, {}, QPoint(60, 60));
    // Destroys the window after the press and before any release, so the drag never gets its
    // normal end.
    window.reset();
    // The next move and release go to an unrelated widget. A drag still held open would take them
    // for its own.
    QTest::mouseMove(&other, QPoint(20, 20));
    QTest::mouseRelease(&other, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(other.pos(), QPoint(0, 0)) << "the drag does not move on to another window";
}

TEST(Window, aBorderlessResizableWindowResizesFromItsEdgesDownToItsMinimum)
{
    struct Case {
        const char* name;
        QPoint press;
        QPoint delta;
        QSizeF expectedSize;
        QPointF expectedTopLeftShift; // in Qt's y-down coordinates
    };
    // Presses land 2 points or less inside an edge of the 300 by 260 window. Pulling the right
    // edge by -200 would leave 100, so it stops at 260. Pushing the top edge down by 100 would
    // leave 160, so it stops at 240, and the top moves only 260 - 240 = 20.
    const Case cases[] = {
        {"right edge wider", {298, 100}, {40, 0}, {340, 260}, {0, 0}},
        {"bottom edge taller", {150, 258}, {0, 30}, {300, 290}, {0, 0}},
        {"left edge narrower, origin follows", {1, 100}, {20, 0}, {280, 260}, {20, 0}},
        {"bottom-right corner", {298, 258}, {10, 10}, {310, 270}, {0, 0}},
        {"not below the minimum", {298, 100}, {-200, 0}, {260, 260}, {0, 0}},
        {"top edge not below the minimum", {150, 1}, {0, 100}, {300, 240}, {0, 20}},
    };
    for (const Case& c : cases) {
        // Each case gets a new window, so no size or position carries over from the one before.
        Window window(QRectF(100, 100, 300, 260), borderlessResizable);
        window.setMinSize(QSizeF(260, 240));
        window.orderFront();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.widget()));
        QWidget* host = window.widget();
        // Taken from the widget because its position counts downward from the top, like the
        // expected shifts, whereas the window's own frame counts upward.
        const QPoint topLeft = host->pos();
        QWidget* content = window.contentView();
        QTest::mousePress(content, Qt::LeftButton, {}, c.press);
        QTest::mouseMove(content, c.press + c.delta);
        QTest::mouseRelease(content, Qt::LeftButton, {}, c.press + c.delta);
        EXPECT_EQ(window.frame().size(), c.expectedSize) << c.name;
        EXPECT_EQ(QPointF(host->pos() - topLeft), c.expectedTopLeftShift) << c.name;
    }

    // A titled window leaves its edges to its frame: the press goes to the view.
    Window titled(QRectF(100, 100, 300, 260), WindowStyle::titled | WindowStyle::resizable);
    titled.orderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(titled.widget()));
    QTest::mousePress(titled.contentView(), Qt::LeftButton, {}, QPoint(298, 100));
    QTest::mouseMove(titled.contentView(), QPoint(338, 100));
    QTest::mouseRelease(titled.contentView(), Qt::LeftButton, {}, QPoint(338, 100));
    // The same press and pull of 40 widened the borderless window to 340; here the size stays at
    // 300.
    EXPECT_EQ(titled.frame().size(), QSizeF(300, 260));
}

TEST(Window, roundedClippingFollowsTheSize)
{
    Window window(QRectF(100, 100, 300, 260), borderlessResizable);
    window.setCornerRadius(18);
    window.orderFront();
    const QRegion mask = window.widget()->mask();
    // The corner's circle has its centre at (18, 18). The point (1, 1) is about 24 away, beyond
    // the radius of 18, while (18, 1) is 17 away and stays inside.
    EXPECT_FALSE(mask.contains(QPoint(1, 1)));
    EXPECT_FALSE(mask.contains(QPoint(298, 258)));
    EXPECT_TRUE(mask.contains(QPoint(150, 130)));
    EXPECT_TRUE(mask.contains(QPoint(18, 1)));
    window.setFrame(QRectF(100, 100, 400, 300));
    QApplication::processEvents();
    EXPECT_FALSE(window.widget()->mask().contains(QPoint(398, 298)));
    // This point lies outside the old width of 300, so it can only be in a mask that was built
    // again for the new size.
    EXPECT_TRUE(window.widget()->mask().contains(QPoint(380, 150)));
    window.setCornerRadius(0);
    // An empty mask means that the widget is not clipped at all, so a radius of 0 removes the
    // clipping entirely.
    EXPECT_TRUE(window.widget()->mask().isEmpty());
}

TEST(Window, onlyTheWindowManagersCloseAsksTheDelegate)
{
    Window window(QRectF(100, 100, 300, 260), borderlessResizable);
    Recorder recorder;
    window.setDelegate(&recorder);
    window.orderFront();

    QCloseEvent fromWindowManager;
    // Delivered as the window system delivers it (sendEvent would clear the spontaneous mark).
    QSpontaneKeyEvent::setSpontaneous(&fromWindowManager);
    qApp->notify(window.widget(), &fromWindowManager);
    EXPECT_EQ(recorder.closeRequests, 1);
    EXPECT_FALSE(fromWindowManager.isAccepted()) << "the delegate kept it open";

    recorder.allowClose = true;
    // A new event for each close, so the accepted state left by the one before cannot decide the
    // result.
    QCloseEvent allowed;
    QSpontaneKeyEvent::setSpontaneous(&allowed);
    qApp->notify(window.widget(), &allowed);
    EXPECT_TRUE(allowed.isAccepted());

    // With refusal back on, asking the delegate would both raise the count and leave the event
    // unaccepted, so the checks below would show it.
    recorder.allowClose = false;
    QCloseEvent fromApplication;
    QApplication::sendEvent(window.widget(), &fromApplication);
    // The two requests are the ones from the window manager, one refused and one allowed.
    EXPECT_EQ(recorder.closeRequests, 2) << "a close of the application's own is not the user's";
    EXPECT_TRUE(fromApplication.isAccepted());
    window.setDelegate(nullptr);
}

TEST(Application, screenChangesOfOneTurnPostOneNotificationLater)
{
    // Makes sure the shared application exists before the screen signals are sent.
    Application::shared();
    int posted = 0;
    ObserverToken token = NotificationCenter::defaultCenter().addObserver(
        Application::didChangeScreenParametersNotification, nullptr, [&](const Notification&) { ++posted; });
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    // The signals are sent by hand with the values the screen already has, so the test needs no
    // real change of display. Two kinds are mixed to show that they share one notification.
    emit screen->geometryChanged(screen->geometry());
    emit screen->availableGeometryChanged(screen->availableGeometry());
    emit screen->geometryChanged(screen->geometry());
    EXPECT_EQ(posted, 0) << "never inside the change";
    MainQueue::runPending();
    EXPECT_EQ(posted, 1);
    // A second run finds nothing waiting, so the three signals left only one piece of work behind.
    MainQueue::runPending();
    EXPECT_EQ(posted, 1);
    // After delivery the next signal must be able to queue again. If the pending state were not
    // cleared, the count would stay at 1.
    emit screen->availableGeometryChanged(screen->availableGeometry());
    MainQueue::runPending();
    EXPECT_EQ(posted, 2) << "a later change posts again";
}
