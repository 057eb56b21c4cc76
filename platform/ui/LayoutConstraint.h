#pragma once

// Layout constraints solved on frames: the few equations the editor's header needs (edges to
// edges, a height to a height or to a constant), not a general constraint solver.

#include "platform/ui/View.h"

#include <QPointer>

#include <memory>
#include <vector>

namespace platform {

enum class LayoutAttribute { top, leading, trailing, height };

/// One equation `item.attribute = toItem.toAttribute + constant`, or `item.attribute = constant`
/// without a second item. An active constraint is kept by the layout system until it is
/// deactivated or one of its views is gone, and takes effect when its item's subtree is laid
/// out: at once through `layoutSubtreeIfNeeded`, or on a later main-queue turn after a change
/// (of the constant, of the active state, or of the second item's frame).
///
/// The solving works on frames: tops and horizontal edges from the outer views inward, then
/// heights from the inner views outward (so that a view may take its height from a subview),
/// repeated a few times at most until nothing moves; nothing is applied before that.
/// A `HostingView` item without a height constraint takes its intrinsic height. Of two
/// constraints on one attribute, the one activated later wins. Main thread only.
class LayoutConstraint : public std::enable_shared_from_this<LayoutConstraint> {
public:
    static std::shared_ptr<LayoutConstraint> equal(View* item, LayoutAttribute attribute, View* toItem,
                                                   LayoutAttribute toAttribute, double constant = 0);
    static std::shared_ptr<LayoutConstraint> equalToConstant(View* item, LayoutAttribute attribute, double constant);

    View* firstItem() const { return item_.data(); }
    View* secondItem() const { return toItem_.data(); }
    LayoutAttribute firstAttribute() const { return attribute_; }
    LayoutAttribute secondAttribute() const { return toAttribute_; }
    /// Whether the views it relates still exist (a constraint without them never applies).
    bool viewsExist() const { return item_ && (!hasSecondItem_ || toItem_); }

    /// During an animation of the constant, its value at the current frame.
    double constant() const { return constant_; }
    /// Sets the constant at once (ending an animation of it) and asks for a layout.
    void setConstant(double constant);

    bool isActive() const { return active_; }
    void setActive(bool active);
    static void activate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
    static void deactivate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);

    /// Changes made through the animator move with the current animation group (at once
    /// outside one); each frame lays out the item's superview's subtree.
    class Animator {
    public:
        explicit Animator(std::shared_ptr<LayoutConstraint> constraint) : constraint_(std::move(constraint)) {}
        void setConstant(double constant);

    private:
        std::shared_ptr<LayoutConstraint> constraint_;
    };
    Animator animator() { return Animator(shared_from_this()); }

    /// Deactivates every active constraint that involves a view of `view`'s subtree (`view`
    /// included), as when that subtree leaves the view tree.
    static void removeConstraints(View& view);

    /// Solves every active constraint whose item lies in `root`'s subtree (`root` included)
    /// and applies the frames that changed.
    static void layoutSubtree(View& root);

    LayoutConstraint(View* item, LayoutAttribute attribute, View* toItem, LayoutAttribute toAttribute, double constant);

private:
    void applyAnimatedConstant(double constant);

    QPointer<View> item_;
    QPointer<View> toItem_;
    bool hasSecondItem_ = false;
    LayoutAttribute attribute_;
    LayoutAttribute toAttribute_;
    double constant_ = 0;
    bool active_ = false;
    ObservationToken toItemFrameObservation_;
};

/// Lays out `view`'s subtree now: solves the active constraints of the views in it.
void layoutSubtreeIfNeeded(View& view);

/// Asks for one layout of every active constraint on a later main-queue turn (several requests
/// before it runs give one layout).
void setNeedsLayout();

} // namespace platform
