/*
 * Keeps closures in groups and runs a group backwards to undo it. Registered actions land in the
 * innermost open group, nested groups fold into their parent, and the outermost one moves to the
 * undo stack when it closes. Undo and redo pop a group and run it while collecting what its
 * actions register, and that becomes the group for the opposite stack. A registration outside a
 * group can open one by itself, which a zero-delay timer closes, so that mode needs a running Qt
 * event loop.
 */
#include "platform/ui/UndoManager.h"

#include "platform/ui/PlatformNotifications.h"

#include <QTimer>

#include <algorithm>

namespace platform {

const QString UndoManager::willUndoChangeNotification = QStringLiteral("NSUndoManagerWillUndoChangeNotification");
const QString UndoManager::didUndoChangeNotification = QStringLiteral("NSUndoManagerDidUndoChangeNotification");
const QString UndoManager::willRedoChangeNotification = QStringLiteral("NSUndoManagerWillRedoChangeNotification");
const QString UndoManager::didRedoChangeNotification = QStringLiteral("NSUndoManagerDidRedoChangeNotification");
const QString UndoManager::didCloseUndoGroupNotification = QStringLiteral("NSUndoManagerDidCloseUndoGroupNotification");

UndoManager::UndoManager()
    : alive_(std::make_shared<bool>(true))
{
}

UndoManager::~UndoManager()
{
    *alive_ = false;
}

void UndoManager::registerUndo(std::function<void()> action, const void* target)
{
    if (!action || disabled_ > 0)
        return;
    if (!undoing_ && !redoing_)
        redoStack_.clear(); // a new change makes what was undone unreachable
    if (openGroups_.empty()) {
        if (!groupsByEvent_ && !undoing_ && !redoing_)
            return; // nothing is recording outside a group
        beginUndoGrouping();
        eventGroupOpen_ = true;
        // The timer has no context object and can fire after the manager is gone. The weak pointer
        // lets the callback find that out without touching `this`.
        std::weak_ptr<bool> alive = alive_;
        QTimer::singleShot(0, [this, alive] {
            if (auto a = alive.lock(); a && *a)
                closeEventGroup();
        });
    }
    openGroups_.back().entries.push_back(Entry{std::move(action), target});
}

void UndoManager::closeEventGroup()
{
    // The group may already have been closed by an undo or an explicit end before the timer fires;
    // the cleared flag turns that late call into a no-op.
    if (!eventGroupOpen_)
        return;
    eventGroupOpen_ = false;
    // Groups opened by hand inside the event group and left open are closed too, folding inwards
    // out until the outermost one reaches the stack.
    while (!openGroups_.empty())
        endUndoGrouping();
}

void UndoManager::beginUndoGrouping()
{
    openGroups_.push_back(Group{});
}

void UndoManager::endUndoGrouping()
{
    if (openGroups_.empty())
        return;
    Group group = std::move(openGroups_.back());
    openGroups_.pop_back();
    if (!openGroups_.empty()) {
        // A nested group folds into its parent; a name given inside it wins when the parent has none.
        Group& parent = openGroups_.back();
        for (auto& e : group.entries)
            parent.entries.push_back(std::move(e));
        if (parent.actionName.isEmpty())
            parent.actionName = group.actionName;
        return;
    }
    // Closing the outermost group by hand also ends the event group, so the pending timer finds
    // nothing to do.
    eventGroupOpen_ = false;
    if (group.entries.empty())
        return;
    pushClosedGroup(std::move(group));
    post(didCloseUndoGroupNotification);
}

void UndoManager::pushClosedGroup(Group group)
{
    if (undoing_) {
        redoStack_.push_back(std::move(group));
        return;
    }
    if (!redoing_)
        redoStack_.clear();
    undoStack_.push_back(std::move(group));
    // The oldest groups sit at the front: with a limit of 3 and 4 groups, one is erased there. A
    // limit of 0 skips the trimming.
    if (levels_ > 0 && int(undoStack_.size()) > levels_)
        undoStack_.erase(undoStack_.begin(), undoStack_.begin() + (int(undoStack_.size()) - levels_));
}

bool UndoManager::canUndo() const
{
    // Entries of an event group that is still open count, because `undo` closes that group before
    // it pops the stack.
    if (!openGroups_.empty() && eventGroupOpen_ && !openGroups_.front().entries.empty())
        return true;
    return !undoStack_.empty();
}

bool UndoManager::canRedo() const
{
    return !redoStack_.empty();
}

// The group is already off its stack and owned here, so actions that strip or clear the stacks do
// not disturb the entries being run.
void UndoManager::run(Group group, bool undoingNow)
{
    post(undoingNow ? willUndoChangeNotification : willRedoChangeNotification);
    (undoingNow ? undoing_ : redoing_) = true;
    // What the actions register goes, as one group under the same name, to the other stack.
    beginUndoGrouping();
    openGroups_.back().actionName = group.actionName;
    // Last registered runs first: if B was built on top of A, B has to be reverted before A can
    // be.
    for (auto it = group.entries.rbegin(); it != group.entries.rend(); ++it)
        it->action();
    // Taken off directly instead of through `endUndoGrouping`, so no close notification is posted
    // for it. If the actions registered nothing, there is nothing to push.
    Group inverse = std::move(openGroups_.back());
    openGroups_.pop_back();
    if (!inverse.entries.empty()) {
        if (undoingNow)
            redoStack_.push_back(std::move(inverse));
        else
            undoStack_.push_back(std::move(inverse));
    }
    (undoingNow ? undoing_ : redoing_) = false;
    post(undoingNow ? didUndoChangeNotification : didRedoChangeNotification);
}

void UndoManager::undo()
{
    // An action that calls `undo` or `redo` while a group is running is ignored.
    if (undoing_ || redoing_)
        return;
    if (eventGroupOpen_)
        closeEventGroup();
    if (!openGroups_.empty() || undoStack_.empty())
        return;
    Group group = std::move(undoStack_.back());
    undoStack_.pop_back();
    run(std::move(group), true);
}

void UndoManager::redo()
{
    if (undoing_ || redoing_)
        return;
    // An open event group means a fresh change, and registering it has already emptied the redo
    // stack.
    if (eventGroupOpen_)
        closeEventGroup();
    if (!openGroups_.empty() || redoStack_.empty())
        return;
    Group group = std::move(redoStack_.back());
    redoStack_.pop_back();
    run(std::move(group), false);
}

void UndoManager::setActionName(const QString& name)
{
    if (!openGroups_.empty())
        openGroups_.back().actionName = name;
    else if (!undoStack_.empty())
        undoStack_.back().actionName = name;
}

QString UndoManager::undoActionName() const
{
    if (eventGroupOpen_ && !openGroups_.empty())
        return openGroups_.front().actionName;
    return undoStack_.empty() ? QString() : undoStack_.back().actionName;
}

QString UndoManager::redoActionName() const
{
    return redoStack_.empty() ? QString() : redoStack_.back().actionName;
}

QString UndoManager::undoMenuItemTitle() const
{
    const QString name = undoActionName();
    return name.isEmpty() ? QStringLiteral("Undo") : QStringLiteral("Undo ") + name;
}

QString UndoManager::redoMenuItemTitle() const
{
    const QString name = redoActionName();
    return name.isEmpty() ? QStringLiteral("Redo") : QStringLiteral("Redo ") + name;
}

void UndoManager::removeAllActions()
{
    undoStack_.clear();
    redoStack_.clear();
    openGroups_.clear();
    // With the flag down, a timer still pending leaves later groups opened by hand alone.
    eventGroupOpen_ = false;
}

void UndoManager::removeAllActionsWithTarget(const void* target)
{
    auto strip = [target](std::vector<Group>& stack) {
        for (auto& g : stack)
            g.entries.erase(std::remove_if(g.entries.begin(), g.entries.end(),
                                           [target](const Entry& e) { return e.target == target; }),
                            g.entries.end());
        // Groups left without entries go, or an undo would use up a step on nothing. A null target
        // matches the entries registered without one.
        stack.erase(std::remove_if(stack.begin(), stack.end(), [](const Group& g) { return g.entries.empty(); }),
                    stack.end());
    };
    strip(undoStack_);
    strip(redoStack_);
    // Open groups are stripped but kept even when empty, since their matching end calls are still
    // to come.
    for (auto& g : openGroups_)
        g.entries.erase(std::remove_if(g.entries.begin(), g.entries.end(),
                                       [target](const Entry& e) { return e.target == target; }),
                        g.entries.end());
}

void UndoManager::setLevelsOfUndo(int levels)
{
    // Negative values become 0, which means no limit. Lowering the limit to 3 with 5 groups stored
    // drops the 2 oldest at once.
    levels_ = std::max(levels, 0);
    if (levels_ > 0 && int(undoStack_.size()) > levels_)
        undoStack_.erase(undoStack_.begin(), undoStack_.begin() + (int(undoStack_.size()) - levels_));
}

void UndoManager::post(const QString& name)
{
    postPlatformNotification(name, this);
}

} // namespace platform
