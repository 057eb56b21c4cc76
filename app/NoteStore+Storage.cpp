// Where the store lives on disk, how it loads, repairs and takes over older data, and how it saves.
#include "app/NoteStore.h"

#include "app/JSONCoding.h"

#include "platform/foundation/DurableFile.h"
#include "platform/foundation/ISO8601Date.h"
#include "platform/foundation/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>

#include <cerrno>

namespace velun {

using platform::Date;
using platform::UUID;

namespace {

constexpr double debounceDelay = 0.5;
const QString notesFileName = QStringLiteral("notes.json");
const QString legacyFileName = QStringLiteral("todos.json");

// What readFile() hands back. The bytes may be partial when `error` is set, so callers look at the
// error first.
struct ReadResult {
    QByteArray bytes;
    QString error; // empty when the read succeeded
};

ReadResult readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("The file \u201C%1\u201D couldn\u2019t be opened: %2").arg(path, file.errorString())};
    ReadResult result;
    // Room for the reader's padding, so that the bytes are read where they are instead of copied.
    const qsizetype expected = file.size();
    // Reserving first lets the resize stay within one allocation; the padding is spare capacity
    // and never counts towards the size.
    result.bytes.reserve(expected + readPadding);
    result.bytes.resize(expected);
    const qint64 got = file.read(result.bytes.data(), expected);
    // The end-of-file test catches growth: if 100 bytes were expected and the file now has 120,
    // the read still returns 100.
    if (got == expected && file.atEnd())
        return result;
    if (got >= 0) {
        // The file changed size while being read: take what it holds now.
        result.bytes.resize(got);
        result.bytes.append(file.readAll());
    }
    // A failed first read gives -1 and skips the block above; the second test catches a failure
    // inside readAll().
    if (got < 0 || file.error() != QFileDevice::NoError)
        result.error = QStringLiteral("The file \u201C%1\u201D couldn\u2019t be read: %2").arg(path, file.errorString());
    return result;
}

// "20250301T093000Z": the time in a form that sorts and is safe in any file name.
QString fileNameTimestamp()
{
    QString text = platform::ISO8601Date::string(Date::now());
    text.remove(u'-');
    text.remove(u':');
    return text;
}

} // namespace

// The older file is considered only at the default location; a store given its own path never
// migrates. Loading happens here, so construction may already write to disk.
NoteStore::NoteStore(std::optional<QString> storageURL, platform::TaskClock* clock, QObject* parent)
    : QObject(parent), clock_(clock)
{
    storageURL_ = storageURL ? *storageURL : appSupportFileURL(notesFileName);
    if (!storageURL)
        legacyStorageURL_ = appSupportFileURL(legacyFileName);
    load();
}

QString NoteStore::appSupportFileURL(const QString& fileName)
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // The XDG rules say a relative value is to be ignored.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Velun/") + fileName;
}

// Tries the current file, then the older one, then defaults. A good current file returns without a
// save here, while the other two outcomes are saved at once.
void NoteStore::load()
{
    const QFileInfo existing(storageURL_);
    if (existing.exists()) {
        ReadResult read = readFile(storageURL_);
        QString error = read.error;
        if (error.isEmpty()) {
            if (std::optional<StoragePayload> payload = StoragePayload::decode(std::move(read.bytes), &error)) {
                apply(*payload);
                return;
            }
        }
        platform::log(QStringLiteral("Velun failed to load notes: ") + error);
        // Whatever follows is saved at once; the file that could not be read must not be overwritten.
        setAsideUnreadableFile();
    }
    // Reached when the current file is absent and also when it was unreadable. The older file is
    // only read and stays where it is.
    if (legacyStorageURL_ && QFileInfo::exists(*legacyStorageURL_) && migrateLegacy(*legacyStorageURL_)) {
        persist();
        return;
    }
    resetToDefaults();
    persist();
}

// Moves the file out of the way of the next save. If that fails, it records the reason, which
// makes persist() refuse to write.
void NoteStore::setAsideUnreadableFile()
{
    const QString base = storageURL_ + QStringLiteral(".unreadable-") + fileNameTimestamp();
    std::optional<platform::FileError> failure;
    // Earlier copies are never replaced: a second one in the same second gets a number.
    for (int attempt = 1; attempt < 1000; ++attempt) {
        // Names run base, base-2, base-3 and so on.
        const QString target = attempt == 1 ? base : base + u'-' + QString::number(attempt);
        failure = platform::moveFileWithoutReplacing(storageURL_, target);
        if (!failure) {
            platform::log(QStringLiteral("Velun set aside the unreadable notes file as ") + target);
            return;
        }
        // Only a taken name is worth another try; other errors would not go away with a new
        // number.
        if (failure->code != EEXIST)
            break;
    }
    // `failure` is set here: success returns from inside the loop, which runs at least once.
    savingBlockedReason_ = failure->description;
    platform::log(QStringLiteral("Velun failed to set aside unreadable notes: ") + failure->description);
}

// Fills the store from a payload, repairing what doesn't fit together. The order matters: projects
// and notes go in before the selection, because note() and notes() are then asked about them.
// Nothing is saved here.
void NoteStore::apply(const StoragePayload& payload)
{
    const bool hasProjects = payload.projects && !payload.projects->empty();
    // Only a payload without both is replaced whole. Notes without projects get a new "Notes"
    // project below; projects without notes get one empty note.
    if (payload.notes.empty() && !hasProjects) {
        resetToDefaults();
        return;
    }
    std::vector<NoteProject> projects;
    if (hasProjects) {
        projects = *payload.projects;
    } else {
        const Date now = Date::now();
        projects.push_back(NoteProject{UUID(), QStringLiteral("Notes"), now, now});
    }
    // Taken before the list is moved into the store.
    const UUID fallbackProject = projects.front().id;
    QSet<UUID> projectIDs;
    for (const NoteProject& p : projects)
        projectIDs.insert(p.id);
    setProjects(std::move(projects));

    std::vector<Note> notes = payload.notes;
    for (Note& n : notes) {
        // Takes in notes with no project and notes naming one that isn't in the list, so none is
        // left out of reach.
        if (!n.projectID || !projectIDs.contains(*n.projectID))
            n.projectID = fallbackProject;
    }
    if (notes.empty()) {
        const Date now = Date::now();
        notes.push_back(Note{UUID(), fallbackProject, QStringLiteral("Untitled"), now, now, QString()});
    }
    setNotes(std::move(notes));

    std::optional<UUID> selectedProject;
    // A valid stored project wins, then the project of the selected note, then the first project.
    if (payload.selectedProjectID && projectIDs.contains(*payload.selectedProjectID))
        selectedProject = payload.selectedProjectID;
    else if (std::optional<Note> selected = note(payload.selectedNoteID))
        selectedProject = selected->projectID;
    else
        selectedProject = fallbackProject;
    setSelectedProjectID(selectedProject);

    // The stored note counts only if it belongs to the selected project. With project A selected
    // and a note of B stored, the first note of A is chosen; a project without notes leaves none
    // selected.
    const std::vector<Note> projectNotes = this->notes(selectedProject);
    std::optional<UUID> selectedNote;
    if (payload.selectedNoteID) {
        for (const Note& n : projectNotes) {
            if (n.id == *payload.selectedNoteID) {
                selectedNote = n.id;
                break;
            }
        }
    }
    if (!selectedNote && !projectNotes.empty())
        selectedNote = projectNotes.front().id;
    setSelectedNoteID(selectedNote);
}

void NoteStore::resetToDefaults()
{
    const Date now = Date::now();
    const NoteProject project{UUID(), QStringLiteral("Notes"), now, now};
    const Note first{UUID(), project.id, QStringLiteral("Untitled"), now, now, QString()};
    setProjects({project});
    setNotes({first});
    setSelectedProjectID(project.id);
    setSelectedNoteID(first.id);
}

// Turns each older item into a project of its own holding one note. An item titled "Groceries"
// becomes the project "Groceries" with an "Untitled" note carrying its text. Returns false,
// leaving the store untouched, when the file can't be read or decoded.
bool NoteStore::migrateLegacy(const QString& from)
{
    ReadResult read = readFile(from);
    QString error = read.error;
    std::optional<LegacyStoragePayload> legacy;
    if (error.isEmpty())
        legacy = LegacyStoragePayload::decode(std::move(read.bytes), &error);
    if (!legacy) {
        platform::log(QStringLiteral("Velun failed to migrate notes: ") + error);
        return false;
    }
    StoragePayload payload;
    payload.projects.emplace();
    for (const Note& item : legacy->projects) {
        payload.projects->push_back(NoteProject{item.id, item.title, item.createdAt, item.updatedAt});
        // Project and note share the item's id, which is why the single older selection can serve
        // as both selections below.
        payload.notes.push_back(Note{item.id, item.id, QStringLiteral("Untitled"), item.createdAt, item.updatedAt, item.text});
    }
    payload.selectedProjectID = legacy->selectedProjectID;
    payload.selectedNoteID = legacy->selectedProjectID;
    apply(payload);
    return true;
}

// Writes the whole store at once. Failures are only logged, and the data stays in memory for a
// later save.
void NoteStore::persist()
{
    if (savingBlockedReason_) {
        platform::log(QStringLiteral("Velun failed to save notes: the unreadable notes file could not be set aside (")
                      + *savingBlockedReason_ + u')');
        return;
    }
    std::optional<platform::FileError> failure = platform::createDirectories(QFileInfo(storageURL_).absolutePath());
    if (!failure) {
        const JSONWriter::Pieces document = encoder_.encode(projects_, selectedProjectID_, notes_, selectedNoteID_);
        failure = platform::writeFileDurably(storageURL_, document.views());
    }
    if (failure) {
        platform::log(QStringLiteral("Velun failed to save notes: ") + failure->description);
        return;
    }
    // Counts only writes that succeeded.
    ++saveCount_;
}

// Each call restarts the wait, so changes at 0, 0.3 and 0.6 seconds lead to one save at about 1.1.
void NoteStore::schedulePersist()
{
    pendingPersist_.cancel();
    // The task may fire after the store is gone, so it must not hold a plain pointer.
    QPointer<NoteStore> weakStore(this);
    pendingPersist_ = platform::DelayedTask::start(
        debounceDelay,
        [weakStore] {
            if (weakStore)
                weakStore->persist();
        },
        clock_);
}

// Saves now, even when nothing was waiting. The pending task is cancelled first so that it doesn't
// write the same state again.
void NoteStore::flushPendingSave()
{
    pendingPersist_.cancel();
    pendingPersist_ = platform::DelayedTask();
    persist();
}

} // namespace velun
