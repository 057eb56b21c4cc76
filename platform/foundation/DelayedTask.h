#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace platform {

class TaskClock;

/// A piece of work that runs once on the main thread after a delay on a monotonic clock, unless it is
/// cancelled first. Copies share one task. A default-made handle holds no task.
class DelayedTask {
public:
    DelayedTask() = default;

    /// Starts a task that runs `work` after `seconds` of `clock` (the system's monotonic clock when
    /// none is given). The work never runs once `cancel()` was called.
    static DelayedTask start(double seconds, std::function<void()> work, TaskClock* clock = nullptr);

    /// Stops the task from running; does nothing once it ran or when the handle holds no task.
    void cancel();

    bool isValid() const { return state_ != nullptr; }
    /// Whether `cancel()` was called before the work ran.
    bool isCancelled() const;
    /// Whether the work has run.
    bool isFinished() const;
    /// Whether the task still waits for its time (neither run nor cancelled).
    bool isPending() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

/// The time source that wakes delayed tasks. The system clock uses the Qt event loop of the thread that
/// starts the task; tests use a `ManualTaskClock` to move time on without sleeping.
class TaskClock {
public:
    virtual ~TaskClock() = default;

    /// The monotonic clock of the system (never adjusted by wall-clock changes).
    static TaskClock& system();

    /// Arranges for the task to run after `seconds`, holding it until then. Called by `DelayedTask::start`.
    virtual void schedule(double seconds, const std::shared_ptr<DelayedTask::State>& task) = 0;

    /// Called by `DelayedTask::cancel` so that the clock can drop what it holds for the task.
    virtual void unschedule(const std::shared_ptr<DelayedTask::State>& task) = 0;
};

/// A clock that stands still until `advance` moves it; tasks whose time has come run inside `advance`,
/// earliest first (in start order for equal times).
class ManualTaskClock final : public TaskClock {
public:
    /// Seconds since the clock was made.
    double now() const { return now_; }

    /// Moves the clock on by `seconds`, running every task that falls due, each at its own time (a task
    /// started by a running task runs too when it falls due within the same advance).
    void advance(double seconds);

    /// The number of tasks that wait for their time.
    int pendingCount() const;

    void schedule(double seconds, const std::shared_ptr<DelayedTask::State>& task) override;
    void unschedule(const std::shared_ptr<DelayedTask::State>& task) override;

private:
    struct Entry {
        double due;
        unsigned long long order;
        std::shared_ptr<DelayedTask::State> task;
    };
    double now_ = 0;
    unsigned long long nextOrder_ = 0;
    std::vector<Entry> entries_;
};

} // namespace platform
