/*
 * Wraps a QTimer whose timeout runs a block that may invalidate or even destroy the wrapper. The
 * destructor, the shared flag and the copies made before the block runs work together to allow
 * this.
 */
#include "platform/foundation/Timer.h"

#include <QTimer>

#include <cmath>

namespace platform {

std::unique_ptr<Timer> Timer::scheduled(double interval, bool repeats, Block block)
{
    return std::unique_ptr<Timer>(new Timer(interval, repeats, std::move(block)));
}

Timer::Timer(double interval, bool r, Block b)
    : seconds(std::max(interval, 0.0)), repeats(r), block(std::move(b)), timer(new QTimer),
      firing(std::make_shared<bool>(false))
{
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!repeats);
    // Rounded to whole milliseconds: 0.25 gives 250, and 0.0004 gives 0.
    timer->setInterval(std::chrono::milliseconds(std::llround(seconds * 1000.0)));
    QObject::connect(timer, &QTimer::timeout, timer, [this] { fire(); });
    timer->start();
}

Timer::~Timer()
{
    timer->stop();
    QObject::disconnect(timer, nullptr, nullptr, nullptr);
    if (*firing)
        timer->deleteLater(); // the QTimer is still inside its own signal
    else
        delete timer;
    *firing = false;
}

void Timer::invalidate()
{
    valid = false;
    timer->stop();
}

bool Timer::isValid() const
{
    return valid;
}

void Timer::fire()
{
    if (!valid)
        return;
    // Cleared before the block runs, so a one-shot timer already reads as invalid inside it.
    if (!repeats)
        valid = false;
    // Keep the flag alive on the stack: the block may destroy this timer.
    const std::shared_ptr<bool> flag = firing;
    *flag = true;
    // Destroying the timer also destroys `block`, so a copy is run.
    Block run = block;
    // From here on only locals may be touched, as `this` may be gone.
    run(*this);
    *flag = false;
}

} // namespace platform
