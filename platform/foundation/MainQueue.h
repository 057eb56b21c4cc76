#pragma once

#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <type_traits>

namespace platform {

/// Work for the main thread's event loop. Blocks run in the order they were queued, each on a
/// later turn of the loop than the one that queued it (never inside the call that queues it).
/// Queuing works from any thread; blocks always run on the main thread.
class MainQueue {
public:
    using Block = std::function<void()>;

    /// Runs `block` on the next turn of the main event loop, after the blocks queued before it.
    static void async(Block block);

    /// Runs `block(owner)` on the next turn, unless the owner is gone by then.
    template <typename T, typename F>
    static void async(QPointer<T> owner, F&& block)
    {
        async([owner, block = std::forward<F>(block)]() mutable {
            if (T* o = owner.data())
                callWith(block, *o);
        });
    }
    /// Runs `block(owner)` on the next turn, unless the owner is gone by then.
    template <typename T, typename F>
    static void async(std::weak_ptr<T> owner, F&& block)
    {
        async([owner = std::move(owner), block = std::forward<F>(block)]() mutable {
            if (const std::shared_ptr<T> o = owner.lock())
                callWith(block, *o);
        });
    }

    /// Runs `block` on the main thread once `delay` has passed (measured on a monotonic clock).
    static void asyncAfter(std::chrono::milliseconds delay, Block block);

    /// Runs, now, the blocks queued so far (those they queue wait for the next turn). For tests
    /// and shutdown; on the main thread only.
    static void runPending();

private:
    template <typename F, typename T>
    static void callWith(F& block, T& owner)
    {
        if constexpr (std::is_invocable_v<F&, T&>)
            block(owner);
        else
            block();
    }
};

} // namespace platform
