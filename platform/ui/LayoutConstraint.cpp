/*
 * Keeps one process-wide list of active constraints and turns it into view frames. Activating,
 * deactivating or changing the constant of an active constraint ends in setNeedsLayout, which
 * queues a single main-queue turn; that turn drops dead constraints, climbs from each item to its
 * root view and runs layoutSubtree there. layoutSubtree solves on a Plan, a scratch map of frames,
 * so half-solved values never reach the views. Animated constants bypass the queue and lay out on
 * each step. The list and the queued flag carry no lock, hence the main-thread rule.
 */
#include "platform/ui/LayoutConstraint.h"

#include "platform/foundation/MainQueue.h"
#include "platform/ui/AnimationContext.h"
#include "platform/ui/HostingView.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace platform {

namespace {

// The layout system's hold on the active constraints, in order of activation.
std::vector<std::shared_ptr<LayoutConstraint>>& activeConstraints()
{
    static std::vector<std::shared_ptr<LayoutConstraint>> constraints;
    return constraints;
}

// True from a layout request until its main-queue turn starts; further requests in between do
// nothing.
bool layoutQueued = false;

// Drops the constraints whose views are gone; they can never apply again.
void pruneGone()
{
    // Collected first and deactivated afterwards, because setActive(false) erases from the very
    // list being walked. Each removal also requests a layout.
    auto& active = activeConstraints();
    std::vector<std::shared_ptr<LayoutConstraint>> gone;
    for (const auto& c : active) {
        if (!c->viewsExist())
            gone.push_back(c);
    }
    for (const auto& c : gone)
        c->setActive(false);
}

// Number of superviews above the view, 0 for a root. It orders the views for the two sweeps of a
// layout pass.
int depth(const View* view)
{
    int d = 0;
    for (const View* v = view->superview(); v; v = v->superview())
        ++d;
    return d;
}

// QRectF's right edge is left plus width, with no off-by-one as in QRect: left 20 and width 160
// give a trailing of 180.
double edge(const QRectF& rect, LayoutAttribute attribute)
{
    switch (attribute) {
    case LayoutAttribute::top:
        return rect.top();
    case LayoutAttribute::leading:
        return rect.left();
    case LayoutAttribute::trailing:
        return rect.right();
    case LayoutAttribute::height:
        return rect.height();
    }
    return 0;
}

// The frames a layout pass works out before it applies any of them.
class Plan {
public:
    // Starts from the view's current frame on first use, so whatever no constraint sets keeps its
    // present value. The returned reference survives later insertions, since unordered_map never
    // moves its elements.
    QRectF& frame(View* view)
    {
        const auto found = frames.find(view);
        if (found != frames.end())
            return found->second;
        return frames.emplace(view, view->frame()).first->second;
    }

    // `other`'s rectangle in the coordinates of `item`'s superview, with its planned size.
    QRectF rectFor(View* item, View* other)
    {
        View* superview = item->superview();
        // A superview's children are placed in its bounds, so the bounds origin counts here and
        // not the superview's own frame origin. The size is the planned one, which may not be
        // applied yet.
        if (other == superview)
            return QRectF(superview->bounds().topLeft(), frame(superview).size());
        if (other->superview() == superview)
            return frame(other);
        // For a view elsewhere in the tree the position is converted from the live geometry; only
        // the size comes from the plan.
        QRectF converted = superview->convertRectFromView(other->bounds(), other);
        converted.setSize(frame(other).size());
        return converted;
    }

    bool operator==(const Plan& other) const { return frames == other.frames; }

private:
    std::unordered_map<View*, QRectF> frames;
};

// Bounds the work when constraints depend on each other in a circle and would never settle.
constexpr int maxPasses = 4;

} // namespace

// hasSecondItem_ records that a second item was given. toItem_ becomes null when that view dies,
// and without the flag such a constraint would look like one with a plain constant.
LayoutConstraint::LayoutConstraint(View* item, LayoutAttribute attribute, View* toItem, LayoutAttribute toAttribute,
                                   double constant)
    : item_(item), toItem_(toItem), hasSecondItem_(toItem != nullptr), attribute_(attribute), toAttribute_(toAttribute),
      constant_(constant)
{
}

std::shared_ptr<LayoutConstraint> LayoutConstraint::equal(View* item, LayoutAttribute attribute, View* toItem,
                                                          LayoutAttribute toAttribute, double constant)
{
    return std::make_shared<LayoutConstraint>(item, attribute, toItem, toAttribute, constant);
}

std::shared_ptr<LayoutConstraint> LayoutConstraint::equalToConstant(View* item, LayoutAttribute attribute, double constant)
{
    return std::make_shared<LayoutConstraint>(item, attribute, nullptr, attribute, constant);
}

void LayoutConstraint::setConstant(double constant)
{
    // Comes before the equality test: an animation passing through the requested value must still
    // be stopped, or it would carry on to its old target.
    AnimationContext::stopAnimating(weak_from_this());
    if (constant == constant_)
        return;
    constant_ = constant;
    if (active_)
        setNeedsLayout();
}

// Does not go through setConstant, which would stop the animation that is calling it. The layout
// covers the superview's subtree, so siblings tied to the item move in the same step.
void LayoutConstraint::applyAnimatedConstant(double constant)
{
    constant_ = constant;
    if (!active_)
        return;
    if (View* item = item_.data(); item && item->superview())
        layoutSubtree(*item->superview());
}

void LayoutConstraint::Animator::setConstant(double constant)
{
    const AnimationContext* group = AnimationContext::current();
    if (!group || group->duration <= 0 || !AnimationContext::animationsEnabled()) {
        constraint_->setConstant(constant);
        return;
    }
    // The animation holds the constraint weakly, so a released constraint is not kept alive by it.
    // It starts from the present constant, which may itself be a value reached midway through an
    // earlier animation.
    std::weak_ptr<LayoutConstraint> weak = constraint_;
    AnimationContext::animateValue(weak, constraint_->constant_, constant, [weak](double value) {
        if (const auto alive = weak.lock())
            alive->applyAnimatedConstant(value);
    });
}

void LayoutConstraint::setActive(bool active)
{
    if (active == active_)
        return;
    auto& registry = activeConstraints();
    if (active) {
        // A constraint that has lost a view stays inactive, and no layout is requested.
        if (!viewsExist())
            return;
        active_ = true;
        // Appended at the end, so reactivating a constraint gives it precedence over those already
        // active on the same attribute.
        registry.push_back(shared_from_this());
        // The item follows its second item: a move or resize of that one asks for a layout.
        if (View* toItem = toItem_.data())
            toItemFrameObservation_ = toItem->observeFrame([] { setNeedsLayout(); });
    } else {
        active_ = false;
        toItemFrameObservation_.reset();
        // Kept alive until the erase is done: the registry may hold the last reference.
        const std::shared_ptr<LayoutConstraint> self = shared_from_this();
        std::erase(registry, self);
    }
    setNeedsLayout();
}

void LayoutConstraint::activate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints)
{
    for (const auto& c : constraints)
        c->setActive(true);
}

void LayoutConstraint::deactivate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints)
{
    for (const auto& c : constraints)
        c->setActive(false);
}

void LayoutConstraint::removeConstraints(View& view)
{
    // Gathered before deactivating, which changes the list being read. A constraint counts when
    // either end is inside the subtree, so outside views tied to it are released too.
    std::vector<std::shared_ptr<LayoutConstraint>> involved;
    for (const auto& c : activeConstraints()) {
        const View* item = c->firstItem();
        const View* toItem = c->secondItem();
        if ((item && item->isDescendantOf(&view)) || (toItem && toItem->isDescendantOf(&view)))
            involved.push_back(c);
    }
    deactivate(involved);
}

void LayoutConstraint::layoutSubtree(View& root)
{
    pruneGone();
    std::vector<std::shared_ptr<LayoutConstraint>> relevant;
    std::vector<View*> views;
    for (const auto& c : activeConstraints()) {
        // Not null, because pruneGone has just dropped the constraints without an item. An item
        // with no superview is skipped, as its frame has no parent coordinates to be solved in.
        View* item = c->firstItem();
        if (!item->superview() || !item->isDescendantOf(&root))
            continue;
        relevant.push_back(c);
        if (std::find(views.begin(), views.end(), item) == views.end())
            views.push_back(item);
    }
    if (views.empty())
        return;
    // Sorted by depth so the forward sweep meets superviews before their subviews, and the reverse
    // sweep the opposite.
    std::stable_sort(views.begin(), views.end(), [](const View* a, const View* b) { return depth(a) < depth(b); });

    Plan plan;
    auto valueOf = [&](const LayoutConstraint& c) {
        View* toItem = c.secondItem();
        if (!toItem)
            return c.constant();
        return edge(plan.rectFor(c.firstItem(), toItem), c.secondAttribute()) + c.constant();
    };

    // One pass settles views that depend on their superviews and subviews; a view that depends
    // on a sibling's height may need another. Passes repeat until the plan holds still.
    for (int pass = 0; pass < maxPasses; ++pass) {
        const Plan before = plan;
        // Tops and horizontal edges, outer views first: they come from the superview or siblings.
        for (View* view : views) {
            // The list is in activation order and each match overwrites the value, so the latest
            // activated constraint wins.
            std::optional<double> top, leading, trailing;
            for (const auto& c : relevant) {
                if (c->firstItem() != view)
                    continue;
                switch (c->firstAttribute()) {
                case LayoutAttribute::top:
                    top = valueOf(*c);
                    break;
                case LayoutAttribute::leading:
                    leading = valueOf(*c);
                    break;
                case LayoutAttribute::trailing:
                    trailing = valueOf(*c);
                    break;
                case LayoutAttribute::height:
                    break;
                }
            }
            QRectF& frame = plan.frame(view);
            if (top)
                frame.moveTop(*top);
            if (leading)
                frame.moveLeft(*leading);
            // With a leading edge, trailing sets the width: leading 20 and trailing 180 give 160,
            // and crossed edges give 0. Without one, the width is kept and the view shifts:
            // trailing 180 and width 50 put the left edge at 130.
            if (trailing) {
                if (leading)
                    frame.setWidth(std::max(*trailing - frame.left(), 0.0));
                else
                    frame.moveLeft(*trailing - frame.width());
            }
        }

        // Heights, inner views first: a view may take its height from a subview's.
        for (auto it = views.rbegin(); it != views.rend(); ++it) {
            View* view = *it;
            std::optional<double> height;
            for (const auto& c : relevant) {
                if (c->firstItem() == view && c->firstAttribute() == LayoutAttribute::height)
                    height = valueOf(*c);
            }
            QRectF& frame = plan.frame(view);
            if (!height) {
                // Measured at the width planned just above, which is why the horizontal edges are
                // settled before the heights. An explicit height constraint takes precedence.
                if (auto* hosting = dynamic_cast<HostingView*>(view);
                    hosting && hosting->sizingOptions() == HostingSizingOptions::intrinsicContentSize)
                    height = hosting->fittingHeight(frame.width());
            }
            if (height)
                frame.setHeight(std::max(*height, 0.0));
        }
        // The first pass starts from an empty plan and so always differs; at least two passes run,
        // the last one confirming that nothing moved.
        if (plan == before)
            break;
    }

    // Applied outer views first; a frame handler may remove views, so each is held weakly.
    std::vector<std::pair<QPointer<View>, QRectF>> changes;
    for (View* view : views) {
        const QRectF planned = plan.frame(view);
        // Only constrained items are written, and only when they differ. Skipping equal frames
        // avoids needless frame changes, which could request yet another layout.
        if (planned != view->frame())
            changes.emplace_back(view, planned);
    }
    for (const auto& [view, frame] : changes) {
        if (view)
            view->setFrame(frame);
    }
}

void layoutSubtreeIfNeeded(View& view) { LayoutConstraint::layoutSubtree(view); }

void setNeedsLayout()
{
    if (layoutQueued)
        return;
    layoutQueued = true;
    MainQueue::async([] {
        // Cleared before any work, so that requests made during this layout, by pruning or by
        // observed frames, queue a new turn and are not lost.
        layoutQueued = false;
        pruneGone();
        // Held weakly, since laying out one root may run handlers that delete another.
        std::vector<QPointer<View>> roots;
        for (const auto& c : activeConstraints()) {
            View* root = c->firstItem();
            while (root->superview())
                root = root->superview();
            if (std::find(roots.begin(), roots.end(), root) == roots.end())
                roots.emplace_back(root);
        }
        for (const QPointer<View>& root : roots) {
            if (root)
                LayoutConstraint::layoutSubtree(*root);
        }
    });
}

} // namespace platform
