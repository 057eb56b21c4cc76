#include "platform/foundation/DelayedTask.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace platform {

struct DelayedTask::State {
    std::function<void()> work;
    TaskClock* clock = nullptr;
    bool cancelled = false;
    bool finished = false;
    QPointer<QTimer> timer; // set by the system clock only

    void fire()
    {
        if (cancelled || finished)
            return;
        finished = true;
        // Whatever the work captured is released when it returns, not when the last handle goes.
        std::function<void()> toRun = std::move(work);
        work = nullptr;
        toRun();
    }
};

namespace {

class SystemTaskClock final : public TaskClock {
public:
    void schedule(double seconds, const std::shared_ptr<DelayedTask::State>& task) override
    {
        // The timer holds the task until it fires or is cancelled, so a task runs even when every
        // handle to it has been dropped.
        auto* timer = new QTimer;
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer); // the monotonic clock, to the millisecond
        QObject::connect(timer, &QTimer::timeout, [timer, task] {
            timer->deleteLater();
            task->timer = nullptr;
            task->fire();
        });
        task->timer = timer;
        timer->start(std::max(0, int(std::ceil(seconds * 1000))));
    }

    void unschedule(const std::shared_ptr<DelayedTask::State>& task) override
    {
        if (QTimer* timer = task->timer) {
            task->timer = nullptr;
            timer->stop();
            timer->deleteLater();
        }
    }
};

} // namespace

TaskClock& TaskClock::system()
{
    static SystemTaskClock clock;
    return clock;
}

DelayedTask DelayedTask::start(double seconds, std::function<void()> work, TaskClock* clock)
{
    DelayedTask task;
    task.state_ = std::make_shared<State>();
    task.state_->work = std::move(work);
    task.state_->clock = clock ? clock : &TaskClock::system();
    task.state_->clock->schedule(seconds, task.state_);
    return task;
}

void DelayedTask::cancel()
{
    if (!state_ || state_->cancelled || state_->finished)
        return;
    state_->cancelled = true;
    state_->work = nullptr;
    state_->clock->unschedule(state_);
}

bool DelayedTask::isCancelled() const
{
    return state_ && state_->cancelled;
}

bool DelayedTask::isFinished() const
{
    return state_ && state_->finished;
}

bool DelayedTask::isPending() const
{
    return state_ && !state_->cancelled && !state_->finished;
}

void ManualTaskClock::schedule(double seconds, const std::shared_ptr<DelayedTask::State>& task)
{
    entries_.push_back(Entry{now_ + std::max(0.0, seconds), nextOrder_++, task});
}

void ManualTaskClock::unschedule(const std::shared_ptr<DelayedTask::State>& task)
{
    std::erase_if(entries_, [&](const Entry& entry) {
        return entry.task == task;
    });
}

void ManualTaskClock::advance(double seconds)
{
    const double end = now_ + std::max(0.0, seconds);
    // Tiny slack so that ten steps of 0.1 reach a task due at 1.0 despite rounding.
    constexpr double slack = 1e-9;
    for (;;) {
        auto next = std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        if (next == entries_.end() || next->due > end + slack)
            break;
        now_ = std::max(now_, next->due);
        std::shared_ptr<DelayedTask::State> task = next->task;
        entries_.erase(next);
        task->fire();
    }
    now_ = end;
}

int ManualTaskClock::pendingCount() const
{
    return int(std::count_if(entries_.begin(), entries_.end(), [](const Entry& entry) {
        return !entry.task->cancelled && !entry.task->finished;
    }));
}

} // namespace platform
