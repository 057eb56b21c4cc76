#pragma once

#include "app/Note.h"
#include "app/NoteProject.h"
#include "app/StoragePayload.h"

#include "platform/foundation/DelayedTask.h"

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace velun {

/// The one owner of all notes and projects and of the selection (one project and, within it, one note).
/// Every change made through its operations is saved: at once, except text edits, which are saved 0.5
/// seconds after the last one. An operation that finds nothing to do changes and saves nothing.
/// Main thread only. Each published property has its own change signal, emitted on every assignment.
class NoteStore : public QObject {
    Q_OBJECT

public:
    /// Builds the store over the notes file at `storageURL` (a file path) and loads it at once, which may
    /// write the file. Without a path it uses "notes.json" in the application-support folder and may take
    /// over the legacy "todos.json" beside it. `clock` drives the debounced save (the system's monotonic
    /// clock when none is given).
    explicit NoteStore(std::optional<QString> storageURL = std::nullopt, platform::TaskClock* clock = nullptr,
                       QObject* parent = nullptr);
    ~NoteStore() override;

    // Published state.
    const std::vector<NoteProject>& projects() const { return projects_; }
    const std::vector<Note>& notes() const { return notes_; }
    const std::optional<platform::UUID>& selectedProjectID() const { return selectedProjectID_; }
    const std::optional<platform::UUID>& selectedNoteID() const { return selectedNoteID_; }

    const QString& storageURL() const { return storageURL_; }
    /// The legacy file; only a store at the default location has one.
    const std::optional<QString>& legacyStorageURL() const { return legacyStorageURL_; }
    /// The debounced save last started (it may have run or been cancelled since); empty after a flush.
    const platform::DelayedTask& pendingPersist() const { return pendingPersist_; }

    /// The path of `fileName` in the folder "Velun" of the application-support folder:
    /// $XDG_DATA_HOME (default ~/.local/share).
    static QString appSupportFileURL(const QString& fileName);

    // Queries: change nothing, save nothing.
    /// The first project with `id`; none for no id.
    std::optional<NoteProject> project(const std::optional<platform::UUID>& id) const;
    /// The first note with `id`; none for no id.
    std::optional<Note> note(const std::optional<platform::UUID>& id) const;
    /// The notes of a project, newest created first; equal creation times keep their order in `notes()`.
    /// Empty for no id.
    std::vector<Note> notes(const std::optional<platform::UUID>& inProject) const;

    // Changes.
    /// Adds an empty note with a unique "Untitled" title to the selected project, at the front of
    /// `notes()`, and selects it. A store without projects first resets to its defaults; with no
    /// project selected nothing happens.
    void createNote();
    /// Makes a project of the trimmed name with one empty note and selects both; when a project of that
    /// name (ignoring case) exists it is selected instead. A blank name does nothing.
    void createProject(const QString& named);
    /// Selects the project and its newest note; nothing when it is already selected.
    void selectProject(const platform::UUID& id);
    /// Gives the project the trimmed name, made unique among the other projects with " 2", " 3", ...
    void renameProject(const platform::UUID& id, const QString& to);
    /// Removes the project and its notes; never the last project.
    void deleteProject(platform::UUID id);
    /// Selects the note and, when it differs, its project.
    void selectNote(const Note& note);
    /// Sets the text and update time of the note and restarts the debounced save; nothing is saved at
    /// once. An unknown id or an unchanged text does nothing.
    void updateNoteText(const platform::UUID& id, const QString& text);
    /// Adds a copy titled "<title> Copy" (made unique) directly before the note and selects it.
    void duplicateNote(const platform::UUID& id);
    /// Moves the note to another held project; the selection follows a selected note.
    void moveNote(platform::UUID id, platform::UUID toProject);
    /// Removes the note; a removed selected note passes the selection on.
    void deleteNote(const platform::UUID& id);

    /// Saves the whole store now. A failure is logged and leaves the store as it is.
    void persist();
    /// Cancels the pending debounced save and saves now, whether or not one was pending.
    void flushPendingSave();

    /// How many times the store wrote its file (successfully).
    int saveCount() const { return saveCount_; }

signals:
    void projectsChanged();
    void notesChanged();
    void selectedProjectIDChanged();
    void selectedNoteIDChanged();

private:
    void setProjects(std::vector<NoteProject> projects);
    void setNotes(std::vector<Note> notes);
    void setSelectedProjectID(std::optional<platform::UUID> id);
    void setSelectedNoteID(std::optional<platform::UUID> id);

    void schedulePersist();
    void load();
    void apply(const StoragePayload& payload);
    void resetToDefaults();
    bool migrateLegacy(const QString& from);
    void setAsideUnreadableFile();

    QString uniqueNoteTitle(const std::optional<platform::UUID>& inProject) const;
    QString uniqueCopyTitle(const Note& note, const std::optional<platform::UUID>& inProject) const;
    QString uniqueProjectName(const QString& name, const platform::UUID& excluding) const;
    std::optional<platform::UUID> selectionAfterDeleting(const Note& removed, size_t at) const;

    std::vector<NoteProject> projects_;
    std::vector<Note> notes_;
    std::optional<platform::UUID> selectedProjectID_;
    std::optional<platform::UUID> selectedNoteID_;
    QString storageURL_;
    std::optional<QString> legacyStorageURL_;
    platform::DelayedTask pendingPersist_;
    platform::TaskClock* clock_ = nullptr;
    /// Set when an unreadable notes file could not be moved aside: saving would overwrite it.
    std::optional<QString> savingBlockedReason_;
    // Keeps each note's JSON between saves, so that a save after an edit converts only what changed.
    StoragePayloadEncoder encoder_;
    int saveCount_ = 0;
};

} // namespace velun
