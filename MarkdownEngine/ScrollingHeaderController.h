#pragma once

#include "platform/foundation/ObserverList.h"
#include "platform/ui/HostingView.h"
#include "platform/ui/LayoutConstraint.h"

#include <QPointer>

#include <memory>
#include <optional>

namespace md {

class NativeTextViewContainer;

/// Keeps a host's header above the text inside the editor's scrolling container, so that it
/// scrolls away with the text, and animates its height between the header's full height
/// (expanded) and a host-given collapsed height (of which only the header's top shows). The
/// container's `headerHeight` always follows the header's current height, which moves the text
/// view below it. Owned by the coordinator while the host gives a header; main thread only.
class ScrollingHeaderController : public std::enable_shared_from_this<ScrollingHeaderController> {
public:
    ScrollingHeaderController() = default;
    /// Ends the clip view's frame observation.
    ~ScrollingHeaderController();
    ScrollingHeaderController(const ScrollingHeaderController&) = delete;
    ScrollingHeaderController& operator=(const ScrollingHeaderController&) = delete;

    /// The header's clipping view, a subview of the container.
    QPointer<platform::View> clipView;
    /// Hosts the header inside `clipView`, always at the header's natural height.
    QPointer<platform::HostingView> hostingView;
    /// `clipView`'s height equals `hostingView`'s (active while expanded and settled).
    std::shared_ptr<platform::LayoutConstraint> equalityConstraint;
    /// `clipView`'s height equals a constant (active while collapsed or animating).
    std::shared_ptr<platform::LayoutConstraint> constantConstraint;
    /// Observation of `clipView`'s frame.
    platform::ObserverToken clipFrameObserver;
    /// The expanded state last applied.
    std::optional<bool> lastExpanded;
    /// Number of the latest animation started (uninstall raises it too).
    int animationToken = 0;
    /// Length of a height animation, in seconds.
    double animationDuration = 0.32;
    /// Number of the latest animation that finished (or of the uninstall).
    int settledToken = 0;
    /// Target height of the running animation; present only while one runs.
    std::optional<double> animationTargetHeight;

    /// Builds the header's views and constraints in `container` above the text view and sets
    /// the container's header height. A negative collapsed height counts as 0.
    void install(const platform::AnyView& header, bool expanded, NativeTextViewContainer& container,
                 double collapsedHeight);
    /// Applies a change of the expanded state (animated) or of the collapsed height (at once
    /// when settled, re-targeted while collapsing). Does nothing when not installed.
    void update(bool expanded, NativeTextViewContainer& container, double collapsedHeight);
    /// Removes the views and constraints, cancels the effect of a running animation and, with a
    /// container, sets its header height back to 0.
    void uninstall(NativeTextViewContainer* container);

    /// The constant of `constantConstraint` while it is active, else `clipView`'s height (0
    /// without a clip view).
    double currentHeaderHeight() const;
    /// True while a height animation runs (the tokens differ).
    bool isAnimating() const { return animationToken != settledToken; }

    // Internal steps, public for the frame observer and the animation's completion.

    /// Animates `constantConstraint` to `targetHeight` (at once when it is within half a point).
    void animate(bool expanding, NativeTextViewContainer& container, double targetHeight);
    /// Settles animation `token` unless a newer one or an uninstall came since; an expansion
    /// hands the height back to the header's content. Nothing when the container is gone.
    void finishAnimation(int token, bool expanding, const QPointer<NativeTextViewContainer>& container);
    /// Follows a change of the clip view's frame with the container's header height.
    void headerClipFrameDidChange(const QPointer<NativeTextViewContainer>& container);

private:
    void syncHeaderHeight(NativeTextViewContainer& container, double height);
};

} // namespace md
