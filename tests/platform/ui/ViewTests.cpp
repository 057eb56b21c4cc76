// Geometry, hierarchy, conversions, autoresizing and hit testing of views, and scrolling of
// scroll views and clip views.
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Scroller.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace platform;

namespace {

// The null answer for every point makes a hit test pass over this view and go on to the sibling
// beneath it.
struct TransparentView : View {
    using View::View;
    View* hitTest(const QPointF&) override { return nullptr; }
};

struct ClickRecorder : View {
    using View::View;
    // Counts presses only. The override below does not call the base class, so a press that
    // arrives here ends here.
    int downs = 0;
    void mouseDown(const Event&) override { ++downs; }
};

} // namespace

TEST(View, keepsFractionalFramesAndRoundsTheWidget)
{
    View root(QRectF(0, 0, 300, 200));
    auto* child = new View(QRectF(10.25, 20.5, 100.4, 50.6));
    root.addSubview(child);
    EXPECT_EQ(child->frame(), QRectF(10.25, 20.5, 100.4, 50.6));
    EXPECT_EQ(child->bounds(), QRectF(0, 0, 100.4, 50.6));
    // The edges are rounded, not the size. Left 10.25 becomes 10 and right 110.65 becomes 111,
    // giving width 101; top 20.5 becomes 21 and bottom 71.1 becomes 71, giving height 50. Rounding
    // 50.6 by itself would have given 51.
    EXPECT_EQ(child->geometry(), QRect(10, 21, 101, 50));
    EXPECT_EQ(child->superview(), &root);
    ASSERT_EQ(root.subviews().size(), 1u);
}

TEST(View, convertsPointsBetweenViewsAndWindowCoordinates)
{
    Window window(QRectF(100, 100, 400, 300), WindowStyle::titled);
    View* content = window.contentView();
    auto* a = new View(QRectF(10, 20, 200, 200));
    auto* b = new View(QRectF(5.5, 7.25, 50, 50));
    content->addSubview(a);
    a->addSubview(b);
    // Each step up adds the view's frame origin: 1 + 5.5 + 10 = 16.5 across and 1 + 7.25 + 20 =
    // 28.25 down. The next check runs the same path backwards.
    EXPECT_EQ(b->convertPointToView(QPointF(1, 1), content), QPointF(16.5, 28.25));
    EXPECT_EQ(content->convertPointToView(QPointF(16.5, 28.25), b), QPointF(1, 1));
    // Window coordinates have their origin at the bottom left.
    EXPECT_EQ(b->convertPointToView(QPointF(0, 0), nullptr), QPointF(15.5, 300 - 27.25));
    // A null view stands for the window. The top of b lies 27.25 below the top of content that is
    // 300 high, so its height above the bottom is 272.75.
    EXPECT_EQ(b->convertPointFromView(QPointF(15.5, 300 - 27.25), nullptr), QPointF(0, 0));
    // A bounds origin shifts what the subviews show.
    a->setBoundsOrigin(QPointF(0, 10));
    // The bounds origin of a is subtracted on the way up: 0 + 7.25 - 10 + 20 = 17.25. The
    // horizontal part keeps its earlier value because that origin is still 0.
    EXPECT_EQ(b->convertPointToView(QPointF(0, 0), content), QPointF(15.5, 17.25));
    // Converting into a itself stops at a's own bounds coordinates, where b still sits at its
    // frame origin. The shift of 10 only counts when leaving a.
    EXPECT_EQ(b->convertRectToView(QRectF(0, 0, 10, 10), a), QRectF(5.5, 7.25, 10, 10));
}

TEST(View, autoresizingFollowsTheSuperview)
{
    View root(QRectF(0, 0, 300, 200));
    auto* fill = new View(QRectF(10, 10, 280, 180));
    // The mask acts at the moment the superview changes size, so it is set before root is resized
    // below.
    fill->setAutoresizingMask(AutoresizingMask::widthSizable | AutoresizingMask::heightSizable);
    auto* widthOnly = new View(QRectF(0, 0, 300, 40));
    widthOnly->setAutoresizingMask(AutoresizingMask::widthSizable);
    // No mask is set here, which makes this the control case: by default a view keeps both its
    // place and its size.
    auto* fixed = new View(QRectF(5, 5, 20, 20));
    root.addSubview(fill);
    root.addSubview(widthOnly);
    root.addSubview(fixed);
    // Root grows by 100.5 in width and 60 in height. A sizable side takes the whole growth, so
    // fill goes from 280 by 180 to 380.5 by 240 while its margins of 10 stay. The half point also
    // shows that nothing is rounded on the way.
    root.setFrameSize(QSizeF(400.5, 260));
    EXPECT_EQ(fill->frame(), QRectF(10, 10, 380.5, 240));
    EXPECT_EQ(widthOnly->frame(), QRectF(0, 0, 400.5, 40));
    EXPECT_EQ(fixed->frame(), QRectF(5, 5, 20, 20));
}

TEST(View, hitTestFindsTheTopmostViewAndSkipsTransparentOnes)
{
    View root(QRectF(0, 0, 100, 100));
    auto* below = new ClickRecorder(QRectF(0, 0, 100, 100));
    auto* label = new TransparentView(QRectF(0, 0, 100, 50));
    root.addSubview(below);
    // Added last, so it lies on top of the recorder, but only over the upper 50 rows.
    root.addSubview(label);
    // At (10, 10) both children contain the point and the label declines it. At (10, 70) only the
    // recorder does. At (150, 10) the point is outside root, and the answer is null rather than
    // root itself.
    EXPECT_EQ(root.hitTest(QPointF(10, 10)), below);
    EXPECT_EQ(root.hitTest(QPointF(10, 70)), below);
    EXPECT_EQ(root.hitTest(QPointF(150, 10)), nullptr);

    // A real click on the transparent label reaches the view below it.
    root.show();
    // The click is sent straight to the label's widget, so the count can only rise if the event
    // handling passes it on to the view that the hit test prefers.
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(below->downs, 1);
}

TEST(View, removedViewIsDeletedUnlessAddedAgain)
{
    View root(QRectF(0, 0, 100, 100));
    // A QPointer turns null when its object is destroyed, so the test can ask about a view that
    // may be gone without touching freed memory.
    QPointer<View> gone = new View(QRectF(0, 0, 10, 10));
    QPointer<View> moved = new View(QRectF(0, 0, 10, 10));
    root.addSubview(gone);
    root.addSubview(moved);
    gone->removeFromSuperview();
    moved->removeFromSuperview();
    // Adding the view again before the event loop has run must call off the deletion that its
    // removal asked for.
    root.addSubview(moved);
    QCoreApplication::processEvents();
    // Deferred deletions are not carried out by a plain processEvents call made outside a running
    // event loop, so they are flushed by name. Without this line the first view would still be
    // alive at the check below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    ASSERT_FALSE(moved.isNull());
    EXPECT_EQ(moved->superview(), &root);
}

TEST(ScrollView, clipOriginIsTheScrollPositionAndMayBeNegative)
{
    ScrollView scroll(QRectF(0, 0, 200, 100));
    auto* doc = new View(QRectF(0, 0, 200, 1000));
    scroll.setDocumentView(doc);
    scroll.setContentInsets(EdgeInsets{20, 0, 0, 0});
    ClipView* clip = scroll.contentView();
    // The top inset of 20 does not shrink the clip view. It only widens the range of scroll
    // positions, down to -20.
    EXPECT_EQ(clip->frame(), QRectF(0, 0, 200, 100));

    clip->scrollToPoint(QPointF(0, -20));
    EXPECT_EQ(clip->bounds().topLeft(), QPointF(0, -20));
    // At position -20 the clip view shows the range from -20 to 80. The document starts at 0, so
    // only its first 80 rows are visible.
    EXPECT_EQ(doc->visibleRect(), QRectF(0, 0, 200, 80));

    // Constraining keeps the position between minus the top inset and the document's end.
    EXPECT_EQ(clip->constrainBoundsRect(QRectF(0, -35, 200, 100)).top(), -20);
    // The lowest position is the document height less the visible height, 1000 - 100 = 900.
    EXPECT_EQ(clip->constrainBoundsRect(QRectF(0, 5000, 200, 100)).top(), 900);

    // Scrolling a rectangle into view moves as little as needed.
    clip->scrollToPoint(QPointF(0, 0));
    doc->scrollRectToVisible(QRectF(0, 300, 10, 20));
    // The rectangle ends at 320 and the clip view is 100 high, so the smallest move that shows it
    // all puts the top at 320 - 100 = 220.
    EXPECT_EQ(clip->bounds().top(), 220);
    doc->scrollRectToVisible(QRectF(0, 250, 10, 20)); // already in view
    // The view now spans 220 to 320, with the top inset covering up to 240. Rows 250 to 270 are
    // clear of both ends, so nothing moves.
    EXPECT_EQ(clip->bounds().top(), 220);
    doc->scrollRectToVisible(QRectF(0, 100, 10, 20)); // above: lands just below the top inset
    EXPECT_EQ(clip->bounds().top(), 100 - 20);
}

TEST(ScrollView, wheelScrollsWithinTheDocumentAndScrollersFollow)
{
    ScrollView scroll(QRectF(0, 0, 200, 100));
    scroll.setHasVerticalScroller(true);
    scroll.setAutohidesScrollers(true);
    auto* doc = new View(QRectF(0, 0, 200, 50));
    scroll.setDocumentView(doc);
    scroll.show();
    // The document is 50 high in a view of 100. With autohiding on, there is nothing to scroll and
    // the scroller stays hidden.
    EXPECT_FALSE(scroll.verticalScroller()->isVisible()); // everything fits

    doc->setFrameSize(QSizeF(200, 500));
    // Brings the scrollers into line with the clip view and the new document size: visibility,
    // knob size and position are all read after this call.
    scroll.reflectScrolledClipView(scroll.contentView());
    EXPECT_TRUE(scroll.verticalScroller()->isVisible());
    // The knob's share is the visible part of the document, 100 / 500.
    EXPECT_DOUBLE_EQ(scroll.verticalScroller()->knobProportion(), 0.2);

    Event wheel = Event::make(EventType::scrollWheel);
    wheel.scrollingDeltaY = -150; // toward the user: show what lies below
    scroll.scrollWheel(wheel);
    // The delta is subtracted from the position, so -150 moves it from 0 to 150.
    EXPECT_EQ(scroll.contentView()->bounds().top(), 150);
    // The scroller's value is a fraction of the scrollable range, 500 - 100 = 400, and not of the
    // document's height. The tolerance leaves room for rounding inside the scroller.
    EXPECT_NEAR(scroll.verticalScroller()->doubleValue(), 150.0 / 400.0, 1e-4);
    wheel.scrollingDeltaY = -10000;
    scroll.scrollWheel(wheel);
    // A delta far past the end is held at the last position, 400.
    EXPECT_EQ(scroll.contentView()->bounds().top(), 400);

    // Dragging the scroller moves the clip view.
    scroll.verticalScroller()->setValue(0);
    // Here control runs the other way: the scroller's value changes first and the clip view has to
    // follow it.
    EXPECT_EQ(scroll.contentView()->bounds().top(), 0);
}

TEST(View, postsFrameAndBoundsNotificationsSynchronouslyWhenEnabled)
{
    ScrollView scroll(QRectF(0, 0, 200, 100));
    scroll.setDocumentView(new View(QRectF(0, 0, 200, 1000)));
    ClipView* clip = scroll.contentView();
    QStringList seen;
    // The token has to stay in a variable, since an observation lasts only as long as its token.
    // Both tokens are declared after the list they write to, so they are destroyed before it.
    auto frameToken = NotificationCenter::defaultCenter().addObserver(
        View::frameDidChangeNotification, clip, [&](const Notification&) { seen << "frame"; });
    auto boundsToken = NotificationCenter::defaultCenter().addObserver(
        View::boundsDidChangeNotification, clip, [&](const Notification&) { seen << "bounds"; });
    clip->scrollToPoint(QPointF(0, 40));
    // The check comes right after the scroll with no event processing between them, so a
    // notification posted later would be missed. Scrolling moves only the bounds, and no frame
    // entry appears.
    EXPECT_EQ(seen, QStringList{"bounds"});
    // Widening the scroll view lays out its clip view again. That changes the clip view's frame
    // and adds one frame entry, with no second bounds entry.
    scroll.setFrameSize(QSizeF(300, 100));
    EXPECT_EQ(seen, (QStringList{"bounds", "frame"}));
    clip->setPostsBoundsChangedNotifications(false);
    clip->scrollToPoint(QPointF(0, 50));
    // With bounds posting switched off the scroll to 50 is silent, so the list keeps its two
    // entries.
    EXPECT_EQ(seen.size(), 2);

    // A frame observation follows every move, and stops with its token.
    int moves = 0;
    ObservationToken watch = clip->observeFrame([&] { ++moves; });
    clip->setFrameOrigin(QPointF(1, 0));
    // Ends the observation at once, so the second move is not counted and the total stays at 1.
    watch.reset();
    clip->setFrameOrigin(QPointF(2, 0));
    EXPECT_EQ(moves, 1);
}

TEST(Cursor, setAppliesToTheViewHandlingTheCurrentEvent)
{
    View view(QRectF(0, 0, 50, 50));
    Event move = Event::make(EventType::mouseMoved);
    move.widget = &view;
    {
        // Makes the move event current for this block. The cursor call takes no view, so it must
        // find its target through the widget stored in that event.
        Application::CurrentEventScope scope(move);
        Cursor::pointingHand().set();
    }
    EXPECT_EQ(view.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(Cursor::current(), Cursor::pointingHand());
    EXPECT_EQ(Application::shared().currentEvent()->type, EventType::mouseMoved); // stays as the last one
}

namespace {

// The live-scroll notifications one scroll view posts, in order.
struct LiveScrollLog {
    QStringList seen;
    // Holds the observations open for the life of the log. Members are destroyed in reverse order,
    // so the tokens go before the list their callbacks append to.
    std::vector<ObserverToken> tokens;
    explicit LiveScrollLog(ScrollView& scroll)
    {
        const std::pair<QString, const char*> names[] = {
            {ScrollView::willStartLiveScrollNotification, "will"},
            {ScrollView::didLiveScrollNotification, "did"},
            {ScrollView::didEndLiveScrollNotification, "end"},
        };
        for (const auto& [name, tag] : names) {
            // The callback keeps the address of this log, so a log must not be copied or moved
            // once built. The tag is turned into a string of its own because the callback outlives
            // the loop.
            tokens.push_back(NotificationCenter::defaultCenter().addObserver(
                name, &scroll, [this, tag = QString(tag)](const Notification&) { seen << tag; }));
        }
    }
};

} // namespace

TEST(ScrollView, userScrollingPostsLiveScrollNotificationsAndCodeDoesNot)
{
    ScrollView scroll(QRectF(0, 0, 200, 100));
    scroll.setHasHorizontalScroller(true);
    scroll.setDocumentView(new View(QRectF(0, 0, 1000, 100)));
    scroll.show();
    LiveScrollLog log(scroll);

    // Scrolling from code moves the view to 30 and updates the scrollers, yet must not look like a
    // user's scroll to the log.
    scroll.contentView()->scrollToPoint(QPointF(30, 0));
    scroll.reflectScrolledClipView(scroll.contentView());
    EXPECT_TRUE(log.seen.isEmpty());

    Event wheel = Event::make(EventType::scrollWheel);
    wheel.scrollingDeltaX = -50;
    scroll.scrollWheel(wheel);
    // A single wheel event with no gesture around it counts as a whole live scroll, so all three
    // notifications come from one call. The position goes from 30 to 30 + 50 = 80.
    EXPECT_EQ(log.seen, (QStringList{"will", "did", "end"}));
    EXPECT_EQ(scroll.contentView()->bounds().left(), 80);

    // Dragging the knob: one start, steps while it moves, one end.
    log.seen.clear();
    Scroller* scroller = scroll.horizontalScroller();
    // The press has to land on the knob, not on the slot around it, so its centre is asked for
    // after the wheel scroll has moved it.
    const QPoint knob = scroller->rectForPart(ScrollerPart::knob).center().toPoint();
    QTest::mousePress(scroller, Qt::LeftButton, {}, knob);
    QTest::mouseMove(scroller, knob + QPoint(40, 0));
    QTest::mouseRelease(scroller, Qt::LeftButton, {}, knob + QPoint(40, 0));
    // A drag may be reported in one or several steps, so the test fixes only the first and last
    // entries and asks for at least one step between. This guard also keeps the calls for front
    // and back off an empty list.
    ASSERT_GE(log.seen.size(), 3);
    EXPECT_EQ(log.seen.front(), "will");
    EXPECT_TRUE(log.seen.contains("did"));
    EXPECT_EQ(log.seen.back(), "end");
    // How far 40 points of knob travel scroll the document depends on the track length, so only
    // the direction is checked.
    EXPECT_GT(scroll.contentView()->bounds().left(), 80);
}

TEST(ScrollView, legacyScrollersTakeRoomOnlyWhileTheyShow)
{
    ScrollView scroll(QRectF(0, 0, 200, 100));
    scroll.setHasHorizontalScroller(true);
    scroll.setAutohidesScrollers(true);
    scroll.setScrollerStyle(ScrollerStyle::legacy);
    auto* doc = new View(QRectF(0, 0, 150, 50));
    scroll.setDocumentView(doc);
    EXPECT_EQ(scroll.contentView()->frame().height(), 100); // fits: no scroller, no room taken

    // At 900 the document is wider than the 200 visible, so the scroller now has to show and take
    // its strip.
    doc->setFrameSize(QSizeF(900, 50));
    scroll.reflectScrolledClipView(scroll.contentView());
    scroll.horizontalScroller()->setControlSize(ControlSize::small);
    // A smaller control size means a thinner scroller, and the layout is redone so that the clip
    // view gives up exactly that thickness.
    scroll.tile();
    EXPECT_EQ(scroll.contentView()->frame().height(), 100 - Scroller::scrollerWidth(ControlSize::small));

    scroll.setScrollerStyle(ScrollerStyle::overlay);
    EXPECT_EQ(scroll.contentView()->frame().height(), 100); // overlay scrollers float above
}

TEST(ScrollView, aScrollerOfOnesOwnDrawsItsKnobAndSlot)
{
    struct BarScroller : Scroller {
        BarScroller() : Scroller(Qt::Horizontal) {}
        int slotDraws = 0;
        QRectF knobDrawn;
        // Draws nothing and only counts, so the red knob is the only thing this subclass paints
        // itself.
        void drawKnobSlotInRect(const QRectF&, bool) override { ++slotDraws; }
        void drawKnob() override
        {
            // Remembers the rectangle used during painting, so the test can compare it with the
            // track and look up a pixel inside it afterwards.
            knobDrawn = rectForPart(ScrollerPart::knob);
            GraphicsContext::current()->painter()->fillRect(knobDrawn, Qt::red);
        }
    };
    ScrollView scroll(QRectF(0, 0, 200, 100));
    scroll.setHasHorizontalScroller(true);
    auto* bar = new BarScroller;
    scroll.setHorizontalScroller(bar);
    scroll.setDocumentView(new View(QRectF(0, 0, 800, 100)));
    scroll.show();
    ASSERT_EQ(scroll.horizontalScroller(), bar);
    // Grabbing renders the widget at once through its normal paint path, which is what fills in
    // the counter and the rectangle read below.
    const QImage shot = bar->grab().toImage();
    EXPECT_GT(bar->slotDraws, 0);
    ASSERT_FALSE(bar->knobDrawn.isEmpty());
    // A quarter of the document shows, so the knob is about a quarter of the track.
    EXPECT_NEAR(bar->knobDrawn.width() / bar->rectForPart(ScrollerPart::knobSlot).width(), 0.25, 0.1);
    EXPECT_EQ(shot.pixelColor(bar->knobDrawn.center().toPoint()), QColor(Qt::red));
}

// A plain scroller keeps its last drawing; after each change it must look exactly like one drawn
// afresh in the same state (a subclass that draws the default way is never cached).
TEST(ScrollView, aPlainScrollerRedrawsWhateverChangesAsAFreshDrawingWould)
{
    struct FreshScroller : Scroller {
        using Scroller::Scroller;
    };
    struct Change {
        const char* what;
        // Run on both scrollers, so that they end in the same state by different routes.
        std::function<void(Scroller&)> apply;
    };
    // The first entry changes nothing and tests plain reuse of the kept drawing. The position
    // entry alters only the first argument of the starting pair 0.3, 0.3 and the knob size entry
    // only the second, so each input is tested alone.
    const std::vector<Change> changes{
        {"nothing", [](Scroller&) {}},
        {"position", [](Scroller& s) { s.setPosition(0.8, 0.3); }},
        {"knob size", [](Scroller& s) { s.setPosition(0.3, 0.7); }},
        {"length", [](Scroller& s) { s.resize(12, 140); }},
        {"inverted", [](Scroller& s) { s.setInvertedAppearance(true); }},
        {"disabled", [](Scroller& s) { s.setEnabled(false); }},
        {"palette",
         [](Scroller& s) {
             QPalette palette = s.palette();
             palette.setColor(QPalette::Window, Qt::darkMagenta);
             palette.setColor(QPalette::Button, Qt::darkCyan);
             s.setPalette(palette);
         }},
    };
    auto prepare = [](Scroller& s) {
        s.resize(12, 200);
        s.setPosition(0.3, 0.3);
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        Scroller cached(Qt::Vertical);
        prepare(cached);
        // This first drawing gives the plain scroller something to keep. Without it, the later
        // grab would be a first drawing too and could never show a stale one.
        const QImage before = cached.grab().toImage();
        change.apply(cached);
        FreshScroller fresh(Qt::Vertical);
        prepare(fresh);
        // The change is applied before this scroller has ever been drawn, so its picture cannot
        // contain anything left from the earlier state.
        change.apply(fresh);
        const QImage expected = fresh.grab().toImage();
        EXPECT_EQ(cached.grab().toImage(), expected);
        // The entry that changes nothing is left out, since there the two pictures are meant to be
        // equal.
        if (std::string(change.what) != "nothing") {
            EXPECT_NE(before, expected); // the change shows, so the comparison above can fail
        }
    }
}

TEST(ScrollView, predominantAxisScrollingKeepsToTheLargerDelta)
{
    ScrollView scroll(QRectF(0, 0, 100, 100));
    scroll.setHasHorizontalScroller(true);
    scroll.setDocumentView(new View(QRectF(0, 0, 1000, 1000)));
    Event wheel = Event::make(EventType::scrollWheel);
    wheel.scrollingDeltaX = -30;
    wheel.scrollingDeltaY = -20;
    scroll.scrollWheel(wheel);
    // By default both axes follow the wheel, each by its own delta.
    EXPECT_EQ(scroll.contentView()->bounds().topLeft(), QPointF(30, 20));
    scroll.setUsesPredominantAxisScrolling(true);
    scroll.scrollWheel(wheel);
    // The horizontal delta is larger in size, 30 against 20, so it alone applies: 30 + 30 = 60
    // across, while the vertical position stays at 20.
    EXPECT_EQ(scroll.contentView()->bounds().topLeft(), QPointF(60, 20));
}

TEST(ImageView, placesItsImageByScalingAndAlignment)
{
    QImage pixels(80, 40, QImage::Format_ARGB32);
    pixels.fill(Qt::red);
    ImageView view(QRectF(0, 0, 40, 40));
    view.setImage(Image(pixels));
    struct Case {
        ImageScaling scaling;
        ImageAlignment alignment;
        QRectF expected;
    };
    // The image is 80 by 40 and the view 40 by 40. Keeping proportions halves it to 40 by 20,
    // which leaves 20 rows free: centred it starts at 10, at the bottom at 20. Unscaled it keeps
    // its full width and reaches past the view.
    const Case cases[] = {
        {ImageScaling::proportionallyDown, ImageAlignment::center, QRectF(0, 10, 40, 20)},
        {ImageScaling::none, ImageAlignment::topLeft, QRectF(0, 0, 80, 40)},
        {ImageScaling::axesIndependently, ImageAlignment::center, QRectF(0, 0, 40, 40)},
        {ImageScaling::proportionallyUpOrDown, ImageAlignment::bottom, QRectF(0, 20, 40, 20)},
    };
    for (const Case& c : cases) {
        view.setImageScaling(c.scaling);
        view.setImageAlignment(c.alignment);
        EXPECT_EQ(view.imageRect(), c.expected) << int(c.scaling);
    }
    // Unscaled at the top left, a small image paints only its own corner.
    QImage small(10, 6, QImage::Format_ARGB32);
    small.fill(Qt::red);
    view.setImage(Image(small));
    view.setImageScaling(ImageScaling::none);
    view.setImageAlignment(ImageAlignment::topLeft);
    const QImage shot = view.grab().toImage();
    // The first point lies inside the 10 by 6 image, the second outside it.
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(Qt::red));
    EXPECT_NE(shot.pixelColor(20, 20), QColor(Qt::red));
}

TEST(View, liveResizeAndAppearanceChangesReachOnlyRealViews)
{
    struct Listener : View {
        using View::View;
        int starts = 0;
        int ends = 0;
        int appearances = 0;
        void viewWillStartLiveResize() override { ++starts; }
        void viewDidEndLiveResize() override { ++ends; }
        void viewDidChangeEffectiveAppearance() override { ++appearances; }
    };
    Window window(QRectF(100, 100, 300, 200), WindowStyle::titled);
    auto* listener = new Listener(QRectF(0, 0, 100, 100));
    window.contentView()->addSubview(listener);
    // Plain widgets (as a scroll bar is) sit among the views; they are not views and must not be
    // treated as views.
    auto* plain = new QWidget(listener);
    (void)new QWidget(plain);
    window.orderFront();

    // Runs a whole live resize in one call, so exactly one start and one end are expected.
    window.performLiveResize(QRectF(100, 100, 320, 240));
    EXPECT_EQ(listener->starts, 1);
    EXPECT_EQ(listener->ends, 1);
    View::broadcastAppearanceChange();
    EXPECT_EQ(listener->appearances, 1);
}

TEST(View, keptObservationsEndBeforeTheSubviewsGo)
{
    // Created on the heap because the test has to destroy it while the counters and the weak
    // pointer are still there to be read.
    auto* scroll = new ScrollView(QRectF(0, 0, 200, 100));
    ClipView* clip = scroll->contentView();
    int boundsPosts = 0;
    int framePosts = 0;
    bool sawClipGone = false;
    QPointer<ClipView> weakClip(clip);
    scroll->keepObservation(NotificationCenter::defaultCenter().addObserver(
        View::boundsDidChangeNotification, clip, [&](const Notification&) {
            ++boundsPosts;
            // Stays true once set, so a single notification arriving after the clip view's end is
            // not hidden by a later one.
            sawClipGone = sawClipGone || weakClip.isNull();
        }));
    scroll->keepObservation(clip->observeFrame([&] { ++framePosts; }));
    clip->scrollToPoint(QPointF(0, 10));
    // Scrolling raises only the bounds count and resizing only the frame count, so both stand at 1
    // before the deletion.
    clip->setFrameSize(QSizeF(150, 90));
    EXPECT_EQ(boundsPosts, 1);
    EXPECT_EQ(framePosts, 1);

    delete scroll;
    EXPECT_TRUE(weakClip.isNull());
    EXPECT_FALSE(sawClipGone);
    // A new object at the old address must not reach the ended observer.
    NotificationCenter::defaultCenter().post(View::boundsDidChangeNotification, static_cast<const void*>(clip));
    // The pointer serves only as an address to post under. The count stays at 1 because the scroll
    // view ended its kept observations when it was deleted.
    EXPECT_EQ(boundsPosts, 1);
}
