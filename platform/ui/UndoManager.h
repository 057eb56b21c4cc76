#pragma once

// Undo and redo stacks of grouped actions, in the shape the editor expects: groups (opened by
// hand or, by default, one per turn of the event loop), undoing and redoing flags, action names,
// and notifications around each undo and redo.

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace platform {

class UndoManager {
public:
    /// Posted (object: the undo manager) just before and right after an undo or a redo, and
    /// after the outermost group closes.
    static const QString willUndoChangeNotification;
    static const QString didUndoChangeNotification;
    static const QString willRedoChangeNotification;
    static const QString didRedoChangeNotification;
    static const QString didCloseUndoGroupNotification;

    UndoManager();
    ~UndoManager();
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    /// Records `action` to be run by the next undo (or, while undoing, by the next redo).
    /// `target` identifies the owner for `removeAllActionsWithTarget`. Without an open group
    /// and with `groupsByEvent`, a group is opened that closes at the end of this event-loop
    /// turn. Ignored while registration is disabled.
    void registerUndo(std::function<void()> action, const void* target = nullptr);

    void beginUndoGrouping();
    /// Closes the innermost group; an empty outermost group is dropped.
    void endUndoGrouping();
    int groupingLevel() const { return int(openGroups_.size()); }
    /// Whether registrations outside a group open one per event-loop turn (true by default).
    bool groupsByEvent() const { return groupsByEvent_; }
    void setGroupsByEvent(bool on) { groupsByEvent_ = on; }

    bool canUndo() const;
    bool canRedo() const;
    /// Undoes the last group (closing an open event group first). Does nothing when there is
    /// nothing to undo or a group opened by hand is still open.
    void undo();
    void redo();
    bool isUndoing() const { return undoing_; }
    bool isRedoing() const { return redoing_; }

    /// Names the group being recorded (the last closed one when none is open).
    void setActionName(const QString& name);
    QString undoActionName() const;
    QString redoActionName() const;
    /// "Undo" or "Undo " + the action name; likewise for redo.
    QString undoMenuItemTitle() const;
    QString redoMenuItemTitle() const;

    void removeAllActions();
    void removeAllActionsWithTarget(const void* target);

    void disableUndoRegistration() { ++disabled_; }
    void enableUndoRegistration()
    {
        if (disabled_ > 0)
            --disabled_;
    }
    bool isUndoRegistrationEnabled() const { return disabled_ == 0; }

    /// The most groups kept on the undo stack (0: no limit).
    int levelsOfUndo() const { return levels_; }
    void setLevelsOfUndo(int levels);

private:
    struct Entry {
        std::function<void()> action;
        const void* target = nullptr;
    };
    struct Group {
        std::vector<Entry> entries;
        QString actionName;
    };

    void closeEventGroup();
    void pushClosedGroup(Group group);
    void run(Group group, bool undoing);
    void post(const QString& name);

    std::vector<Group> undoStack_;
    std::vector<Group> redoStack_;
    std::vector<Group> openGroups_;
    bool eventGroupOpen_ = false;
    bool groupsByEvent_ = true;
    bool undoing_ = false;
    bool redoing_ = false;
    int disabled_ = 0;
    int levels_ = 0;
    std::shared_ptr<bool> alive_;
};

} // namespace platform
