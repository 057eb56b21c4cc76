#pragma once

// An object that menu items and shortcuts can send actions to, named by selector strings such
// as "copy:" or "didMarkdownBold:".

#include <QString>

#include <memory>

namespace platform {

class MenuItem;
class ActionTarget;

/// A weak reference to an action target: empty once the target is destroyed.
class ActionTargetRef {
public:
    ActionTargetRef() = default;
    ActionTarget* get() const { return cell_ ? *cell_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }

private:
    friend class ActionTarget;
    explicit ActionTargetRef(std::shared_ptr<ActionTarget*> cell) : cell_(std::move(cell)) {}
    std::shared_ptr<ActionTarget*> cell_;
};

class ActionTarget {
public:
    ActionTarget() : cell_(std::make_shared<ActionTarget*>(this)) {}
    virtual ~ActionTarget() { *cell_ = nullptr; }
    ActionTarget(const ActionTarget&) = delete;
    ActionTarget& operator=(const ActionTarget&) = delete;

    /// True when `performAction` handles `action`.
    virtual bool respondsToAction(const QString& action) const
    {
        (void)action;
        return false;
    }
    /// Runs `action`; called only after `respondsToAction` answered true.
    virtual void performAction(const QString& action, MenuItem* sender)
    {
        (void)action;
        (void)sender;
    }
    /// Whether `item` may be chosen now; may also set its state (check mark). Asked before a
    /// menu opens and before a shortcut runs.
    virtual bool validateMenuItem(MenuItem& item)
    {
        (void)item;
        return true;
    }

    /// A weak reference to this target.
    ActionTargetRef weakRef() const { return ActionTargetRef(cell_); }

private:
    std::shared_ptr<ActionTarget*> cell_;
};

} // namespace platform
