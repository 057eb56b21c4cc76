#pragma once

// Two-way bindings over storage that a host owns, and the host-owned state cell they usually
// come from.

#include <QtGlobal>

#include <concepts>
#include <functional>
#include <memory>
#include <utility>

namespace platform {

/// A get and a set over a value that someone else stores. Copies share that storage.
template <typename T>
class Binding {
public:
    using Getter = std::function<T()>;
    using Setter = std::function<void(const T&)>;

    Binding(Getter get, Setter set) : get_(std::move(get)), set_(std::move(set)) {}

    /// A binding that always reads `value` and ignores writes.
    static Binding constant(T value)
    {
        return Binding([value] { return value; }, [](const T&) {});
    }

    /// The stored value now.
    T get() const { return get_(); }
    /// Writes through to the storage.
    void set(const T& value) const { set_(value); }

private:
    Getter get_;
    Setter set_;
};

/// A value the host owns. Its bindings write to it; a write that changes the value (any write,
/// for types without equality) calls the change handler, through which a host learns that it
/// must bring its views up to date.
template <typename T>
class State {
public:
    explicit State(T initial = T{}) : cell_(std::make_shared<Cell>(Cell{std::move(initial), {}})) {}

    const T& value() const { return cell_->value; }
    void setValue(const T& value) const { write(*cell_, value); }

    /// Called after each write that changed the value.
    void onChange(std::function<void()> handler) const { cell_->changed = std::move(handler); }

    /// A binding to this state; it keeps the storage alive.
    Binding<T> binding() const
    {
        auto cell = cell_;
        return Binding<T>([cell] { return cell->value; }, [cell](const T& value) { write(*cell, value); });
    }

private:
    struct Cell {
        T value;
        std::function<void()> changed;
    };

    static void write(Cell& cell, const T& value)
    {
        if constexpr (std::equality_comparable<T>) {
            if (cell.value == value)
                return;
        }
        cell.value = value;
        if (cell.changed) {
            // The handler may replace itself; keep it alive for this call.
            const auto handler = cell.changed;
            handler();
        }
    }

    std::shared_ptr<Cell> cell_;
};

} // namespace platform
