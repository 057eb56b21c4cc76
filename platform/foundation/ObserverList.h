#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

/// Keeps an observation alive; ends it when destroyed or reset. Move-only. Outliving the
/// observed object is harmless.
class [[nodiscard]] ObserverToken {
public:
    ObserverToken() = default;
    explicit ObserverToken(std::function<void()> cancel) : cancelFn(std::move(cancel)) {}
    ~ObserverToken() { reset(); }
    ObserverToken(ObserverToken&& other) noexcept : cancelFn(std::exchange(other.cancelFn, nullptr)) {}
    ObserverToken& operator=(ObserverToken&& other) noexcept
    {
        if (this != &other) {
            reset();
            cancelFn = std::exchange(other.cancelFn, nullptr);
        }
        return *this;
    }
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;

    /// Ends the observation now; does nothing if it has already ended.
    void reset()
    {
        if (auto fn = std::exchange(cancelFn, nullptr))
            fn();
    }
    bool isActive() const { return bool(cancelFn); }

private:
    std::function<void()> cancelFn;
};

/// An ordered list of callbacks. Delivery is safe while callbacks add or remove observers: a
/// callback removed during a delivery is not called after its removal, and one added during a
/// delivery is first called by the next delivery. Single-threaded (the main thread).
template <typename... Args>
class ObserverList {
public:
    using Callback = std::function<void(Args...)>;

    ObserverList() : entries(std::make_shared<std::vector<std::shared_ptr<Entry>>>()) {}
    ObserverList(const ObserverList&) = delete;
    ObserverList& operator=(const ObserverList&) = delete;

    /// Registers `callback` until the token ends.
    ObserverToken add(Callback callback)
    {
        auto entry = std::make_shared<Entry>(Entry{std::move(callback), true});
        entries->push_back(entry);
        std::weak_ptr<std::vector<std::shared_ptr<Entry>>> weakList = entries;
        std::weak_ptr<Entry> weakEntry = entry;
        return ObserverToken([weakList, weakEntry] {
            const std::shared_ptr<Entry> e = weakEntry.lock();
            if (!e)
                return;
            e->active = false;
            if (const auto list = weakList.lock())
                std::erase(*list, e);
        });
    }

    /// Calls every registered callback in registration order.
    void notify(Args... args) const
    {
        const std::vector<std::shared_ptr<Entry>> snapshot = *entries;
        for (const std::shared_ptr<Entry>& e : snapshot)
            if (e->active)
                e->callback(args...);
    }

    bool isEmpty() const { return entries->empty(); }
    std::size_t size() const { return entries->size(); }

private:
    struct Entry {
        Callback callback;
        bool active;
    };
    std::shared_ptr<std::vector<std::shared_ptr<Entry>>> entries;
};

} // namespace platform
