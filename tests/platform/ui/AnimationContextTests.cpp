// Animation groups: eased progress, frames at stepped times, completions, replacement of a
// running animation, and the at-once paths.
#include "support/SteppedAnimationClock.h"

#include "platform/foundation/MainQueue.h"
#include "platform/ui/AnimationContext.h"

#include <QApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace platform;
using testsupport::SteppedAnimationClock;

namespace {

// A value that animations write, and a record of what they wrote.
struct Animated {
    // Only the pointer matters here: it tells AnimationContext what is being animated, and the int
    // behind it is never written. Two animations given the same pointer compete, and the later one
    // replaces the earlier.
    std::shared_ptr<int> target = std::make_shared<int>(0);
    std::vector<double> frames;
    int completions = 0;

    // Opens one group with a single animation in it. Both the frame closure and the completion
    // hold `this`, so the object must neither move nor go away while the group can still call
    // back.
    void start(double from, double to, double duration, TimingFunction timing = TimingFunction::easeInEaseOut)
    {
        AnimationContext::runAnimationGroup(
            [&](AnimationContext& context) {
                // Duration and curve come before animateValue, because an animation takes the
                // values the context has when it is added.
                context.duration = duration;
                context.timingFunction = timing;
                AnimationContext::animateValue(target, from, to, [this](double v) { frames.push_back(v); });
            },
            [this] { ++completions; });
    }
};

// Stands in for one turn of the event loop: Qt's events first, then the blocks waiting on
// MainQueue. Completions are delivered here and not inside frameAt, so the tests compare counts
// before and after this call.
void nextTurn()
{
    QApplication::processEvents();
    MainQueue::runPending();
}

} // namespace

// Tests the curve alone, without a clock or a group. Times outside 0 to 1 clamp to the nearer end,
// so -1 gives 0 and 1.5 gives 1. The ease is symmetric about the middle: the values at 0.25 and
// 0.75, 0.1291619 and 0.8708381, add up to 1.
TEST(AnimationTiming, easedProgressMatchesTheCurve)
{
    struct Case {
        TimingFunction function;
        double t;
        double expected;
    };
    // The ease-in-ease-out values are those of the Bezier curve through (0.42, 0) and (0.58, 1).
    const Case cases[] = {
        {TimingFunction::linear, 0.3, 0.3},          {TimingFunction::linear, -1, 0},
        {TimingFunction::linear, 2, 1},              {TimingFunction::easeInEaseOut, 0, 0},
        {TimingFunction::easeInEaseOut, 0.1, 0.0197225}, {TimingFunction::easeInEaseOut, 0.25, 0.1291619},
        {TimingFunction::easeInEaseOut, 0.5, 0.5},   {TimingFunction::easeInEaseOut, 0.75, 0.8708381},
        {TimingFunction::easeInEaseOut, 0.9, 0.9802775}, {TimingFunction::easeInEaseOut, 1, 1},
        {TimingFunction::easeInEaseOut, 1.5, 1},     {TimingFunction::easeInEaseOut, -0.2, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(easedProgress(c.function, c.t), c.expected, 1e-6) << "t=" << c.t;

    // Steps of 0.01 look for a place where the curve runs backwards, which the fixed points above
    // could miss. Equal neighbours are allowed.
    double previous = 0;
    for (int i = 1; i <= 100; ++i) {
        const double value = easedProgress(TimingFunction::easeInEaseOut, i / 100.0);
        EXPECT_GE(value, previous) << i;
        previous = value;
    }
}

TEST(AnimationContext, framesFollowTheEasedTimeAndTheCompletionComesAfterTheLast)
{
    SteppedAnimationClock clock;
    Animated a;
    // With 0.4 seconds in all, frames at 0.1, 0.2 and 0.3 fall on progress 0.25, 0.5 and 0.75,
    // which are points of the table above. The first frame is therefore 100 + 200 * 0.1291619,
    // about 125.83.
    a.start(100, 300, 0.4);
    EXPECT_TRUE(a.frames.empty()) << "nothing moves before the first frame";
    EXPECT_EQ(AnimationContext::runningAnimationCount(), 1);

    clock.frameAt(0.1);
    clock.frameAt(0.2);
    clock.frameAt(0.3);
    ASSERT_EQ(a.frames.size(), 3u);
    EXPECT_NEAR(a.frames[0], 100 + 200 * 0.1291619, 1e-4);
    // The middle is exact by symmetry and gets a tighter tolerance. Its neighbours carry the
    // rounding of the seven-digit table values, enlarged 200 times.
    EXPECT_NEAR(a.frames[1], 200, 1e-6);
    EXPECT_NEAR(a.frames[2], 100 + 200 * 0.8708381, 1e-4);
    nextTurn();
    EXPECT_EQ(a.completions, 0) << "still running";

    // Past the end at 0.4: unclamped, the progress would be 1.125 and the value would overshoot
    // 300.
    clock.frameAt(0.45);
    ASSERT_EQ(a.frames.size(), 4u);
    EXPECT_EQ(a.frames.back(), 300) << "the last frame lands on the target exactly";
    EXPECT_EQ(AnimationContext::runningAnimationCount(), 0);
    EXPECT_EQ(a.completions, 0) << "the completion waits for a later turn";
    nextTurn();
    EXPECT_EQ(a.completions, 1);
    // A frame after the end must bring neither another write nor a second completion.
    clock.frameAt(1);
    nextTurn();
    EXPECT_EQ(a.frames.size(), 4u);
    EXPECT_EQ(a.completions, 1);
}

TEST(AnimationContext, changesWithoutTimeApplyAtOnceAndStillCompleteLater)
{
    struct Case {
        const char* name;
        double duration;
        bool enabled;
    };
    // Two ways to leave no time for frames: no duration at all, or a real duration while
    // animations are switched off.
    const Case cases[] = {{"duration 0", 0, true}, {"animations off", 0.3, false}};
    for (const Case& c : cases) {
        SteppedAnimationClock clock;
        AnimationContext::setAnimationsEnabled(c.enabled);
        Animated a;
        a.start(0, 50, c.duration);
        // The switch is shared by all groups, so it is set back before the checks, and the next
        // case starts with animations on.
        AnimationContext::setAnimationsEnabled(true);
        // Exactly one write, of the end value; the start value 0 is not applied first.
        EXPECT_EQ(a.frames, std::vector<double>{50}) << c.name;
        EXPECT_EQ(AnimationContext::runningAnimationCount(), 0) << c.name;
        EXPECT_EQ(a.completions, 0) << c.name << ": never inside the call";
        nextTurn();
        EXPECT_EQ(a.completions, 1) << c.name;
    }

    // Outside any group the value is set at once as well.
    std::vector<double> frames;
    auto target = std::make_shared<int>(0);
    AnimationContext::animateValue(target, 0, 7, [&](double v) { frames.push_back(v); });
    EXPECT_EQ(frames, std::vector<double>{7});
    EXPECT_EQ(AnimationContext::current(), nullptr);
}

TEST(AnimationContext, aNewerAnimationOfTheSameTargetTakesOverAndEndsTheOlderGroup)
{
    SteppedAnimationClock clock;
    Animated a;
    // Linear timing keeps the numbers simple: 0.5 into a duration of 1.0 gives exactly 50, the
    // value the second animation starts from.
    a.start(0, 100, 1.0, TimingFunction::linear);
    clock.frameAt(0.5);
    ASSERT_EQ(a.frames.back(), 50);

    // The second animation starts where the first one is now.
    std::vector<double> second;
    int secondCompletions = 0;
    AnimationContext::runAnimationGroup(
        [&](AnimationContext& context) {
            context.duration = 1.0;
            context.timingFunction = TimingFunction::linear;
            AnimationContext::animateValue(a.target, 50, 0, [&](double v) { second.push_back(v); });
        },
        [&] { ++secondCompletions; });
    // One and not two: the shared target made the new animation push out the old one as it was
    // added.
    EXPECT_EQ(AnimationContext::runningAnimationCount(), 1);
    nextTurn();
    EXPECT_EQ(a.completions, 1) << "the replaced animation's group completes";
    EXPECT_EQ(secondCompletions, 0);

    // The second animation began at 0.5, so 1.0 is its middle: 50 + (0 - 50) * 0.5 = 25. It ends
    // at 1.5, which the frame at 1.6 passes.
    clock.frameAt(1.0);
    EXPECT_EQ(a.frames.size(), 1u) << "the replaced animation writes nothing more";
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NEAR(second.back(), 25, 1e-9);
    clock.frameAt(1.6);
    EXPECT_EQ(second.back(), 0);
    nextTurn();
    EXPECT_EQ(secondCompletions, 1);
    // The first group completed when its animation was replaced, and must not complete again once
    // its own end time has gone by.
    EXPECT_EQ(a.completions, 1);
}

TEST(AnimationContext, aGroupCompletesOnceAllItsAnimationsHaveEnded)
{
    SteppedAnimationClock clock;
    auto shortTarget = std::make_shared<int>(0);
    auto longTarget = std::make_shared<int>(0);
    auto goneTarget = std::make_shared<int>(0);
    int completions = 0;
    int goneFrames = 0;
    AnimationContext::runAnimationGroup(
        [&](AnimationContext& context) {
            context.duration = 0.2;
            AnimationContext::animateValue(shortTarget, 0, 1, [](double) {});
            AnimationContext::animateValue(goneTarget, 0, 1, [&](double) { ++goneFrames; });
            // Affects only what is added after it: the first two animations keep 0.2, and the long
            // one gets 0.6.
            context.duration = 0.6;
            AnimationContext::animateValue(longTarget, 0, 1, [](double) {});
        },
        [&] { ++completions; });
    // Lets go of the last reference, which works only if the animation does not keep its target
    // alive. The animation still counts as running until a frame finds the target gone, hence 3
    // below.
    goneTarget.reset();
    EXPECT_EQ(AnimationContext::runningAnimationCount(), 3);

    // The short animation ended at 0.2 and the one without a target is dropped. The long one is
    // half way and alone holds back the completion.
    clock.frameAt(0.3);
    EXPECT_EQ(goneFrames, 0) << "an animation whose target is gone applies nothing";
    EXPECT_EQ(AnimationContext::runningAnimationCount(), 1);
    EXPECT_TRUE(AnimationContext::isAnimating(longTarget));
    EXPECT_FALSE(AnimationContext::isAnimating(shortTarget));
    nextTurn();
    EXPECT_EQ(completions, 0);

    clock.frameAt(0.7);
    nextTurn();
    EXPECT_EQ(completions, 1);
}

TEST(AnimationContext, theFrameTimerRunsAnimationsToTheirEnd)
{
    SteppedAnimationClock clock;
    Animated a;
    a.start(0, 10, 0.3);
    clock.frameAt(0.1);
    // Time moves past the end without the test running a frame: the timer must.
    clock.frameAt(0.1);
    // Frames run by hand so far; a larger count at the end shows that the timer added some.
    const double frameCount = double(a.frames.size());
    // The time now stands at 5.0, far beyond the end at 0.3, so the next frame from the timer is
    // also the last.
    AnimationContext::setClock([] { return 5.0; });
    // Five seconds of real time. If the timer never fires, the loop still ends and the checks
    // below fail instead of hanging.
    const QDeadlineTimer deadline(5000);
    while (a.completions == 0 && !deadline.hasExpired())
        nextTurn();
    EXPECT_EQ(a.completions, 1);
    EXPECT_GT(double(a.frames.size()), frameCount);
    EXPECT_EQ(a.frames.back(), 10);
}
