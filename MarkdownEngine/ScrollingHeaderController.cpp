/*
 * Puts a clipped header view at the top of the editor's container and animates its height. Two
 * constraints take turns on the clip view: one ties its height to the hosted header, the other
 * holds a constant, and that constant is what an animation moves. A change of the clip's frame
 * comes back through a notification to `headerClipFrameDidChange`, and `syncHeaderHeight` then
 * stores the height in the container and restacks it. Animations are numbered, so a completion
 * that arrives late can tell it has been overtaken. `update` works only between `install` and
 * `uninstall`.
 */
#include "MarkdownEngine/ScrollingHeaderController.h"

#include "MarkdownEngine/ClampedScrollView.h"
#include "MarkdownEngine/NativeTextView.h"
#include "MarkdownEngine/NativeTextViewContainer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AnimationContext.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace md {

namespace {

using platform::LayoutAttribute;
using platform::LayoutConstraint;

// The handlers touch views; reached from another thread they stop the program rather than race.
void assertMainThread()
{
    // Without an application object there is no thread to compare with, so the check is skipped.
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        qFatal("%s", "Incorrect actor executor assumption; Expected same executor as ScrollingHeaderController.");
}

} // namespace

// Ends only the observation; the views stay in the container unless `uninstall` has taken them
// out.
ScrollingHeaderController::~ScrollingHeaderController() { clipFrameObserver.reset(); }

double ScrollingHeaderController::currentHeaderHeight() const
{
    // An active constant is right even before a layout pass has given the clip its new frame. When
    // the content drives the height, only the frame knows it.
    if (constantConstraint && constantConstraint->isActive())
        return constantConstraint->constant();
    return clipView ? clipView->frame().height() : 0;
}

void ScrollingHeaderController::syncHeaderHeight(NativeTextViewContainer& container, double height)
{
    const double previous = container.headerHeight;
    // Stored before the early return, so a tiny change is still recorded, and before the calls
    // below, which depend on it. Going from 40 to 40.005 updates the number but moves nothing.
    container.headerHeight = height;
    if (std::abs(height - previous) <= 0.01)
        return;
    if (NativeTextView* text = container.textView.data()) {
        // The overscroll depends on the header (it counts towards the filled viewport), and the
        // text view's minimum height is the viewport below the header.
        if (platform::ScrollView* scroll = container.enclosingScrollView())
            text->updateBottomOverscroll(scroll);
        // The width is the one it already has; the call is made for the height that goes with it.
        text->applyManagedFrameSize(text->frame().width());
    }
    container.restack(false);
    // A shorter header shortens the document; at its end, the position would otherwise stay past
    // the new end (the clip view does not follow a document that shrinks).
    if (auto* clamped = dynamic_cast<ClampedScrollView*>(container.enclosingScrollView()))
        clamped->clampScrollPosition();
}

// Expects no header to be installed, since the view pointers and constraints are simply
// overwritten. The controller must be owned by a `shared_ptr`; otherwise `weak_from_this` is empty
// and the callbacks do nothing.
void ScrollingHeaderController::install(const platform::AnyView& header, bool expanded,
                                        NativeTextViewContainer& container, double collapsedHeight)
{
    collapsedHeight = std::max(collapsedHeight, 0.0);
    if (NativeTextView* text = container.textView.data())
        text->setClipsToBounds(true);

    auto* hosting = new platform::HostingView(header);
    hosting->setSizingOptions(platform::HostingSizingOptions::intrinsicContentSize);
    auto* clip = new platform::View(QRectF());
    clip->setClipsToBounds(true);
    // The observer registered below depends on this; without it the container would not hear of
    // height changes during an animation.
    clip->setPostsFrameChangedNotifications(true);
    container.addSubview(clip);
    clip->addSubview(hosting);

    // At most one of these two may be active: together they would conflict whenever the header's
    // height differs from the constant.
    equalityConstraint = LayoutConstraint::equal(clip, LayoutAttribute::height, hosting, LayoutAttribute::height);
    constantConstraint = LayoutConstraint::equalToConstant(clip, LayoutAttribute::height, collapsedHeight);
    // The hosting view gets no bottom constraint, so a shorter clip cuts it off instead of
    // squeezing it: a header 120 high in a clip of 40 shows its top 40.
    LayoutConstraint::activate({
        LayoutConstraint::equal(clip, LayoutAttribute::top, &container, LayoutAttribute::top),
        LayoutConstraint::equal(clip, LayoutAttribute::leading, &container, LayoutAttribute::leading),
        LayoutConstraint::equal(clip, LayoutAttribute::trailing, &container, LayoutAttribute::trailing),
        LayoutConstraint::equal(hosting, LayoutAttribute::top, clip, LayoutAttribute::top),
        LayoutConstraint::equal(hosting, LayoutAttribute::leading, clip, LayoutAttribute::leading),
        LayoutConstraint::equal(hosting, LayoutAttribute::trailing, clip, LayoutAttribute::trailing),
    });
    (expanded ? equalityConstraint : constantConstraint)->setActive(true);

    clipView = clip;
    hostingView = hosting;
    lastExpanded = expanded;

    // A strong pointer here would keep the controller alive through the observer it holds itself.
    std::weak_ptr<ScrollingHeaderController> weakSelf = weak_from_this();
    QPointer<NativeTextViewContainer> weakContainer(&container);
    clipFrameObserver = platform::NotificationCenter::defaultCenter().addObserver(
        platform::View::frameDidChangeNotification, clip, [weakSelf, weakContainer](const platform::Notification&) {
            if (const auto self = weakSelf.lock())
                self->headerClipFrameDidChange(weakContainer);
        });

    // An expanded header's height is read from the clip's frame, which is empty until this layout
    // has run. If the observer has already passed the height on, the sync finds no difference and
    // stops early.
    platform::layoutSubtreeIfNeeded(container);
    syncHeaderHeight(container, currentHeaderHeight());
}

void ScrollingHeaderController::update(bool expanded, NativeTextViewContainer& container, double collapsedHeight)
{
    if (!equalityConstraint || !constantConstraint || !clipView || !hostingView)
        return;
    collapsedHeight = std::max(collapsedHeight, 0.0);

    if (!lastExpanded || *lastExpanded != expanded) {
        lastExpanded = expanded;
        // Start from what shows now, also in the middle of another animation.
        equalityConstraint->setActive(false);
        // Set before activation, so the switch between constraints causes no jump: a header caught
        // at 95 on its way down starts again from 95.
        constantConstraint->setConstant(clipView->frame().height());
        constantConstraint->setActive(true);
        double target = collapsedHeight;
        if (expanded) {
            // The target must be the natural height of the present content, so the old measurement
            // is dropped and the view laid out before it is measured.
            hostingView->invalidateIntrinsicContentSize();
            platform::layoutSubtreeIfNeeded(*hostingView);
            target = std::max(collapsedHeight, hostingView->fittingSize().height());
        }
        animate(expanded, container, target);
        return;
    }
    // While expanded, or still expanding, a new collapsed height has no effect; the next collapse
    // brings its own.
    if (expanded || !constantConstraint->isActive())
        return;
    if (!isAnimating()) {
        if (std::abs(constantConstraint->constant() - collapsedHeight) > 0.5) {
            // The layout that follows changes the clip's frame, and the observer carries the new
            // height to the container.
            constantConstraint->setConstant(collapsedHeight);
            platform::layoutSubtreeIfNeeded(container);
        }
    } else if (animationTargetHeight && std::abs(*animationTargetHeight - collapsedHeight) > 0.5) {
        // Only a collapse can be running here. With 40 as its target, a new height of 60 starts
        // another animation, whose newer token makes the first completion void.
        animate(false, container, collapsedHeight);
    }
}

void ScrollingHeaderController::animate(bool expanding, NativeTextViewContainer& container, double targetHeight)
{
    if (!constantConstraint)
        return;
    // From here `isAnimating` is true until `finishAnimation` settles this same number.
    const int token = ++animationToken;
    animationTargetHeight = targetHeight;
    // Even an instant change runs through the animation group, with duration 0, because its
    // completion settles the token and, when expanding, switches the constraints.
    const bool instant = std::abs(constantConstraint->constant() - targetHeight) <= 0.5;

    const std::shared_ptr<LayoutConstraint> constraint = constantConstraint;
    const double duration = instant ? 0 : animationDuration;
    std::weak_ptr<ScrollingHeaderController> weakSelf = weak_from_this();
    QPointer<NativeTextViewContainer> weakContainer(&container);
    // The first lambda captures by reference and so must run before this call returns; the
    // completion may run much later and holds only copies and weak pointers.
    platform::AnimationContext::runAnimationGroup(
        [&](platform::AnimationContext& context) {
            context.duration = duration;
            context.timingFunction = platform::TimingFunction::easeInEaseOut;
            constraint->animator().setConstant(targetHeight);
        },
        [weakSelf, token, expanding, weakContainer] {
            if (const auto self = weakSelf.lock())
                self->finishAnimation(token, expanding, weakContainer);
        });
    if (instant)
        platform::layoutSubtreeIfNeeded(container);
}

void ScrollingHeaderController::finishAnimation(int token, bool expanding,
                                                const QPointer<NativeTextViewContainer>& container)
{
    assertMainThread();
    // If animation 2 starts while 1 runs, the completion of 1 stops here and leaves the target and
    // constraints to 2.
    if (!container || animationToken != token)
        return;
    settledToken = token;
    animationTargetHeight.reset();
    if (expanding && constantConstraint && equalityConstraint) {
        // From now on the header follows its content's height again.
        constantConstraint->setActive(false);
        equalityConstraint->setActive(true);
        if (clipView && clipView->superview())
            platform::layoutSubtreeIfNeeded(*clipView->superview());
    }
    // Needed here too, since a height change of 0.1 or less brings no sync and therefore no
    // clamping.
    if (auto* clamped = dynamic_cast<ClampedScrollView*>(container->enclosingScrollView()))
        clamped->clampScrollPosition();
}

void ScrollingHeaderController::headerClipFrameDidChange(const QPointer<NativeTextViewContainer>& container)
{
    assertMainThread();
    if (!container)
        return;
    const double height = currentHeaderHeight();
    if (std::abs(container->headerHeight - height) > 0.1)
        syncHeaderHeight(*container, height);
}

void ScrollingHeaderController::uninstall(NativeTextViewContainer* container)
{
    // A running animation's completion finds a newer token and changes nothing.
    settledToken = ++animationToken;
    animationTargetHeight.reset();
    // Dropped before the views are taken apart, so their removal cannot call back into a
    // half-cleared controller.
    clipFrameObserver.reset();
    if (constantConstraint)
        platform::AnimationContext::stopAnimating(constantConstraint);
    if (platform::View* clip = clipView.data()) {
        // Its constraints go with it, as they would with a view taken out of the tree.
        platform::LayoutConstraint::removeConstraints(*clip);
        clip->removeFromSuperview();
    }
    // With these empty, `update` returns at once and `currentHeaderHeight` falls to 0.
    clipView.clear();
    hostingView.clear();
    equalityConstraint.reset();
    constantConstraint.reset();
    lastExpanded.reset();
    // Comes last, when the clip is already out of the container, so the restacking places the text
    // without a header.
    if (container)
        syncHeaderHeight(*container, 0);
}

} // namespace md
