/*
 * Edits the notes and projects held in memory and keeps the selection in step with them. Changes
 * to the lists, text edits aside, are made on a copy that a setter swaps in before it emits its
 * signal, and the operation then ends in persist(). Text edits change the note in place and go
 * through schedulePersist() instead. Directly connected observers run inside the setters, so an
 * operation replaces the list first and selects afterwards, and it carries ids, indexes or copies
 * across a setter, since iterators into the old list are dead by then.
 */
#include "app/NoteStore.h"

#include "app/StringComparison.h"

#include "platform/foundation/StringRules.h"

#include <QSet>

#include <algorithm>

namespace velun {

using platform::Date;
using platform::UUID;

namespace {

// Base of the numbered titles of new notes, and the fallback when a note with a blank title is
// duplicated.
const QString untitled = QStringLiteral("Untitled");

// One clock reading fills both the creation and the update time, so a new note starts with the two
// equal.
Note makeNote(const UUID& projectID, const QString& title, const QString& text = QString())
{
    const Date now = Date::now();
    return Note{UUID(), projectID, title, now, now, text};
}

// The first candidate (base, then base + separator + 2, 3, ...) whose lower-cased form is not taken.
QString firstFreeName(const QString& first, const QString& numberedPrefix, const QSet<QString>& takenLowercased)
{
    // The plain name wins when it is free, otherwise the lowest free number does: with "untitled"
    // and "untitled 3" taken, "Untitled" becomes "Untitled 2". The set is finite, so the loop
    // below always reaches a free candidate.
    if (!takenLowercased.contains(lowercased(first)))
        return first;
    for (qint64 number = 2;; ++number) {
        const QString candidate = numberedPrefix + QString::number(number);
        if (!takenLowercased.contains(lowercased(candidate)))
            return candidate;
    }
}

} // namespace

NoteStore::~NoteStore()
{
    // The pending task holds the store weakly and would do nothing; cancelling just frees it sooner.
    pendingPersist_.cancel();
}

// The old list is gone once this returns, and so is anything that pointed into it. The signal
// comes after the assignment, so a slot that reads projects() sees the new list.
void NoteStore::setProjects(std::vector<NoteProject> projects)
{
    projects_ = std::move(projects);
    emit projectsChanged();
}

void NoteStore::setNotes(std::vector<Note> notes)
{
    notes_ = std::move(notes);
    emit notesChanged();
}

void NoteStore::setSelectedProjectID(std::optional<UUID> id)
{
    selectedProjectID_ = id;
    emit selectedProjectIDChanged();
}

// Checks neither that the note exists nor that it belongs to the selected project; callers keep
// the two selections matched.
void NoteStore::setSelectedNoteID(std::optional<UUID> id)
{
    selectedNoteID_ = id;
    emit selectedNoteIDChanged();
}

std::optional<NoteProject> NoteStore::project(const std::optional<UUID>& id) const
{
    if (!id)
        return std::nullopt;
    const auto found = std::find_if(projects_.begin(), projects_.end(), [&](const NoteProject& p) { return p.id == *id; });
    return found == projects_.end() ? std::nullopt : std::optional<NoteProject>(*found);
}

std::optional<Note> NoteStore::note(const std::optional<UUID>& id) const
{
    if (!id)
        return std::nullopt;
    const auto found = std::find_if(notes_.begin(), notes_.end(), [&](const Note& n) { return n.id == *id; });
    return found == notes_.end() ? std::nullopt : std::optional<Note>(*found);
}

std::vector<Note> NoteStore::notes(const std::optional<UUID>& inProject) const
{
    std::vector<Note> result;
    if (!inProject)
        return result;
    for (const Note& n : notes_) {
        // Compares two optionals: inProject holds a value here, so a note without a project never
        // matches.
        if (n.projectID == inProject)
            result.push_back(n);
    }
    // Newest first matters beyond display: selectProject(), deleteProject() and
    // selectionAfterDeleting() take front() as the note to select.
    std::stable_sort(result.begin(), result.end(), [](const Note& a, const Note& b) { return a.createdAt > b.createdAt; });
    return result;
}

void NoteStore::createNote()
{
    if (projects_.empty())
        resetToDefaults();
    // Tested after the possible reset, so that it judges the selection as the reset left it.
    if (!selectedProjectID_)
        return;
    Note created = makeNote(*selectedProjectID_, uniqueNoteTitle(selectedProjectID_));
    // Read before the note is moved into the list. The list is published before the selection, so
    // an observer of the selection change can already look the note up.
    const UUID createdID = created.id;
    std::vector<Note> notes = notes_;
    notes.insert(notes.begin(), std::move(created));
    setNotes(std::move(notes));
    setSelectedNoteID(createdID);
    persist();
}

void NoteStore::createProject(const QString& named)
{
    const QString name = platform::trimmed(named);
    if (name.isEmpty())
        return;
    // Compares with the trimmed name, so " Work " finds an existing "work"; the first match in
    // list order wins.
    for (const NoteProject& existing : projects_) {
        if (equalsIgnoringCase(existing.name, name)) {
            selectProject(existing.id);
            return;
        }
    }
    const Date now = Date::now();
    const NoteProject created{UUID(), name, now, now};
    std::vector<NoteProject> projects = projects_;
    projects.push_back(created);
    setProjects(std::move(projects));
    setSelectedProjectID(created.id);

    // Needs no search for a free title: the project's id is new, so no other note is in it.
    Note first = makeNote(created.id, untitled);
    const UUID firstID = first.id;
    std::vector<Note> notes = notes_;
    notes.insert(notes.begin(), std::move(first));
    setNotes(std::move(notes));
    setSelectedNoteID(firstID);
    persist();
}

void NoteStore::selectProject(const UUID& id)
{
    if (selectedProjectID_ == id)
        return;
    setSelectedProjectID(id);
    const std::vector<Note> projectNotes = notes(id);
    // A project without notes clears the note selection; keeping it would leave a note of another
    // project selected.
    setSelectedNoteID(projectNotes.empty() ? std::nullopt : std::optional<UUID>(projectNotes.front().id));
    persist();
}

void NoteStore::renameProject(const UUID& id, const QString& to)
{
    const QString trimmed = platform::trimmed(to);
    if (trimmed.isEmpty())
        return;
    const auto found = std::find_if(projects_.begin(), projects_.end(), [&](const NoteProject& p) { return p.id == id; });
    if (found == projects_.end())
        return;
    // The project's own name does not count as taken, so "work" can become "Work". If another
    // project is called "Home", renaming to "home" gives "home 2".
    const QString name = uniqueProjectName(trimmed, id);
    // This comparison heeds case: a change of case alone goes through, while an identical name
    // leaves the update time and the file untouched.
    if (name == found->name)
        return;
    std::vector<NoteProject> projects = projects_;
    NoteProject& renamed = projects[size_t(found - projects_.begin())];
    renamed.name = name;
    renamed.updatedAt = Date::now();
    setProjects(std::move(projects));
    persist();
}

// Ids are taken by value: callers often pass one that lives in the lists this replaces.
void NoteStore::deleteProject(UUID id)
{
    // Keeps at least one project in the list. The choice of the next project below relies on it,
    // because size() - 1 would wrap around on an empty list.
    if (projects_.size() < 2)
        return;
    const auto found = std::find_if(projects_.begin(), projects_.end(), [&](const NoteProject& p) { return p.id == id; });
    if (found == projects_.end())
        return;
    const size_t position = size_t(found - projects_.begin());
    // Collected before the notes are dropped; afterwards nothing would tell whether the selected
    // note was one of them.
    QSet<UUID> removedNoteIDs;
    for (const Note& n : notes_) {
        if (n.projectID == id)
            removedNoteIDs.insert(n.id);
    }

    std::vector<NoteProject> projects = projects_;
    projects.erase(projects.begin() + qsizetype(position));
    setProjects(std::move(projects));
    std::vector<Note> notes = notes_;
    std::erase_if(notes, [&](const Note& n) { return n.projectID == id; });
    setNotes(std::move(notes));

    // Either half of the selection is enough. When neither was removed, the selection stays as it
    // is.
    const bool selectionRemoved =
        selectedProjectID_ == id || (selectedNoteID_ && removedNoteIDs.contains(*selectedNoteID_));
    if (selectionRemoved) {
        // After the erase, position names the project that followed the deleted one. Of A, B, C,
        // deleting B (1) selects C; deleting C gives min(2, 1) = 1, which is B.
        const NoteProject& next = projects_[std::min(position, projects_.size() - 1)];
        setSelectedProjectID(next.id);
        const std::vector<Note> nextNotes = this->notes(next.id);
        setSelectedNoteID(nextNotes.empty() ? std::nullopt : std::optional<UUID>(nextNotes.front().id));
    }
    persist();
}

void NoteStore::selectNote(const Note& selected)
{
    // A copy: the note handed in may be one of the store's own, which observers may replace.
    const Note note = selected;
    if (selectedNoteID_ == note.id)
        return;
    setSelectedNoteID(note.id);
    // Skipped when the project stays the same, so its signal is not emitted for nothing. A note
    // without a project clears the project selection.
    if (selectedProjectID_ != note.projectID)
        setSelectedProjectID(note.projectID);
    persist();
}

void NoteStore::updateNoteText(const UUID& id, const QString& text)
{
    const auto found = std::find_if(notes_.begin(), notes_.end(), [&](const Note& n) { return n.id == id; });
    // Stopping on equal text keeps a repeated write from changing the update time or restarting
    // the delayed save.
    if (found == notes_.end() || found->text == text)
        return;
    const size_t position = size_t(found - notes_.begin());
    // Edited in place: copying every note on each keystroke would cost in proportion to the whole store.
    notes_[position].text = text;
    notes_[position].updatedAt = Date::now();
    // Emitted by hand because the edit in place bypasses setNotes().
    emit notesChanged();
    schedulePersist();
}

void NoteStore::duplicateNote(const UUID& id)
{
    const auto found = std::find_if(notes_.begin(), notes_.end(), [&](const Note& n) { return n.id == id; });
    // A note without a project is not duplicated, since makeNote() needs a project id.
    if (found == notes_.end() || !found->projectID)
        return;
    const size_t position = size_t(found - notes_.begin());
    // Copied because setNotes() below discards the element that found points to, and the project
    // id is still needed after it.
    const Note source = *found;
    Note copy = makeNote(*source.projectID, uniqueCopyTitle(source, source.projectID), source.text);
    const UUID copyID = copy.id;
    std::vector<Note> notes = notes_;
    // Inserting at the note's own index pushes the original one place back. The copy has a new
    // creation time, so notes(project) still sorts it by that and not by this place.
    notes.insert(notes.begin() + qsizetype(position), std::move(copy));
    setNotes(std::move(notes));
    setSelectedProjectID(source.projectID);
    setSelectedNoteID(copyID);
    persist();
}

void NoteStore::moveNote(UUID id, UUID toProject)
{
    if (!project(toProject))
        return;
    const auto found = std::find_if(notes_.begin(), notes_.end(), [&](const Note& n) { return n.id == id; });
    if (found == notes_.end() || found->projectID == toProject)
        return;
    const size_t position = size_t(found - notes_.begin());
    std::vector<Note> notes = notes_;
    // Only the project and the update time change; the note keeps its place in the list and its
    // creation time.
    notes[position].projectID = toProject;
    notes[position].updatedAt = Date::now();
    setNotes(std::move(notes));
    if (selectedNoteID_ == id)
        setSelectedProjectID(toProject);
    persist();
}

void NoteStore::deleteNote(const UUID& id)
{
    const auto found = std::find_if(notes_.begin(), notes_.end(), [&](const Note& n) { return n.id == id; });
    if (found == notes_.end())
        return;
    const size_t position = size_t(found - notes_.begin());
    const Note removed = *found;
    std::vector<Note> notes = notes_;
    notes.erase(notes.begin() + qsizetype(position));
    setNotes(std::move(notes));
    // Uses the saved copy, because id may refer to the note just removed from the store. The
    // selection is worked out after setNotes(), so the removed note cannot be chosen again.
    if (selectedNoteID_ == removed.id)
        setSelectedNoteID(selectionAfterDeleting(removed, position));
    persist();
}

// Titles need to be unique within one project only; the same title may occur in another.
QString NoteStore::uniqueNoteTitle(const std::optional<UUID>& inProject) const
{
    QSet<QString> taken;
    for (const Note& n : notes_) {
        if (n.projectID == inProject)
            taken.insert(lowercased(n.title));
    }
    return firstFreeName(untitled, untitled + u' ', taken);
}

QString NoteStore::uniqueCopyTitle(const Note& note, const std::optional<UUID>& inProject) const
{
    QString base = platform::trimmed(note.title);
    if (base.isEmpty())
        base = untitled;
    QSet<QString> taken;
    for (const Note& n : notes_) {
        if (n.projectID == inProject)
            taken.insert(lowercased(n.title));
    }
    // Copying "Plan" twice gives "Plan Copy" and "Plan Copy 2"; copying "Plan Copy" itself gives
    // "Plan Copy Copy".
    return firstFreeName(base + QStringLiteral(" Copy"), base + QStringLiteral(" Copy "), taken);
}

QString NoteStore::uniqueProjectName(const QString& name, const UUID& excluding) const
{
    QSet<QString> taken;
    for (const NoteProject& p : projects_) {
        if (p.id != excluding)
            taken.insert(lowercased(p.name));
    }
    return firstFreeName(name, name + u' ', taken);
}

std::optional<UUID> NoteStore::selectionAfterDeleting(const Note& removed, size_t at) const
{
    // A note that had no project falls back on the selected project for its successor.
    const std::optional<UUID> projectID = removed.projectID ? removed.projectID : selectedProjectID_;
    const std::vector<Note> projectNotes = notes(projectID);
    if (!projectNotes.empty())
        return projectNotes.front().id;
    if (notes_.empty())
        return std::nullopt;
    // Reached when the project has no notes left. The index is clamped: removing index 3 of four
    // notes leaves three, and min(3, 2) = 2 picks the last. The check for an empty list above
    // keeps size() - 1 from wrapping around.
    return notes_[std::min(at, notes_.size() - 1)].id;
}

} // namespace velun
