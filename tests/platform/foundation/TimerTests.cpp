/*
 * Runs real timers on the Qt event loop and checks how often their blocks are called. Nothing
 * fires until a test processes events, which spinUntil does until a condition holds or two seconds
 * pass. The blocks count into locals captured by reference, and the tests then spin a little
 * longer to catch a firing that should not come.
 */
#include "platform/foundation/Timer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using platform::Timer;

namespace {

template <typename Done>
void spinUntil(Done done)
{
    // The limit makes a timer that never fires end in a failed expectation, not a hang.
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

} // namespace

TEST(Timer, RepeatsUntilInvalidated)
{
    int ticks = 0;
    std::unique_ptr<Timer> timer = Timer::scheduled(0.005, true, [&](Timer& t) {
        if (++ticks == 3)
            t.invalidate();
    });
    spinUntil([&] { return ticks >= 3; });
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(timer->isValid());
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(ticks, 3);
}

TEST(Timer, OneShotAndDestructionFromItsOwnBlock)
{
    int once = 0;
    std::unique_ptr<Timer> single = Timer::scheduled(0, false, [&](Timer&) { ++once; });
    std::unique_ptr<Timer> selfDestroying;
    int destroyed = 0;
    // The pointer is declared before this assignment so that the block can capture it and destroy
    // the timer that is calling it.
    selfDestroying = Timer::scheduled(0.001, true, [&](Timer&) {
        ++destroyed;
        selfDestroying.reset();
    });
    spinUntil([&] { return once == 1 && destroyed == 1; });
    EXPECT_EQ(once, 1);
    EXPECT_FALSE(single->isValid());
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(selfDestroying, nullptr);

    // destroying an unfired timer means it never fires
    int never = 0;
    Timer::scheduled(0, false, [&](Timer&) { ++never; }).reset();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(never, 0);
}
