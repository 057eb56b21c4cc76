// Frame-solved layout constraints and the hosting view they size.
#include "support/SizedWidget.h"
#include "support/SteppedAnimationClock.h"

#include "platform/foundation/MainQueue.h"
#include "platform/ui/AnimationContext.h"
#include "platform/ui/HostingView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

using namespace platform;
using testsupport::SteppedAnimationClock;

namespace {

// Several turns by default, so that work queued during one turn gets to run in the next before a
// test checks frames.
void nextTurns(int turns = 3)
{
    for (int i = 0; i < turns; ++i) {
        QApplication::processEvents();
        MainQueue::runPending();
    }
}

// A shown window holding a 300 x 400 view.
struct Stage {
    Window window{QRectF(30, 30, 300, 400), WindowStyle::titled};
    // Handed to the window's content view in the constructor and not deleted by this struct.
    View* root = new View(QRectF(0, 0, 300, 400));
    Stage()
    {
        window.contentView()->addSubview(root);
        window.orderFront();
        // Lets the events of showing the window pass here, so they do not mix with the turns a
        // test runs itself.
        nextTurns();
    }
};

// Ties three edges and leaves the height open. A caller has to activate the result and get a
// height from elsewhere: a constant, another view, or the content of a hosting view.
std::vector<std::shared_ptr<LayoutConstraint>> pinTopAndSides(View* item, View* to)
{
    return {LayoutConstraint::equal(item, LayoutAttribute::top, to, LayoutAttribute::top),
            LayoutConstraint::equal(item, LayoutAttribute::leading, to, LayoutAttribute::leading),
            LayoutConstraint::equal(item, LayoutAttribute::trailing, to, LayoutAttribute::trailing)};
}

} // namespace

TEST(LayoutConstraint, edgesAndHeightsSolveOnFramesAndFollowTheSuperview)
{
    Stage stage;
    // The starting frame satisfies none of the constraints, so a frame that was never solved
    // cannot pass for a solved one.
    auto* band = new View(QRectF(5, 5, 10, 10));
    auto* sibling = new View(QRectF(0, 0, 10, 10));
    stage.root->addSubview(band);
    stage.root->addSubview(sibling);
    LayoutConstraint::activate(pinTopAndSides(band, stage.root));
    auto height = LayoutConstraint::equalToConstant(band, LayoutAttribute::height, 40);
    height->setActive(true);
    // A sibling below the band, inset by 8 on both sides and as tall as the band.
    LayoutConstraint::activate({
        LayoutConstraint::equal(sibling, LayoutAttribute::top, band, LayoutAttribute::height, 2),
        LayoutConstraint::equal(sibling, LayoutAttribute::leading, stage.root, LayoutAttribute::leading, 8),
        LayoutConstraint::equal(sibling, LayoutAttribute::trailing, stage.root, LayoutAttribute::trailing, -8),
        LayoutConstraint::equal(sibling, LayoutAttribute::height, band, LayoutAttribute::height),
    });
    // Solves now, without waiting for a turn. The sibling's top is tied to the band's height, 40 +
    // 2 = 42, which lies below the band only because the band starts at 0. Its width is 300 - 8 -
    // 8 = 284.
    layoutSubtreeIfNeeded(*stage.root);
    EXPECT_EQ(band->frame(), QRectF(0, 0, 300, 40));
    EXPECT_EQ(sibling->frame(), QRectF(8, 42, 284, 40));

    // A change of the constant waits for the layout pass of a later turn.
    height->setConstant(55);
    EXPECT_EQ(band->frame().height(), 40);
    nextTurns();
    EXPECT_EQ(band->frame(), QRectF(0, 0, 300, 55));
    // One constant moves two values of the sibling: the top becomes 55 + 2 = 57 and the height 55.
    EXPECT_EQ(sibling->frame(), QRectF(8, 57, 284, 55));

    // The superview's width reaches the band through the observed frame.
    stage.root->setFrameSize(QSizeF(260, 400));
    nextTurns();
    EXPECT_EQ(band->frame().width(), 260);
    // The insets hold at the new width: 260 - 8 - 8 = 244.
    EXPECT_EQ(sibling->frame().width(), 244);

    // Inactive, it holds nothing: the frame stays as it is.
    height->setActive(false);
    height->setConstant(10);
    nextTurns();
    EXPECT_EQ(band->frame().height(), 55);
    LayoutConstraint::removeConstraints(*band);
}

TEST(LayoutConstraint, aViewTakesItsHeightFromAHostedSubview)
{
    Stage stage;
    auto* clip = new View(QRectF());
    auto* hosting = new HostingView(AnyView([] { return new testsupport::SizedWidget(120); }));
    // Without this option the hosting view offers no size of its own, and the heights below would
    // have nothing to start from.
    hosting->setSizingOptions(HostingSizingOptions::intrinsicContentSize);
    stage.root->addSubview(clip);
    clip->addSubview(hosting);
    LayoutConstraint::activate(pinTopAndSides(clip, stage.root));
    LayoutConstraint::activate(pinTopAndSides(hosting, clip));
    // Heights go outwards, from the widget's 120 to the hosting view and then the clip. Widths go
    // inwards, from the root's 300 through the clip to the hosting view.
    auto equal = LayoutConstraint::equal(clip, LayoutAttribute::height, hosting, LayoutAttribute::height);
    equal->setActive(true);
    layoutSubtreeIfNeeded(*stage.root);
    EXPECT_EQ(hosting->frame(), QRectF(0, 0, 300, 120));
    EXPECT_EQ(clip->frame(), QRectF(0, 0, 300, 120));
    EXPECT_EQ(hosting->rootWidget()->geometry(), QRect(0, 0, 300, 120)) << "the widget fills the hosting view";

    // The content asks for more room: the hosting view and the clip grow on a later turn.
    static_cast<testsupport::SizedWidget*>(hosting->rootWidget())->setHintHeight(170);
    nextTurns();
    EXPECT_EQ(hosting->frame().height(), 170);
    EXPECT_EQ(clip->frame().height(), 170);

    // A hidden widget tells nobody; showing it again brings the new size in.
    stage.root->setHidden(true);
    static_cast<testsupport::SizedWidget*>(hosting->rootWidget())->setHintHeight(90);
    nextTurns();
    // The 90 was set while hidden, so the height must now drop from 170 without another change of
    // the hint.
    stage.root->setHidden(false);
    nextTurns();
    EXPECT_EQ(clip->frame().height(), 90);
    LayoutConstraint::removeConstraints(*clip);
}

TEST(LayoutConstraint, anAnimatedConstantLaysOutEveryFrame)
{
    SteppedAnimationClock clock;
    Stage stage;
    auto* band = new View(QRectF());
    stage.root->addSubview(band);
    LayoutConstraint::activate(pinTopAndSides(band, stage.root));
    auto height = LayoutConstraint::equalToConstant(band, LayoutAttribute::height, 20);
    height->setActive(true);
    layoutSubtreeIfNeeded(*stage.root);

    int completions = 0;
    AnimationContext::runAnimationGroup(
        [&](AnimationContext& context) {
            context.duration = 1;
            context.timingFunction = TimingFunction::linear;
            // Runs from the present constant, 20, to 120. Linear frames at 0.25 and 0.5 therefore
            // give 20 + 100 * 0.25 = 45 and 20 + 100 * 0.5 = 70.
            height->animator().setConstant(120);
        },
        [&] { ++completions; });
    EXPECT_EQ(band->frame().height(), 20);
    // No turn is run between the frame and the checks: an animated constant lays out within the
    // frame, while a plain setConstant waits for a later turn.
    clock.frameAt(0.25);
    EXPECT_EQ(height->constant(), 45);
    EXPECT_EQ(band->frame().height(), 45) << "laid out in the same frame";
    clock.frameAt(0.5);
    EXPECT_EQ(band->frame().height(), 70);

    // Set directly, the constant wins over the animation, which ends there.
    height->setConstant(90);
    // The animation would have written 95 here, so a constant of 90 shows that it has stopped.
    clock.frameAt(0.75);
    EXPECT_EQ(height->constant(), 90);
    nextTurns();
    // Ending early still completes the group, and only once.
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(band->frame().height(), 90);
    LayoutConstraint::removeConstraints(*band);
}

TEST(LayoutConstraint, constraintsOfViewsThatAreGoneNeverApply)
{
    Stage stage;
    // A QPointer, because the view is deleted in the middle of the test and the pointer then turns
    // null.
    QPointer<View> band = new View(QRectF());
    stage.root->addSubview(band);
    auto top = LayoutConstraint::equal(band, LayoutAttribute::top, stage.root, LayoutAttribute::top, 10);
    auto height = LayoutConstraint::equalToConstant(band, LayoutAttribute::height, 30);
    LayoutConstraint::activate({top, height});
    // Deleted with both constraints active and nobody telling them, as happens when a view goes
    // away by itself.
    delete band.data();
    EXPECT_FALSE(top->viewsExist());
    // The new size gives the layout pass a reason to solve the top constraint, whose other view,
    // the root, still exists.
    stage.root->setFrameSize(QSizeF(200, 200));
    nextTurns();
    layoutSubtreeIfNeeded(*stage.root);
    EXPECT_FALSE(top->isActive()) << "dropped by the layout pass";
    // This constraint names only the band, the other one also the living root. One missing view is
    // enough to drop either.
    EXPECT_FALSE(height->isActive());

    top->setActive(true);
    EXPECT_FALSE(top->isActive()) << "a constraint without its views cannot be activated";
    // Nothing is compared after this: the point is that a changed constant on a dropped constraint
    // passes through the turns without touching the deleted view.
    height->setConstant(50);
    nextTurns();
}

TEST(HostingView, fitsItsContentAndKeepsTheSameRootView)
{
    Stage stage;
    // Counts how often the closure builds a widget, which tells a kept widget from a rebuilt one.
    int made = 0;
    // Kept in a variable because the same AnyView is handed over again below, and that sameness is
    // what preserves the widget.
    const AnyView wrapped([&made] {
        ++made;
        auto* label = new QLabel(QStringLiteral("A header whose words wrap onto more lines as the view narrows"));
        label->setWordWrap(true);
        return label;
    });
    auto* hosting = new HostingView(wrapped);
    stage.root->addSubview(hosting);
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(hosting->intrinsicContentSize()) << "no size given without the option";
    hosting->setSizingOptions(HostingSizingOptions::intrinsicContentSize);
    ASSERT_TRUE(hosting->intrinsicContentSize());

    // Only the width matters to the fitting size. The height of 10 is too small for the text on
    // purpose and must not limit the result.
    hosting->setFrame(QRectF(0, 0, 400, 10));
    const double wide = hosting->fittingSize().height();
    hosting->setFrame(QRectF(0, 0, 90, 10));
    const double narrow = hosting->fittingSize().height();
    EXPECT_GT(wide, 0);
    EXPECT_GT(narrow, wide) << "a narrower view wraps the text onto more lines";
    // The intrinsic size follows the present width of 90, not the 400 used before.
    EXPECT_EQ(hosting->intrinsicContentSize()->height(), narrow);

    // Turns null when the widget is deleted, which the check after the turns relies on.
    const QPointer<QWidget> first = hosting->rootWidget();
    hosting->setRootView(wrapped);
    EXPECT_EQ(made, 1) << "the same view keeps its widget";
    EXPECT_EQ(hosting->rootWidget(), first.data());

    hosting->setRootView(AnyView([] { return new testsupport::SizedWidget(64); }));
    EXPECT_NE(hosting->rootWidget(), first.data());
    EXPECT_EQ(hosting->fittingHeight(90), 64);
    nextTurns();
    EXPECT_TRUE(first.isNull()) << "the replaced widget is deleted on a later turn";

    // A closure may return no widget. The hosting view then has a null root and a fitting size of
    // zero.
    hosting->setRootView(AnyView([]() -> QWidget* { return nullptr; }));
    EXPECT_EQ(hosting->rootWidget(), nullptr);
    EXPECT_EQ(hosting->fittingSize(), QSizeF(0, 0));
}
