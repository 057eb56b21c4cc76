#pragma once

// Animation groups in the shape views call them: a group sets a duration and a timing function,
// values changed through an animator while the group is set up move there over that time, frame
// by frame on a main-thread timer, and the group's completion runs once every animation it
// started has ended.

#include <functional>
#include <memory>

namespace platform {

/// How an animation's progress is eased over its time.
enum class TimingFunction {
    linear,
    /// Slow at both ends: the cubic Bezier curve through (0.42, 0) and (0.58, 1).
    easeInEaseOut,
};

/// The eased fraction at the linear time fraction `t` (taken as 0 below 0 and 1 above 1);
/// always 0 at 0 and 1 at 1, and never decreasing.
double easedProgress(TimingFunction function, double t);

class AnimationGroup;

/// One animation group while it is being set up (inside `runAnimationGroup`).
class AnimationContext {
public:
    /// Length of the group's animations in seconds; 0 applies every change at once.
    double duration = 0.25;
    TimingFunction timingFunction = TimingFunction::linear;

    using Changes = std::function<void(AnimationContext&)>;

    /// Runs `changes` with a new current group. `completion` runs on a later main-queue turn,
    /// once every animation started inside has run to its end or been replaced by a newer one
    /// of the same value (on the next turn when none was started). Main thread only.
    static void runAnimationGroup(const Changes& changes, std::function<void()> completion = {});
    /// The innermost group being set up; none outside `runAnimationGroup`.
    static AnimationContext* current();

    /// Moves a value of `target` from `from` to `to` under the current group: `apply` gets the
    /// value of each frame, the last one being `to`. Outside a group, in a group of duration 0
    /// or with animations switched off, `apply(to)` runs at once. A running animation of the
    /// same target ends where it is (counted as ended for its group) and this one takes over;
    /// an animation whose target is gone ends without applying anything more.
    static void animateValue(const std::weak_ptr<const void>& target, double from, double to,
                             std::function<void(double)> apply);
    /// Ends the running animation of `target`, if any, where it is (counted as ended).
    static void stopAnimating(const std::weak_ptr<const void>& target);
    /// Whether `target` has a running animation.
    static bool isAnimating(const std::weak_ptr<const void>& target);

    /// Whether animations run (on by default). Off, every group applies its changes at once
    /// and still runs its completion on a later turn.
    static bool animationsEnabled();
    static void setAnimationsEnabled(bool enabled);

    /// The clock animations read, in seconds. Empty (the default) is a monotonic clock; tests
    /// put their own to step time.
    using Clock = std::function<double()>;
    static void setClock(Clock clock);
    /// Brings every running animation to the clock's present time: the frame timer calls it
    /// every `frameInterval` while animations run.
    static void advanceAnimations();
    /// Number of running animations.
    static int runningAnimationCount();
    static constexpr double frameInterval = 1.0 / 60;

    explicit AnimationContext(std::shared_ptr<AnimationGroup> group);

private:
    std::shared_ptr<AnimationGroup> group_;
};

} // namespace platform
