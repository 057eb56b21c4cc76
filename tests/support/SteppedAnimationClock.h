#pragma once

// Animation time that moves only when a test moves it, so that frames can be checked at exact
// moments instead of by waiting.

#include "platform/foundation/MainQueue.h"
#include "platform/ui/AnimationContext.h"

#include <QApplication>

namespace testsupport {

class SteppedAnimationClock {
public:
    SteppedAnimationClock()
    {
        platform::AnimationContext::setClock([this] { return seconds; });
    }
    /// Runs whatever is still animating to its end, so no test leaves an animation behind.
    ~SteppedAnimationClock()
    {
        seconds += 1000;
        platform::AnimationContext::advanceAnimations();
        platform::AnimationContext::setClock({});
        QApplication::processEvents();
        platform::MainQueue::runPending();
    }
    SteppedAnimationClock(const SteppedAnimationClock&) = delete;
    SteppedAnimationClock& operator=(const SteppedAnimationClock&) = delete;

    /// Moves time to `t` seconds and runs one frame there.
    void frameAt(double t)
    {
        seconds = t;
        platform::AnimationContext::advanceAnimations();
    }
    double now() const { return seconds; }

private:
    double seconds = 0;
};

} // namespace testsupport
