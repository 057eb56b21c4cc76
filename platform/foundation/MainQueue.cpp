#include "platform/foundation/MainQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QThread>
#include <QTimer>

#include <deque>
#include <utility>

namespace platform {

namespace {

/// The queue itself: blocks wait here, and one queued call to `drain` at a time is pending in
/// the Qt event loop while the queue is not empty.
class Queue {
public:
    static Queue& instance()
    {
        static Queue queue;
        return queue;
    }

    void push(MainQueue::Block block)
    {
        bool schedule = false;
        {
            QMutexLocker lock(&mutex);
            blocks.push_back(std::move(block));
            schedule = !drainScheduled;
            drainScheduled = true;
        }
        if (schedule)
            scheduleDrain();
    }

    /// Runs the blocks present when it starts; later ones go to the next turn. A block that
    /// spins a nested event loop does not let later blocks overtake the rest of its batch:
    /// a drain reached from inside a block waits until the running batch is done.
    void drain()
    {
        if (running) {
            skippedWhileRunning = true;
            return;
        }
        std::deque<MainQueue::Block> batch;
        {
            QMutexLocker lock(&mutex);
            batch.swap(blocks);
            drainScheduled = false;
        }
        running = true;
        for (MainQueue::Block& block : batch)
            block();
        running = false;
        if (std::exchange(skippedWhileRunning, false)) {
            // The skipped drain was the one pending call; blocks queued since then need another.
            QMutexLocker lock(&mutex);
            if (!blocks.empty()) {
                drainScheduled = true;
                scheduleDrain();
            }
        }
    }

private:
    void scheduleDrain()
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            qFatal("platform::MainQueue: no application object; create one before queuing work");
        QMetaObject::invokeMethod(app, [this] { drain(); }, Qt::QueuedConnection);
    }

    QMutex mutex;
    std::deque<MainQueue::Block> blocks;
    bool drainScheduled = false;
    // Main thread only.
    bool running = false;
    bool skippedWhileRunning = false;
};

} // namespace

void MainQueue::async(Block block)
{
    if (block)
        Queue::instance().push(std::move(block));
}

void MainQueue::asyncAfter(std::chrono::milliseconds delay, Block block)
{
    if (!block)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        qFatal("platform::MainQueue: no application object; create one before queuing work");
    // The timer must be started on the main thread; hop there first when called elsewhere.
    auto start = [delay, block = std::move(block), app]() mutable {
        QTimer::singleShot(std::max(delay, std::chrono::milliseconds(0)), Qt::PreciseTimer, app, std::move(block));
    };
    if (QThread::currentThread() == app->thread())
        start();
    else
        QMetaObject::invokeMethod(app, std::move(start), Qt::QueuedConnection);
}

void MainQueue::runPending()
{
    Queue::instance().drain();
}

} // namespace platform
