/*
 * Checks delayed tasks on two clocks. With a ManualTaskClock, time moves only through advance, so
 * run times can be compared exactly; without a clock argument the task fires from the Qt event
 * loop and a test has to run one. Blocks record into locals captured by reference, and a returned
 * handle is needed just for cancelling or asking the state.
 */
#include "platform/foundation/DelayedTask.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

using platform::DelayedTask;
using platform::ManualTaskClock;

TEST(DelayedTask, ManualClockRunsTasksWhenTheirTimeComes)
{
    ManualTaskClock clock;
    std::vector<std::pair<int, double>> ran;
    DelayedTask late = DelayedTask::start(0.5, [&] { ran.emplace_back(2, clock.now()); }, &clock);
    DelayedTask early = DelayedTask::start(0.2, [&] { ran.emplace_back(1, clock.now()); }, &clock);
    EXPECT_EQ(clock.pendingCount(), 2);
    clock.advance(0.1);
    EXPECT_TRUE(ran.empty());
    // Moves from 0.1 to 1.1, past both due times. The tasks run in order of due time, not of
    // start, and now() inside a block reads 0.2 and 0.5, not 1.1.
    clock.advance(1.0);
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[0], std::make_pair(1, 0.2));
    EXPECT_EQ(ran[1], std::make_pair(2, 0.5));
    EXPECT_TRUE(late.isFinished());
    EXPECT_FALSE(late.isPending());
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST(DelayedTask, CancelledTaskNeverRuns)
{
    ManualTaskClock clock;
    int runs = 0;
    DelayedTask task = DelayedTask::start(0.5, [&] { ++runs; }, &clock);
    task.cancel();
    EXPECT_TRUE(task.isCancelled());
    EXPECT_EQ(clock.pendingCount(), 0);
    clock.advance(5);
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(task.isFinished());
}

TEST(DelayedTask, RunsWithoutAHandleAndCancelAfterRunIsHarmless)
{
    ManualTaskClock clock;
    int runs = 0;
    DelayedTask::start(0.3, [&] { ++runs; }, &clock);
    DelayedTask kept = DelayedTask::start(0.3, [&] { ++runs; }, &clock);
    // Lands exactly on the due time, which counts as reached.
    clock.advance(0.3);
    EXPECT_EQ(runs, 2);
    kept.cancel();
    EXPECT_FALSE(kept.isCancelled());
    EXPECT_TRUE(kept.isFinished());
}

TEST(DelayedTask, TaskStartedByATaskRunsInTheSameAdvance)
{
    ManualTaskClock clock;
    std::vector<double> times;
    DelayedTask::start(0.2, [&] {
        times.push_back(clock.now());
        DelayedTask::start(0.2, [&] { times.push_back(clock.now()); }, &clock);
    }, &clock);
    // The outer task runs at 0.2 and starts one due at 0.2 + 0.2 = 0.4, still within this advance;
    // the clock then ends at 1.
    clock.advance(1);
    EXPECT_EQ(times, (std::vector<double>{0.2, 0.4}));
    EXPECT_EQ(clock.now(), 1);
}

TEST(DelayedTask, SystemClockFiresOnTheEventLoopAndHonoursCancel)
{
    QElapsedTimer elapsed;
    elapsed.start();
    qint64 firedAfter = -1;
    bool cancelledRan = false;
    QEventLoop loop;
    // Due before the 0.05 task that ends the loop, so it would have run by then if cancel had no
    // effect.
    DelayedTask cancelled = DelayedTask::start(0.01, [&] { cancelledRan = true; });
    DelayedTask::start(0.05, [&] {
        firedAfter = elapsed.elapsed();
        loop.quit();
    });
    cancelled.cancel();
    QTimer::singleShot(2000, &loop, &QEventLoop::quit); // guard against a task that never fires
    loop.exec();
    EXPECT_GE(firedAfter, 50);
    EXPECT_LT(firedAfter, 2000);
    EXPECT_FALSE(cancelledRan);
}
