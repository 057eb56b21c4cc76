// The header above the editor's text: its heights when installed and updated, the eased height
// animation and its completion, the text and overscroll below it, scrolling, removal, and the
// lifetimes of the views and the controller around a running animation.
#include "EditorViewsSupport.h"
#include "support/SizedWidget.h"
#include "support/SteppedAnimationClock.h"

#include "MarkdownEngine/NativeTextViewWrapper.h"
#include "MarkdownEngine/ScrollingHeaderController.h"
#include "platform/foundation/MainQueue.h"
#include "platform/ui/AnimationContext.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/RepresentableHost.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>

using editortest::EditorViews;
using md::ScrollingHeaderController;
using testsupport::SteppedAnimationClock;

namespace {

// easeInEaseOut at a quarter of the time (the curve through (0.42, 0) and (0.58, 1)).
constexpr double easedQuarter = 0.1291619;

// Each pass handles Qt events first and the main queue second, so an event posted by a queued
// block is dealt with in the next pass. One pass would therefore be too few for work that goes
// from one to the other. The animation clock is not moved here: a running animation keeps the
// height it shows, while completions already due get to run.
void nextTurns(int turns = 3)
{
    for (int i = 0; i < turns; ++i) {
        QApplication::processEvents();
        platform::MainQueue::runPending();
    }
}

// Members are destroyed in reverse order, so the stage lets go of its controller first, then
// deletes the views, and the clock goes last. Keep the clock above the views and the controller,
// so that it outlives both when a test ends in the middle of an animation.
struct HeaderStage {
    SteppedAnimationClock clock;
    std::unique_ptr<EditorViews> views;
    std::shared_ptr<ScrollingHeaderController> controller = std::make_shared<ScrollingHeaderController>();
    // Set by the factory in headerView(), so it is null until an install has built the content. It
    // does not own the widget and turns null by itself when the widget is deleted.
    QPointer<testsupport::SizedWidget> header;
    int naturalHeight;

    explicit HeaderStage(const QString& text = QStringLiteral("A short note"), int natural = 120,
                         const md::MarkdownEditorConfiguration& configuration = md::MarkdownEditorConfiguration::defaultValue())
        : views(std::make_unique<EditorViews>(text, configuration)), naturalHeight(natural)
    {
    }

    // The factory captures the stage and reads naturalHeight when it runs, not when the AnyView is
    // made. The stage must stay in place for as long as the factory may be called, and every call
    // points header at the newest widget.
    platform::AnyView headerView()
    {
        return platform::AnyView([this] {
            auto* made = new testsupport::SizedWidget(naturalHeight);
            header = made;
            return made;
        });
    }
    md::NativeTextViewContainer& container() const { return *views->container; }
    md::NativeTextView& text() const { return *views->text; }
    double headerHeight() const { return views->container->headerHeight; }
    void install(bool expanded, double collapsed) { controller->install(headerView(), expanded, container(), collapsed); }
    void update(bool expanded, double collapsed) { controller->update(expanded, container(), collapsed); }
    /// Installs the header collapsed to 40 points and starts expanding it; returns the start time.
    double startExpandingFrom40()
    {
        install(false, 40);
        // The stepped clock is read before the update, so the tests can give their frame times as
        // offsets from the moment the animation begins.
        const double start = clock.now();
        update(true, 40);
        return start;
    }
};

} // namespace

TEST(ScrollingHeader, installSetsTheHeightAndPutsTheTextBelowIt)
{
    struct Case {
        bool expanded;
        double collapsed;
        double expected;
    };
    const Case cases[] = {
        {true, 40, 120},   // the header's own height
        {true, 300, 120},  // expanded, the collapsed height plays no part
        {false, 40, 40},   // only the top 40 points show
        {false, -15, 0},   // a negative collapsed height is 0
        {false, 200, 200}, // collapsed taller than the header: the clip is taller than its content
    };
    // A new stage for each case, because an install leaves state behind (lastExpanded,
    // constraints, views) that would otherwise decide how the next case behaves.
    for (const Case& c : cases) {
        HeaderStage stage;
        stage.install(c.expanded, c.collapsed);
        const std::string label = "expanded " + std::to_string(c.expanded) + ", collapsed " + std::to_string(c.collapsed);
        EXPECT_EQ(stage.headerHeight(), c.expected) << label;
        EXPECT_EQ(stage.controller->currentHeaderHeight(), c.expected) << label;
        ASSERT_TRUE(stage.controller->clipView) << label;
        EXPECT_EQ(stage.controller->clipView->frame(), QRectF(0, 0, 400, c.expected)) << label;
        EXPECT_EQ(stage.controller->hostingView->frame(), QRectF(0, 0, 400, 120)) << label << ": the content keeps its height";
        EXPECT_EQ(stage.controller->clipView->superview(), &stage.container()) << label;
        EXPECT_EQ(stage.text().frame().y(), c.expected) << label;
        // A short note: the text view fills the viewport below the header, and the container
        // the clip view.
        EXPECT_EQ(stage.text().frame().height(), 600 - c.expected) << label;
        EXPECT_EQ(stage.container().frame().height(), 600) << label;
        EXPECT_EQ(stage.controller->lastExpanded, c.expanded) << label;
        EXPECT_FALSE(stage.controller->isAnimating()) << label;

        // The same state again changes nothing.
        stage.update(c.expanded, c.collapsed);
        EXPECT_EQ(platform::AnimationContext::runningAnimationCount(), 0) << label;
        EXPECT_EQ(stage.headerHeight(), c.expected) << label;
    }
}

TEST(ScrollingHeader, expandingAnimatesTheEasedHeightAndThenFollowsTheContent)
{
    HeaderStage stage;
    const double start = stage.startExpandingFrom40();
    EXPECT_TRUE(stage.controller->isAnimating());
    EXPECT_EQ(stage.controller->animationTargetHeight, 120);
    EXPECT_EQ(stage.headerHeight(), 40) << "the animation starts from what shows";

    // 0.08 is a quarter of the 0.32 second animation. The height has 80 points to go, so it shows
    // 40 + 80 * 0.1291619, about 50.33. A linear animation would already be at 60, so this frame
    // is what proves the easing.
    stage.clock.frameAt(start + 0.08);
    EXPECT_NEAR(stage.headerHeight(), 40 + 80 * easedQuarter, 1e-3);
    EXPECT_EQ(stage.text().frame().y(), stage.headerHeight()) << "the text moves with every frame";
    // Half way in time the curve is also half way in value, since its two control points mirror
    // each other: 40 + 80 * 0.5 = 80. The same frame tells little about the easing, as a linear
    // animation would be at 80 too.
    stage.clock.frameAt(start + 0.16);
    EXPECT_NEAR(stage.headerHeight(), 80, 1e-9);
    EXPECT_NEAR(stage.controller->clipView->frame().height(), 80, 1e-9);
    stage.clock.frameAt(start + 0.32);
    EXPECT_EQ(stage.headerHeight(), 120);
    EXPECT_TRUE(stage.controller->isAnimating()) << "settled only by the completion, on a later turn";

    nextTurns();
    EXPECT_FALSE(stage.controller->isAnimating());
    EXPECT_FALSE(stage.controller->animationTargetHeight);
    // Two constraints take turns at setting the height. The constant one holds a given number
    // while the header is collapsed or animating; the equality one ties the clip to its content
    // once the header has settled expanded. Only after this handover can a change of the content's
    // height reach the header.
    EXPECT_TRUE(stage.controller->equalityConstraint->isActive());
    EXPECT_FALSE(stage.controller->constantConstraint->isActive());

    // Settled and expanded, the header follows its content: the text moves down as much.
    ASSERT_TRUE(stage.header);
    // The content grows by 30 points without any call to the controller. The text moves from 120
    // to 150 and, still filling the 600 point viewport, shrinks to 450.
    stage.header->setHintHeight(150);
    nextTurns();
    EXPECT_EQ(stage.headerHeight(), 150);
    EXPECT_EQ(stage.text().frame().y(), 150);
    EXPECT_EQ(stage.text().frame().height(), 450);
}

TEST(ScrollingHeader, expandingTargetsAtLeastTheCollapsedHeight)
{
    // The content is 30 points high and the collapsed height 70, so the target is the larger of
    // the two, 70. Expanding thus never animates downwards, and here it has no distance to cover.
    HeaderStage stage(QStringLiteral("Note"), 30);
    stage.install(false, 70);
    stage.update(true, 70);
    EXPECT_EQ(stage.controller->animationTargetHeight, 70);
    // Already there: the one step is taken at once and settles on the next turn.
    EXPECT_EQ(platform::AnimationContext::runningAnimationCount(), 0);
    // The completion comes on a later turn even when nothing moved. It then activates the equality
    // constraint, and the height drops from the target of 70 to the content's 30.
    nextTurns();
    EXPECT_FALSE(stage.controller->isAnimating());
    EXPECT_TRUE(stage.controller->equalityConstraint->isActive());
    EXPECT_EQ(stage.headerHeight(), 30) << "settled, the header is its content's height again";
}

TEST(ScrollingHeader, turningBackMidwayStartsFromTheShownHeightAndIgnoresTheFirstCompletion)
{
    HeaderStage stage;
    double start = stage.startExpandingFrom40();
    stage.clock.frameAt(start + 0.16);
    ASSERT_NEAR(stage.headerHeight(), 80, 1e-9);
    // Each animation takes the next token, and its completion may settle the controller only while
    // that token is still the current one. The value is kept to tell the first animation's
    // completion from the second's.
    const int firstToken = stage.controller->animationToken;

    // Collapsing starts at the 80 points on screen, not at the 120 the first animation was heading
    // for, so the header does not jump. If the first completion were accepted in the turns below,
    // it would activate the equality constraint and throw the header open to 120 while it is
    // collapsing.
    stage.update(false, 40);
    start = stage.clock.now();
    nextTurns(); // the first animation's completion runs here
    EXPECT_TRUE(stage.controller->isAnimating());
    EXPECT_EQ(stage.controller->animationToken, firstToken + 1);
    EXPECT_NE(stage.controller->settledToken, firstToken) << "the older completion settled nothing";
    EXPECT_TRUE(stage.controller->constantConstraint->isActive());
    EXPECT_FALSE(stage.controller->equalityConstraint->isActive()) << "nor handed the height to the content";
    EXPECT_NEAR(stage.headerHeight(), 80, 1e-9);

    // The second animation has its own full duration: half of it leads from 80 to 60, half way to
    // 40. The next frame, at 0.4, lies past the end and must stop at 40 exactly.
    stage.clock.frameAt(start + 0.16);
    EXPECT_NEAR(stage.headerHeight(), 60, 1e-9);
    stage.clock.frameAt(start + 0.4);
    nextTurns();
    EXPECT_FALSE(stage.controller->isAnimating());
    EXPECT_EQ(stage.headerHeight(), 40);
    EXPECT_TRUE(stage.controller->constantConstraint->isActive());
}

TEST(ScrollingHeader, aNewCollapsedHeightJumpsWhenSettledAndRetargetsWhileCollapsing)
{
    HeaderStage stage;
    stage.install(false, 40);
    struct Step {
        double collapsed;
        double expected;
    };
    // Settled: at once, without an animation; half a point or less is ignored.
    const Step steps[] = {{40.4, 40}, {70, 70}, {69.6, 70}, {-5, 0}, {25, 25}};
    // The steps share one stage, so their order matters: each is compared with the height the one
    // before it left. 40.4 is 0.4 away from 40 and is ignored, as is 69.6 after 70, while -5 is
    // first raised to 0 and then applied.
    for (const Step& s : steps) {
        stage.update(false, s.collapsed);
        EXPECT_EQ(stage.headerHeight(), s.expected) << s.collapsed;
        EXPECT_EQ(stage.text().frame().y(), s.expected) << s.collapsed;
        EXPECT_FALSE(stage.controller->isAnimating()) << s.collapsed;
        EXPECT_EQ(platform::AnimationContext::runningAnimationCount(), 0) << s.collapsed;
    }

    // While collapsing, a new collapsed height becomes the animation's new target.
    stage.update(true, 25);
    // One second is well past the 0.32 the animation takes, so this single frame ends it, and the
    // turns that follow let its completion settle the header at 120.
    stage.clock.frameAt(stage.clock.now() + 1);
    nextTurns();
    ASSERT_EQ(stage.headerHeight(), 120);
    double start = stage.clock.now();
    stage.update(false, 40);
    stage.clock.frameAt(start + 0.16);
    EXPECT_NEAR(stage.headerHeight(), 80, 1e-9);
    // The new value is compared with the running animation's target, not with the height on
    // screen. 40.3 is 0.3 from the target of 40 but almost 40 points from the 80 showing, so a
    // comparison with the shown height would restart the animation for nothing.
    stage.update(false, 40.3);
    EXPECT_EQ(stage.controller->animationTargetHeight, 40) << "a re-target of half a point or less is ignored";
    start = stage.clock.now();
    stage.update(false, 10);
    EXPECT_EQ(stage.controller->animationTargetHeight, 10);
    // The re-target started a new animation over the full duration, so 0.16 is half way again: 80
    // - 70 / 2 = 45. Had the first animation's timing been kept, this frame would already be at
    // the end.
    stage.clock.frameAt(start + 0.16);
    EXPECT_NEAR(stage.headerHeight(), 45, 1e-9) << "from 80 to 10, half way";
    stage.clock.frameAt(start + 0.5);
    nextTurns();
    EXPECT_EQ(stage.headerHeight(), 10);
    EXPECT_FALSE(stage.controller->isAnimating());
}

TEST(ScrollingHeader, withoutAnimationTheHeightChangesAtOnceAndStillSettles)
{
    struct Case {
        const char* name;
        double duration;
        bool animationsEnabled;
    };
    const Case cases[] = {{"duration 0", 0, true}, {"animations off", 0.32, false}};
    for (const Case& c : cases) {
        HeaderStage stage;
        stage.controller->animationDuration = c.duration;
        stage.install(false, 40);
        // The switch is static and so shared by the whole process. It is turned off only around
        // the update and back on at once, so that neither the next case nor another test inherits
        // it.
        platform::AnimationContext::setAnimationsEnabled(c.animationsEnabled);
        stage.update(true, 40);
        platform::AnimationContext::setAnimationsEnabled(true);
        EXPECT_EQ(platform::AnimationContext::runningAnimationCount(), 0) << c.name;
        nextTurns();
        EXPECT_EQ(stage.headerHeight(), 120) << c.name;
        EXPECT_EQ(stage.text().frame().y(), 120) << c.name;
        EXPECT_FALSE(stage.controller->isAnimating()) << c.name;
        EXPECT_TRUE(stage.controller->equalityConstraint->isActive()) << c.name;
    }
}

TEST(ScrollingHeader, theHeaderScrollsAwayWithTheText)
{
    // 200 lines make the document much taller than the 600 point viewport. With a short note there
    // would be no room to scroll to the offsets below.
    HeaderStage stage(editortest::numberedLines(200));
    stage.install(true, 0);
    md::ClampedScrollView& scroll = *stage.views->scroll;
    platform::ClipView& clip = *scroll.contentView();
    platform::View& header = *stage.controller->clipView;

    struct Case {
        double requested;
    };
    for (const Case c : {Case{0}, Case{50}, Case{300}}) {
        clip.scrollToPoint(QPointF(0, c.requested));
        scroll.reflectScrolledClipView(&clip);
        // Measured in the scroll view's coordinates, so the result is where the header appears on
        // screen. At an offset of 300 its top is at -300, which puts all 120 points out of sight,
        // and the text begins at 120 - 300 = -180.
        const QRectF shown = scroll.convertRectFromView(header.bounds(), &header);
        EXPECT_EQ(shown.top(), -c.requested) << c.requested;
        EXPECT_EQ(shown.height(), 120) << c.requested;
        const QRectF textShown = scroll.convertRectFromView(stage.text().bounds(), &stage.text());
        EXPECT_EQ(textShown.top(), 120 - c.requested) << "the text sits right below it";
    }

    // The scroll range counts the header: its end is the header plus text plus overscroll.
    clip.scrollToPoint(QPointF(0, 1e6));
    scroll.clampScrollPosition();
    const md::NativeTextView& text = stage.text();
    const double end = 120 + std::ceil(text.baseContentHeight + text.activeBottomOverscroll) - 600;
    EXPECT_EQ(clip.bounds().y(), end);
}

TEST(ScrollingHeader, theOverscrollAndTheTextHeightAccountForTheHeader)
{
    HeaderStage stage(QStringLiteral("One line"), 200);
    md::NativeTextView& text = stage.text();
    const double lineHeight = text.baseLineHeight();
    ASSERT_EQ(text.activeBottomOverscroll, 0) << "a short note alone gets no overscroll";

    stage.install(true, 0);
    // The same call with the same arguments is made again after collapsing and must then give
    // less. The difference comes from the header's height, which the text view takes into account
    // without being passed it. With one line of text, the 200 point header is what brings the
    // overscroll about.
    const double withHeader = text.bottomOverscroll(text.baseContentHeight, 600, lineHeight);
    EXPECT_GT(withHeader, 0) << "header and text together fill enough of the viewport";
    EXPECT_EQ(text.activeBottomOverscroll, withHeader);
    // The text view is as tall as its content with overscroll, but at least as tall as what the
    // header leaves of the viewport: 600 - 200 = 400. After collapsing to 10 points that minimum
    // is the 590 expected below.
    EXPECT_EQ(text.frame().height(), std::max(std::ceil(text.baseContentHeight + withHeader), 400.0));

    // Collapsing to 10 points gives most of that room back.
    stage.update(false, 10);
    stage.clock.frameAt(stage.clock.now() + 1);
    nextTurns();
    EXPECT_EQ(text.activeBottomOverscroll, text.bottomOverscroll(text.baseContentHeight, 600, lineHeight));
    EXPECT_LT(text.activeBottomOverscroll, withHeader);
    EXPECT_EQ(text.frame().height(), 590);

    stage.controller->uninstall(&stage.container());
    EXPECT_EQ(text.activeBottomOverscroll, 0);
    EXPECT_EQ(text.frame(), QRectF(0, 0, 400, 600));
}

TEST(ScrollingHeader, theTextColumnKeepsItsInsetAndReadingWidthBelowTheHeader)
{
    struct Case {
        std::optional<double> readingWidth;
        // The horizontal inset comes first, the vertical one second. In the last case the column
        // is 300 + 2 * 10 = 320 wide and centred in 400, hence its x of (400 - 320) / 2 = 40.
        md::TextInsets insets;
        double textX;
        double textWidth;
    };
    const Case cases[] = {
        {std::nullopt, {0, 12}, 0, 400},
        {std::nullopt, {8, 0}, 0, 400},
        {300, {10, 6}, 40, 320}, // a centred column of 300 plus both insets
    };
    for (const Case& c : cases) {
        HeaderStage stage(QStringLiteral("First line"), 120, editortest::configurationWith(c.readingWidth, c.insets));
        md::NativeTextView& text = stage.text();
        // The rectangle is converted to the container's coordinates because the text view itself
        // moves down on install. In the view's own coordinates the line would stay where it was,
        // and the shift of 120 could not be seen.
        const QRectF lineBefore = stage.container().convertRectFromView(text.firstRectForCharacterRange({0, 1}), &text);
        stage.install(true, 0);
        EXPECT_EQ(text.frame().topLeft(), QPointF(c.textX, 120)) << c.insets.vertical;
        EXPECT_EQ(text.frame().width(), c.textWidth) << c.insets.vertical;
        EXPECT_EQ(stage.controller->clipView->frame().width(), 400) << "the header spans the container";
        const QRectF lineAfter = stage.container().convertRectFromView(text.firstRectForCharacterRange({0, 1}), &text);
        EXPECT_EQ(lineAfter.top(), lineBefore.top() + 120) << "the first line keeps its inset below the header";
        EXPECT_EQ(lineBefore.top(), c.insets.vertical);
        EXPECT_EQ(lineAfter.left(), lineBefore.left());
    }
}

TEST(ScrollingHeader, removalTakesTheViewsAwayAndCancelsARunningAnimation)
{
    HeaderStage stage;
    const double start = stage.startExpandingFrom40();
    stage.clock.frameAt(start + 0.16);
    // The clip is watched through a weak pointer and the constraint through a copied handle,
    // because uninstall clears the controller's own members and both have to be examined
    // afterwards.
    const QPointer<platform::View> clip = stage.controller->clipView.data();
    const auto constant = stage.controller->constantConstraint;

    stage.controller->uninstall(&stage.container());
    EXPECT_EQ(stage.headerHeight(), 0);
    EXPECT_EQ(stage.text().frame().y(), 0);
    EXPECT_EQ(stage.text().frame().height(), 600);
    EXPECT_FALSE(stage.controller->isAnimating());
    EXPECT_FALSE(stage.controller->clipView);
    EXPECT_FALSE(stage.controller->hostingView);
    EXPECT_FALSE(stage.controller->equalityConstraint);
    EXPECT_FALSE(stage.controller->constantConstraint);
    EXPECT_FALSE(stage.controller->lastExpanded);
    EXPECT_FALSE(constant->isActive());
    const auto& subviews = stage.container().subviews();
    EXPECT_EQ(std::count(subviews.begin(), subviews.end(), clip.data()), 0);

    // This frame is past the end of the cancelled animation. If that animation were still alive,
    // it would now write its target of 120 into a container that no longer has a header.
    stage.clock.frameAt(start + 1);
    nextTurns();
    EXPECT_TRUE(clip.isNull()) << "the removed views are deleted";
    EXPECT_EQ(stage.headerHeight(), 0) << "the old animation's end moves nothing";
    EXPECT_EQ(stage.text().frame().y(), 0);

    // Not installed: updates do nothing, a second removal only resets the height.
    stage.update(true, 40);
    stage.update(false, 80);
    EXPECT_EQ(stage.headerHeight(), 0);
    EXPECT_FALSE(stage.controller->clipView);
    stage.controller->uninstall(nullptr);
    // Equal tokens mean that no animation is waiting to settle. This must also hold after a
    // removal without a container, or the controller would go on reporting an animation.
    EXPECT_EQ(stage.controller->animationToken, stage.controller->settledToken);
}

TEST(ScrollingHeader, viewsOrControllerGoingMidAnimationLeaveNothingBehind)
{
    // The editor's views go while the header animates.
    {
        HeaderStage stage;
        const double start = stage.startExpandingFrom40();
        stage.clock.frameAt(start + 0.1);
        // Only the views go; the controller stays and its animation is still due. Its clipView has
        // to read as null from here on, because the next two frames, one midway and one past the
        // end, run with the views already deleted.
        stage.views.reset();
        EXPECT_FALSE(stage.controller->clipView);
        stage.clock.frameAt(start + 0.2);
        stage.clock.frameAt(start + 0.5);
        nextTurns();
        EXPECT_TRUE(stage.controller->isAnimating()) << "a completion without its container changes nothing";
        // The ignored completion left the controller marked as animating. A removal without a
        // container is the way to clear that state once the views are gone.
        stage.controller->uninstall(nullptr);
    }
    // The controller goes while its header animates; the views stay.
    {
        HeaderStage stage;
        const double start = stage.startExpandingFrom40();
        stage.clock.frameAt(start + 0.16);
        const QPointer<platform::View> clip = stage.controller->clipView.data();
        const double shown = stage.headerHeight();
        // This drops the stage's reference to the controller while the container keeps the clip
        // view. The frame after it is past the animation's end, yet the header height must stay at
        // what showed before.
        stage.controller.reset();
        stage.clock.frameAt(start + 1);
        nextTurns();
        ASSERT_TRUE(clip);
        // With an observer still attached, this new clip height of 10 would be copied into the
        // container's headerHeight, replacing the 80 or so from the half-way frame.
        clip->setFrameSize(QSizeF(400, 10));
        EXPECT_EQ(stage.headerHeight(), shown) << "no observer is left to follow the clip view";
    }
}

TEST(ScrollingHeaderDeathTest, theHandlersStopTheProgramOffTheMainThread)
{
    // The threadsafe style runs the test binary anew for the child process instead of only
    // forking. That matters here because the statements start a thread, and forking a process that
    // may already have threads is unreliable.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto controller = std::make_shared<ScrollingHeaderController>();
    const char* message = "Incorrect actor executor assumption; Expected same executor as ScrollingHeaderController\\.";
    // The thread is joined inside the statement, so a handler that returned normally would let the
    // child finish alive and the check would fail. The message is a regular expression, which is
    // why its final dot is escaped.
    EXPECT_DEATH(std::thread([&] { controller->headerClipFrameDidChange({}); }).join(), message);
    EXPECT_DEATH(std::thread([&] { controller->finishAnimation(0, true, {}); }).join(), message);
}

namespace {

// A host of the editor wrapper whose header values a test sets before each render.
struct HeaderHost {
    SteppedAnimationClock clock;
    platform::Window window{QRectF(40, 40, 420, 300), platform::WindowStyle::titled};
    platform::State<QString> text{QStringLiteral("Body text")};
    std::optional<platform::AnyView> header;
    double collapsed = 0;
    bool expanded = true;
    int headersMade = 0;
    // Declared last and so destroyed first: the closure given to it captures this object and reads
    // the fields above, and the views it made live in the window.
    std::unique_ptr<platform::RepresentableHost<md::NativeTextViewWrapper>> host;

    HeaderHost()
    {
        // The closure builds a new wrapper from the current fields each time it is called, so a
        // test changes a field and renders again. The document id stays the same, so a render is
        // never a switch to another document.
        host = std::make_unique<platform::RepresentableHost<md::NativeTextViewWrapper>>(*window.contentView(), [this] {
            md::NativeTextViewWrapper w;
            w.text = text.binding();
            w.documentId = QStringLiteral("A");
            w.header = header;
            w.headerCollapsedHeight = collapsed;
            w.headerExpanded = expanded;
            return w;
        });
    }
    platform::AnyView makeHeader(int height)
    {
        return platform::AnyView([this, height] {
            // Counted when a widget is really built, not when the AnyView is made. A render that
            // rebuilt a header it should have kept would therefore show up in the count.
            ++headersMade;
            return new testsupport::SizedWidget(height);
        });
    }
    void render()
    {
        host->render();
        nextTurns();
    }
    md::NativeTextViewCoordinator& coordinator() const { return *host->coordinator(); }
    md::NativeTextViewContainer& container() const
    {
        return *dynamic_cast<md::NativeTextViewContainer*>(host->view()->documentView());
    }
};

} // namespace

TEST(EditorWrapperHeader, theWrapperInstallsUpdatesAndRemovesTheHeader)
{
    HeaderHost h;
    h.render();
    EXPECT_FALSE(h.coordinator().headerController) << "no header, no controller";
    EXPECT_EQ(h.container().subviews().size(), 1u);

    h.header = h.makeHeader(90);
    h.render();
    ASSERT_TRUE(h.coordinator().headerController);
    // Held weakly so that the test does not keep the controller alive itself; otherwise the later
    // check that it has expired could not succeed.
    const std::weak_ptr<ScrollingHeaderController> first = h.coordinator().headerController;
    EXPECT_EQ(h.container().headerHeight, 90);
    EXPECT_EQ(h.container().textView->frame().y(), 90);
    EXPECT_EQ(h.headersMade, 1);

    // The same header again keeps its widget; collapsing animates to the host's height.
    h.expanded = false;
    h.collapsed = 30;
    h.render();
    EXPECT_EQ(h.headersMade, 1);
    EXPECT_TRUE(first.lock()->isAnimating());
    h.clock.frameAt(h.clock.now() + 1);
    nextTurns();
    EXPECT_EQ(h.container().headerHeight, 30);

    // Another header replaces the content in the same controller.
    h.header = h.makeHeader(60);
    h.render();
    EXPECT_EQ(h.headersMade, 2);
    EXPECT_EQ(h.coordinator().headerController, first.lock());
    // The new content is 60 points high, but the header is still collapsed, so it keeps the 30
    // points of the constant height. The new content's height shows only after the expansion
    // below.
    EXPECT_EQ(h.container().headerHeight, 30);
    h.expanded = true;
    h.render();
    h.clock.frameAt(h.clock.now() + 1);
    nextTurns();
    EXPECT_EQ(h.container().headerHeight, 60);

    // A render without a header removes it and drops the controller; a later one starts anew.
    h.header.reset();
    h.render();
    EXPECT_FALSE(h.coordinator().headerController);
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(h.container().headerHeight, 0);
    EXPECT_EQ(h.container().textView->frame().y(), 0);

    h.header = h.makeHeader(50);
    h.render();
    ASSERT_TRUE(h.coordinator().headerController);
    EXPECT_EQ(h.container().headerHeight, 50);

    // The host goes, with its view tree and coordinator, while the header animates.
    h.expanded = false;
    h.render();
    const std::weak_ptr<ScrollingHeaderController> last = h.coordinator().headerController;
    ASSERT_TRUE(last.lock()->isAnimating());
    h.clock.frameAt(h.clock.now() + 0.1);
    h.host.reset();
    EXPECT_TRUE(last.expired());
    h.clock.frameAt(h.clock.now() + 1);
    nextTurns();
    EXPECT_EQ(platform::AnimationContext::runningAnimationCount(), 0);
}

TEST(ScrollingHeader, aShorterHeaderAtTheEndOfANoteLeavesNoBlankBelowIt)
{
    // The text's end stays at the bottom of the view when the header above it shrinks or goes,
    // rather than leaving the old header's height as blank space past the end.
    enum class Shrink { removed, contentShrinks, collapsedJump };
    for (const Shrink shrink : {Shrink::removed, Shrink::contentShrinks, Shrink::collapsedJump}) {
        HeaderStage stage(editortest::numberedLines(200));
        // The content's height counts only while the header is expanded, so the first two cases
        // start at 120 and the jump starts collapsed at 100. The header then loses 120, 80 and 80
        // points, which is how far past the end an uncorrected offset would be left.
        stage.install(shrink != Shrink::collapsedJump, 100);
        md::ClampedScrollView& scroll = *stage.views->scroll;
        platform::ClipView& clip = *scroll.contentView();
        clip.scrollToPoint(QPointF(0, 1e6));
        scroll.clampScrollPosition();
        switch (shrink) {
        case Shrink::removed:
            stage.controller->uninstall(&stage.container());
            break;
        case Shrink::contentShrinks:
            stage.header->setHintHeight(40);
            break;
        case Shrink::collapsedJump:
            stage.update(false, 20);
            break;
        }
        nextTurns();
        const md::NativeTextView& text = stage.text();
        // headerHeight is read after the change, when it is 0, 40 or 20, so the expected end is
        // that of the shorter document. The offset must have followed it without a further call to
        // clampScrollPosition here.
        const double end = stage.headerHeight() + std::ceil(text.baseContentHeight + text.activeBottomOverscroll) - 600;
        EXPECT_EQ(clip.bounds().y(), end) << int(shrink);
    }
}
