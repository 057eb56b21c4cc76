#pragma once

#include <functional>
#include <memory>

class QTimer;

namespace platform {

/// A timer on the main thread's event loop. It fires every `interval` seconds (once when it
/// does not repeat) until invalidated or destroyed. Its owner keeps it; destroying it (also
/// from inside its own block) stops it.
class Timer {
public:
    using Block = std::function<void(Timer&)>;

    /// Starts a timer that calls `block` after `interval` seconds (at least 0), and again at
    /// that interval when `repeats`. Call on the main thread.
    static std::unique_ptr<Timer> scheduled(double interval, bool repeats, Block block);

    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    /// Stops the timer for good; it never fires again. Does nothing when already stopped.
    void invalidate();
    /// True until invalidated, and for a one-shot timer until it has fired.
    bool isValid() const;
    /// The interval in seconds.
    double interval() const { return seconds; }

private:
    Timer(double interval, bool repeats, Block block);
    void fire();

    double seconds;
    bool repeats;
    bool valid = true;
    Block block;
    QTimer* timer;
    /// Set while the block runs, so that a destruction from inside it defers freeing the QTimer.
    std::shared_ptr<bool> firing;
};

} // namespace platform
