/*
 * Moves values over time in groups and queues a group's completion when its work has ended.
 * Setting up a group pushes a context on a stack, and each value animated meanwhile joins the
 * shared running list with the innermost context's duration and timing. A repeating timer then
 * steps that list, applying one value per animation and retiring those that are finished. Retiring
 * also lowers the group's count, which decides when the completion is due. The list, stack, clock
 * and timer sit in one unsynchronized static state, so everything belongs on the main thread.
 */
#include "platform/ui/AnimationContext.h"

#include "platform/foundation/MainQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace platform {

/// What a group keeps while its animations run: its completion and how many are still running.
class AnimationGroup {
public:
    // Starts open with nothing running, so the completion waits for close() even if animations
    // begin and end during set-up.
    explicit AnimationGroup(std::function<void()> completion) : completion(std::move(completion)) {}

    /// One more animation of this group runs.
    void begin() { ++running; }
    /// One animation ended; the last one (after the set-up closed) queues the completion.
    void end()
    {
        --running;
        finishIfDone();
    }
    void close()
    {
        open = false;
        finishIfDone();
    }

private:
    void finishIfDone()
    {
        // Both close() and end() come through here, and whichever happens last queues the
        // completion.
        if (open || running > 0 || !completion)
            return;
        // The exchange empties the member, so the completion cannot be queued twice.
        MainQueue::async(std::exchange(completion, nullptr));
    }

    std::function<void()> completion;
    int running = 0;
    bool open = true;
};

namespace {

// The x and y of a cubic Bezier curve from (0, 0) to (1, 1) with control values a and b.
double bezier(double a, double b, double s)
{
    const double r = 1 - s;
    return 3 * r * r * s * a + 3 * r * s * s * b + s * s * s;
}

// Solves the curve's x for t, then returns its y there. At t = 0.5 both are 0.5 by symmetry; at t
// of about 0.274 the parameter is 0.25 and the result about 0.156, showing the slow start.
double easeInEaseOut(double t)
{
    // x(s) grows with s, so bisection finds the curve parameter of time t to well below 1e-9.
    double low = 0;
    double high = 1;
    for (int i = 0; i < 40; ++i) {
        const double mid = (low + high) / 2;
        if (bezier(0.42, 0.58, mid) < t)
            low = mid;
        else
            high = mid;
    }
    return bezier(0, 1, (low + high) / 2);
}

struct RunningAnimation {
    std::uint64_t id = 0;
    // Weak, so an animation does not keep its target alive.
    std::weak_ptr<const void> target;
    double from = 0;
    double to = 0;
    double start = 0;
    double duration = 0;
    TimingFunction timing = TimingFunction::linear;
    std::function<void(double)> apply;
    // Shared ownership keeps the group alive after the stack-held context that created it is gone.
    std::shared_ptr<AnimationGroup> group;
};

struct AnimationState {
    std::vector<RunningAnimation> running;
    // Stack of contexts being set up, innermost last; the pointers are valid only until
    // runAnimationGroup pops them.
    std::vector<AnimationContext*> groups;
    AnimationContext::Clock clock;
    bool enabled = true;
    std::uint64_t nextId = 1;
    // Becomes null by itself when the application deletes the timer.
    QPointer<QTimer> frameTimer;
};

AnimationState& state()
{
    static AnimationState s;
    return s;
}

bool sameTarget(const std::weak_ptr<const void>& a, const std::weak_ptr<const void>& b)
{
    // Compares ownership rather than addresses, so it still works once a target has expired.
    return !a.owner_before(b) && !b.owner_before(a);
}

double now()
{
    if (state().clock)
        return state().clock();
    // Counts from its first use, so only differences between readings mean anything.
    static QElapsedTimer monotonic;
    if (!monotonic.isValid())
        monotonic.start();
    return double(monotonic.nsecsElapsed()) / 1e9;
}

// Takes the animation out of the running list and tells its group.
void retire(std::uint64_t id)
{
    auto& running = state().running;
    const auto found = std::find_if(running.begin(), running.end(), [id](const RunningAnimation& a) { return a.id == id; });
    if (found == running.end())
        return;
    // Copied before the erase, which may drop the last other reference to the group.
    const std::shared_ptr<AnimationGroup> group = found->group;
    running.erase(found);
    group->end();
}

void updateFrameTimer()
{
    AnimationState& s = state();
    if (s.running.empty()) {
        if (s.frameTimer)
            s.frameTimer->stop();
        return;
    }
    if (!s.frameTimer) {
        // Parented to the application, so it goes with it rather than with the statics.
        s.frameTimer = new QTimer(QCoreApplication::instance());
        // Qt wants whole milliseconds: 1000 / 60 is rounded to 17.
        s.frameTimer->setInterval(int(std::lround(AnimationContext::frameInterval * 1000)));
        QObject::connect(s.frameTimer, &QTimer::timeout, [] { AnimationContext::advanceAnimations(); });
    }
    if (!s.frameTimer->isActive())
        s.frameTimer->start();
}

} // namespace

double easedProgress(TimingFunction function, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    switch (function) {
    case TimingFunction::linear:
        return t;
    case TimingFunction::easeInEaseOut:
        // Bisection only comes close to the ends, so 0 and 1 are returned exactly.
        if (t == 0 || t == 1)
            return t;
        return easeInEaseOut(t);
    }
    return t;
}

AnimationContext::AnimationContext(std::shared_ptr<AnimationGroup> group) : group_(std::move(group)) {}

void AnimationContext::runAnimationGroup(const Changes& changes, std::function<void()> completion)
{
    AnimationContext context(std::make_shared<AnimationGroup>(std::move(completion)));
    state().groups.push_back(&context);
    if (changes)
        changes(context);
    // Popped before closing, so current() is back to the enclosing group, if there is one. An
    // outer group does not wait for animations started in a nested one.
    state().groups.pop_back();
    context.group_->close();
}

AnimationContext* AnimationContext::current()
{
    const auto& groups = state().groups;
    return groups.empty() ? nullptr : groups.back();
}

void AnimationContext::animateValue(const std::weak_ptr<const void>& target, double from, double to,
                                    std::function<void(double)> apply)
{
    // Comes first so that even a change applied at once ends the older animation, whose later
    // frames would otherwise overwrite it.
    stopAnimating(target);
    AnimationContext* group = current();
    if (!group || group->duration <= 0 || !state().enabled) {
        if (apply)
            apply(to);
        return;
    }
    RunningAnimation animation;
    animation.id = state().nextId++;
    animation.target = target;
    animation.from = from;
    animation.to = to;
    animation.start = now();
    // Duration and timing are copied now, so changing them later in the set-up affects only
    // animations started afterwards.
    animation.duration = group->duration;
    animation.timing = group->timingFunction;
    animation.apply = std::move(apply);
    animation.group = group->group_;
    animation.group->begin();
    state().running.push_back(std::move(animation));
    updateFrameTimer();
}

void AnimationContext::stopAnimating(const std::weak_ptr<const void>& target)
{
    const auto& running = state().running;
    const auto found = std::find_if(running.begin(), running.end(),
                                    [&](const RunningAnimation& a) { return sameTarget(a.target, target); });
    if (found != running.end())
        retire(found->id);
    updateFrameTimer();
}

bool AnimationContext::isAnimating(const std::weak_ptr<const void>& target)
{
    const auto& running = state().running;
    return std::any_of(running.begin(), running.end(),
                       [&](const RunningAnimation& a) { return sameTarget(a.target, target); });
}

bool AnimationContext::animationsEnabled() { return state().enabled; }

// Affects new animations only; those already running go on to their end.
void AnimationContext::setAnimationsEnabled(bool enabled) { state().enabled = enabled; }

void AnimationContext::setClock(Clock clock) { state().clock = std::move(clock); }

void AnimationContext::advanceAnimations()
{
    // Read once, so all animations in this pass are placed at the same moment.
    const double time = now();
    // By id: applying a frame may start or end animations (the list changes under us).
    std::vector<std::uint64_t> ids;
    for (const RunningAnimation& a : state().running)
        ids.push_back(a.id);
    for (const std::uint64_t id : ids) {
        auto& running = state().running;
        const auto found = std::find_if(running.begin(), running.end(), [id](const RunningAnimation& a) { return a.id == id; });
        // Ended by an earlier apply in this pass. Animations started during the pass are not in
        // the id list and get their first frame on the next one.
        if (found == running.end())
            continue;
        if (found->target.expired()) {
            // Counts as ended, so a vanished target does not hold back its group's completion.
            retire(id);
            continue;
        }
        const double fraction = found->duration > 0 ? (time - found->start) / found->duration : 1;
        const bool done = fraction >= 1;
        // For a linear move from 10 to 20 lasting 0.25 s, 0.125 s after the start gives fraction
        // 0.5 and value 15. The last frame uses the end value itself, free of rounding.
        const double value = done ? found->to
                                  : found->from + (found->to - found->from) * easedProgress(found->timing, fraction);
        // Copied because retiring, or the callback itself, may change the list and invalidate
        // found.
        const std::function<void(double)> apply = found->apply;
        // Retired before the last value is applied, so the callback can start a new animation of
        // the same target without this one being in the way. The completion is queued, not called,
        // so it still runs after that value.
        if (done)
            retire(id);
        if (apply)
            apply(value);
    }
    // Stops the timer once the pass has emptied the list.
    updateFrameTimer();
}

int AnimationContext::runningAnimationCount() { return int(state().running.size()); }

} // namespace platform
