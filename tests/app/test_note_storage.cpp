// Loading, repairing, migrating and saving the notes file.
#include "StoreTestSupport.h"

#include "app/NoteStore.h"

#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace velun;
using platform::UUID;

namespace {

using test::id;
using test::project;
using test::uuid;

// Builds the JSON of one note. Project number 0 leaves the key out. The day is n % 28 + 1, so note
// 3 is dated 2025-02-04 and note 4 2025-02-05: up to 27, a higher number means a newer note, which
// the selection tests build on. The text goes in as it is and must already be fit for a JSON
// string.
QByteArray note(int n, int projectNumber, const char* text = "")
{
    // The fragment brings its own comma, so the object stays valid JSON with or without it.
    const QString projectKey =
        projectNumber ? QStringLiteral(R"("projectID": "%1",)").arg(id(projectNumber)) : QString();
    return QStringLiteral(R"({"id": "%1", %2 "title": "t%1", "text": "%3", "createdAt": "2025-02-%4T00:00:00Z"})")
        .arg(id(n), projectKey, QString::fromUtf8(text))
        .arg(n % 28 + 1, 2, 10, QChar(u'0'))
        .toUtf8();
}

// Sorted by name, so that two listings can be compared as a whole.
QStringList setAsideFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("notes.json.unreadable-*")}, QDir::Files, QDir::Name);
}

struct NoteStorageTest : ::testing::Test {
    // The order of these members matters: path is computed from home, which must be built first.
    // The clock belongs to the fixture and so outlives the stores, which are locals of the test
    // bodies and hold a pointer to it.
    test::TemporaryHome home;
    QString path = home.path(QStringLiteral("store/notes.json"));
    platform::ManualTaskClock clock;

    // Without a path the store uses its default location in the temporary home, where it also
    // looks for a legacy file.
    std::unique_ptr<NoteStore> openDefault() { return std::make_unique<NoteStore>(std::nullopt, &clock); }
    // The file has to be written first, because the store loads it while being constructed.
    std::unique_ptr<NoteStore> open(const QByteArray& json)
    {
        test::writeFile(path, json);
        return std::make_unique<NoteStore>(path, &clock);
    }
    // ASSERT leaves only this helper, not the calling test. It is still needed here, since the
    // lines after it index the first element of both lists.
    static void expectDefaults(const NoteStore& store)
    {
        ASSERT_EQ(store.projects().size(), 1u);
        ASSERT_EQ(store.notes().size(), 1u);
        EXPECT_EQ(store.projects()[0].name, QStringLiteral("Notes"));
        EXPECT_EQ(store.notes()[0].title, QStringLiteral("Untitled"));
        EXPECT_TRUE(store.notes()[0].text.isEmpty());
        EXPECT_EQ(store.notes()[0].projectID, store.projects()[0].id);
        EXPECT_EQ(store.selectedProjectID(), store.projects()[0].id);
        EXPECT_EQ(store.selectedNoteID(), store.notes()[0].id);
    }
};

} // namespace

TEST_F(NoteStorageTest, FirstStartWritesTheDefaultsIntoANewFolder)
{
    // Makes sure the folder is really absent, so that its later existence is the work of the
    // store.
    ASSERT_FALSE(QFileInfo::exists(home.velunFolder()));
    auto store = openDefault();
    expectDefaults(*store);
    EXPECT_EQ(store->storageURL(), home.notesFile());
    EXPECT_EQ(store->legacyStorageURL(), home.legacyFile());
    // The constructor itself has saved the defaults; no change was made by the test.
    EXPECT_EQ(store->saveCount(), 1);
    ASSERT_TRUE(QFileInfo(home.notesFile()).isFile());
    auto reopened = openDefault();
    // Default ids are made anew for a new store, so an equal id shows that the second store read
    // the file. Its count of 0 shows that a plain load doesn't write.
    EXPECT_EQ(reopened->projects()[0].id, store->projects()[0].id);
    EXPECT_EQ(reopened->saveCount(), 0);
}

TEST_F(NoteStorageTest, LoadRepairs)
{
    // No notes and no projects: the defaults, in memory only.
    {
        // This file can be read and is merely empty, so in contrast to a first start nothing is
        // saved and the bytes stay as they were.
        const QByteArray json = R"({"notes": []})";
        auto store = open(json);
        expectDefaults(*store);
        EXPECT_EQ(store->saveCount(), 0);
        EXPECT_EQ(test::readAll(path), json);
    }
    // A project without notes gets one empty note, selected.
    {
        auto store = open("{\"projects\": [" + project(1, "Work") + "], \"notes\": []}");
        ASSERT_EQ(store->notes().size(), 1u);
        EXPECT_EQ(store->notes()[0].title, QStringLiteral("Untitled"));
        EXPECT_EQ(store->notes()[0].projectID, uuid(1));
        EXPECT_EQ(store->selectedProjectID(), uuid(1));
        EXPECT_EQ(store->selectedNoteID(), store->notes()[0].id);
    }
    // Notes without any project move into a new project "Notes".
    {
        // Note 2 names project 7, which isn't in the file, and note 3 names none. They are dated
        // 2025-02-03 and 2025-02-04, so note 3 is the one to be selected.
        auto store = open("{\"projects\": [], \"notes\": [" + note(2, 7) + "," + note(3, 0) + "]}");
        ASSERT_EQ(store->projects().size(), 1u);
        EXPECT_EQ(store->projects()[0].name, QStringLiteral("Notes"));
        for (const Note& n : store->notes())
            EXPECT_EQ(n.projectID, store->projects()[0].id);
        EXPECT_EQ(store->selectedNoteID(), uuid(3)) << "the newest";
    }
    // A stray or missing project id goes to the first project; the file changes only at the next save.
    {
        const QByteArray json = "{\"projects\": [" + project(1, "A") + "," + project(2, "B") + "], \"notes\": [" +
                                note(3, 9) + "," + note(4, 0) + "," + note(5, 2) + "]}";
        auto store = open(json);
        EXPECT_EQ(store->note(uuid(3))->projectID, uuid(1));
        EXPECT_EQ(store->note(uuid(4))->projectID, uuid(1));
        EXPECT_EQ(store->note(uuid(5))->projectID, uuid(2));
        // The JSON holds no updatedAt, so it was read as createdAt; a repair that touched the note
        // would make the two differ.
        EXPECT_EQ(store->note(uuid(3))->updatedAt, store->note(uuid(3))->createdAt) << "other fields stay";
        EXPECT_EQ(test::readAll(path), json);
        // Creating a note saves at once and writes the whole store, which carries the repaired
        // project ids into the file.
        store->createNote();
        // Looks at note 4, which had no project in the file. Sorted keys put projectID, text and
        // title on neighbouring lines, so one search string ties the new project to that note.
        EXPECT_TRUE(test::readAll(path).contains("\"projectID\": \"" + id(1).toUtf8() + "\",\n      \"text\": \"\",\n      \"title\": \"t" + id(4).toUtf8()));
    }
}

TEST_F(NoteStorageTest, LoadSelection)
{
    const QByteArray projects = "[" + project(1, "A") + "," + project(2, "B") + "]";
    const QByteArray notes = "[" + note(3, 1) + "," + note(4, 1) + "," + note(5, 2) + "," + note(6, 2) + "]";
    // Notes 3 and 4 are in project 1, notes 5 and 6 in project 2. A known selected project wins;
    // otherwise the project of the selected note is taken, and failing that the first one. The
    // selected note is kept only if it lies in that project, else the newest note there takes its
    // place. So project 99 with note 5 gives 2 and 5, while project 1 with note 5 gives 1 and 4.
    const struct {
        const char* extra;
        int project;
        int note;
    } cases[] = {
        {"", 1, 4},
        {R"(, "selectedProjectID": "00000000-0000-4000-8000-000000000099", "selectedNoteID": "00000000-0000-4000-8000-000000000005")", 2, 5},
        {R"(, "selectedNoteID": "00000000-0000-4000-8000-000000000005")", 2, 5},
        {R"(, "selectedProjectID": "00000000-0000-4000-8000-000000000001", "selectedNoteID": "00000000-0000-4000-8000-000000000005")", 1, 4},
        {R"(, "selectedProjectID": "00000000-0000-4000-8000-000000000002", "selectedNoteID": "00000000-0000-4000-8000-000000000099")", 2, 6},
        {R"(, "selectedProjectID": "00000000-0000-4000-8000-000000000002")", 2, 6},
    };
    for (const auto& c : cases) {
        auto store = open("{\"projects\": " + projects + ", \"notes\": " + notes + c.extra + "}");
        EXPECT_EQ(store->selectedProjectID(), uuid(c.project)) << c.extra;
        EXPECT_EQ(store->selectedNoteID(), uuid(c.note)) << c.extra;
    }
}

TEST_F(NoteStorageTest, RoundTripFileShape)
{
    // The keys "colour" and "future" are unknown, so they are read past and gone after the next
    // save. The lower-case id is written back in upper case, and the selections made while loading
    // appear although the input has none.
    auto store = open(R"({"notes": [{"id": "00000000-0000-4000-8000-00000000000a", "projectID": "00000000-0000-4000-8000-000000000001",
        "title": "Plan", "text": "- [ ] \"go\"\n", "createdAt": "2025-03-01T09:30:00Z", "updatedAt": "2025-03-02T10:00:00Z"}],
        "projects": [{"id": "00000000-0000-4000-8000-000000000001", "name": "Work", "createdAt": "2025-03-01T09:00:00Z",
        "updatedAt": "2025-03-01T09:00:00Z", "colour": "ignored"}], "future": true})");
    store->flushPendingSave();
    EXPECT_EQ(test::readAll(path), QByteArray(R"({
  "notes": [
    {
      "createdAt": "2025-03-01T09:30:00Z",
      "id": "00000000-0000-4000-8000-00000000000A",
      "projectID": "00000000-0000-4000-8000-000000000001",
      "text": "- [ ] \"go\"\n",
      "title": "Plan",
      "updatedAt": "2025-03-02T10:00:00Z"
    }
  ],
  "projects": [
    {
      "createdAt": "2025-03-01T09:00:00Z",
      "id": "00000000-0000-4000-8000-000000000001",
      "name": "Work",
      "updatedAt": "2025-03-01T09:00:00Z"
    }
  ],
  "selectedNoteID": "00000000-0000-4000-8000-00000000000A",
  "selectedProjectID": "00000000-0000-4000-8000-000000000001"
}
)"));

    // Dates made now carry fractions of a second; after a restart they read back whole.
    store->createNote();
    // Copied by value, because the store that owns the note is released on the next line. A new
    // note stands at the front of the list.
    const Note created = store->notes().front();
    store.reset();
    NoteStore reopened(path, &clock);
    const Note read = *reopened.note(created.id);
    // A time ending in .75 seconds, for instance, reads back as the whole second before it, so the
    // dates can't be compared directly.
    EXPECT_EQ(read.createdAt.secondsSince1970, std::floor(created.createdAt.secondsSince1970));
    EXPECT_EQ(read.title, created.title);
    EXPECT_EQ(reopened.selectedNoteID(), created.id);
}

TEST_F(NoteStorageTest, UnreadableNotesFileIsLoggedAndSetAsideByteForByte)
{
    // The first content breaks the rules in several ways, including a byte that is never valid in
    // UTF-8; the second is sound JSON that lacks only the required "notes".
    const QByteArray corrupt = "{\"notes\": [ {\"title\": 12} ], \"projects\": \xff broken";
    const QByteArray missingNotes = R"({"projects": []})";
    for (const QByteArray& bytes : {corrupt, missingNotes}) {
        test::writeFile(home.notesFile(), bytes);
        // Has to exist before the store is opened, since the messages are logged during
        // construction. A new capture per round keeps lines[0] and lines[1] to this round.
        test::LogCapture log;
        auto store = openDefault();
        const QStringList lines = log.lines();
        ASSERT_GE(lines.size(), 2);
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Velun failed to load notes: The data couldn"))) << lines[0];
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Velun set aside the unreadable notes file as "))) << lines[1];
        expectDefaults(*store);
        // With the old file out of the way, the defaults are saved under the usual name; the next
        // round then overwrites them with its own bytes.
        EXPECT_EQ(store->saveCount(), 1);
    }
    // Both copies are kept, each exactly as it was, and later saves leave them alone.
    const QStringList copies = setAsideFiles(home.velunFolder());
    // Two copies mean that the second one got a name of its own and didn't replace the first.
    ASSERT_EQ(copies.size(), 2);
    QList<QByteArray> kept;
    for (const QString& name : copies)
        kept.append(test::readAll(home.velunFolder() + u'/' + name));
    // The name order needn't match the order in which the files were set aside, so the contents
    // are looked up in either position.
    EXPECT_TRUE(kept.contains(corrupt));
    EXPECT_TRUE(kept.contains(missingNotes));
    auto store = openDefault();
    store->createProject(QStringLiteral("Later"));
    store->flushPendingSave();
    EXPECT_EQ(setAsideFiles(home.velunFolder()), copies);
    EXPECT_EQ(test::readAll(home.velunFolder() + u'/' + copies[0]), kept[0]);
}

TEST_F(NoteStorageTest, UnreadableNotesFileGivesWayToTheLegacyContents)
{
    test::writeFile(home.notesFile(), "not json");
    test::writeFile(home.legacyFile(), R"({"projects": [{"title": "Old", "text": "kept"}]})");
    auto store = openDefault();
    ASSERT_EQ(store->projects().size(), 1u);
    EXPECT_EQ(store->projects()[0].name, QStringLiteral("Old"));
    EXPECT_EQ(store->notes()[0].text, QStringLiteral("kept"));
    // The legacy file is used although a notes file existed, because that one couldn't be read. It
    // is set aside first, and the migrated notes are then saved in its place.
    EXPECT_EQ(setAsideFiles(home.velunFolder()).size(), 1);
    EXPECT_TRUE(test::readAll(home.notesFile()).contains("\"kept\""));
}

TEST_F(NoteStorageTest, NothingIsWrittenWhenTheUnreadableFileCannotBeSetAside)
{
    // A name so long that no longer name fits beside it: moving it aside must fail.
    const QString longPath = home.path(QStringLiteral("store/") + QString(240, u'n') + QStringLiteral(".json"));
    // The name has 245 characters. Adding ".unreadable-" makes at least 257, more than the 255
    // bytes that common file systems allow for one name.
    test::writeFile(longPath, "{broken");
    test::LogCapture log;
    NoteStore store(longPath, &clock);
    expectDefaults(store);
    // Tries to save again. Together with the attempt during construction this gives the two
    // failure lines checked below, and the unreadable bytes must outlast both.
    store.createProject(QStringLiteral("More"));
    EXPECT_EQ(test::readAll(longPath), QByteArray("{broken"));
    // Counts only saves that succeeded.
    EXPECT_EQ(store.saveCount(), 0);
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("Velun failed to set aside unreadable notes: ")).size(), 1);
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("Velun failed to save notes: ")).size(), 2);
}

TEST_F(NoteStorageTest, SaveFailureIsLoggedAndTheStoreCarriesOn)
{
    // No folder can be made where a regular file has the name, so saving fails whatever rights the
    // test runs with.
    test::writeFile(home.path(QStringLiteral("blocker")), "a file where a folder should be");
    test::LogCapture log;
    NoteStore store(home.path(QStringLiteral("blocker/notes.json")), &clock);
    expectDefaults(store);
    store.createProject(QStringLiteral("Work"));
    // The new project stays in memory although saving it failed.
    EXPECT_EQ(store.projects().size(), 2u);
    const QStringList failures = log.linesStartingWith(QStringLiteral("Velun failed to save notes: "));
    ASSERT_EQ(failures.size(), 2);
    EXPECT_TRUE(failures[0].contains(QStringLiteral("blocker"))) << failures[0];
    EXPECT_EQ(store.saveCount(), 0);
}

TEST_F(NoteStorageTest, LegacyMigration)
{
    const QByteArray legacy = R"({"projects": [
        {"id": "00000000-0000-4000-8000-000000000001", "title": "Work", "text": "a", "createdAt": "2024-01-01T00:00:00Z"},
        {"id": "00000000-0000-4000-8000-000000000002", "name": "Home", "notes": "b"}],
        "selectedProjectID": "00000000-0000-4000-8000-000000000002"})";
    test::writeFile(home.legacyFile(), legacy);
    // Noted before the store opens, so that even rewriting the legacy file with equal bytes would
    // show.
    const QDateTime legacyModified = QFileInfo(home.legacyFile()).lastModified();
    auto store = openDefault();
    ASSERT_EQ(store->projects().size(), 2u);
    EXPECT_EQ(store->projects()[0].name, QStringLiteral("Work"));
    EXPECT_EQ(store->projects()[1].name, QStringLiteral("Home"));
    // An old item becomes a project and a note with the same id, hence uuid(1) finds the note of
    // the first project.
    EXPECT_EQ(store->projects()[0].createdAt, store->note(uuid(1))->createdAt);
    ASSERT_EQ(store->notes().size(), 2u);
    // The old title went to the project name, so the note starts with the default title while the
    // old text moves into it.
    EXPECT_EQ(store->note(uuid(1))->title, QStringLiteral("Untitled"));
    EXPECT_EQ(store->note(uuid(1))->text, QStringLiteral("a"));
    EXPECT_EQ(store->note(uuid(1))->projectID, uuid(1));
    EXPECT_EQ(store->note(uuid(2))->text, QStringLiteral("b"));
    EXPECT_EQ(store->selectedProjectID(), uuid(2));
    // Only a project was selected in the old file; its one note becomes the selected note.
    EXPECT_EQ(store->selectedNoteID(), uuid(2));
    EXPECT_EQ(store->saveCount(), 1);
    EXPECT_TRUE(QFileInfo(home.notesFile()).isFile());
    EXPECT_EQ(test::readAll(home.legacyFile()), legacy);
    EXPECT_EQ(QFileInfo(home.legacyFile()).lastModified(), legacyModified);

    // Once the notes file exists, the legacy file is not read again.
    store->renameProject(uuid(1), QStringLiteral("Job"));
    // The rename was saved at once. A store that went back to the legacy file would show "Work"
    // again.
    EXPECT_EQ(openDefault()->projects()[0].name, QStringLiteral("Job"));
}

TEST_F(NoteStorageTest, LegacyItemWithoutIdSharesANewIdWithItsNote)
{
    test::writeFile(home.legacyFile(), R"({"projects": [{"title": "Solo", "text": "x"}]})");
    auto store = openDefault();
    ASSERT_EQ(store->projects().size(), 1u);
    // The id is made once for the item and used for both; making one for the project and another
    // for the note would break this.
    EXPECT_EQ(store->notes()[0].id, store->projects()[0].id);
    EXPECT_EQ(store->notes()[0].projectID, store->projects()[0].id);
}

TEST_F(NoteStorageTest, UnreadableLegacyFileIsLoggedAndTheDefaultsFollow)
{
    // Valid JSON without the required "projects" list, so the logged reason must name that key.
    const QByteArray legacy = R"({"selectedProjectID": null})";
    test::writeFile(home.legacyFile(), legacy);
    test::LogCapture log;
    auto store = openDefault();
    const QStringList failures = log.linesStartingWith(QStringLiteral("Velun failed to migrate notes: "));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains(QStringLiteral("projects"))) << failures[0];
    expectDefaults(*store);
    // In contrast to an unreadable notes file, the legacy file stays in place under its own name.
    EXPECT_EQ(test::readAll(home.legacyFile()), legacy);
}

TEST_F(NoteStorageTest, ExplicitLocationNeverReadsALegacyFile)
{
    // Two tempting files are laid out, one beside the given path and one at the default legacy
    // location. The path itself has no file, so the defaults show that neither was taken.
    test::writeFile(home.path(QStringLiteral("store/todos.json")), R"({"projects": [{"title": "Old"}]})");
    test::writeFile(home.legacyFile(), R"({"projects": [{"title": "Old"}]})");
    NoteStore store(path, &clock);
    EXPECT_FALSE(store.legacyStorageURL());
    expectDefaults(store);
}

TEST_F(NoteStorageTest, DebouncedSave)
{
    auto store = open("{\"projects\": [" + project(1, "A") + "], \"notes\": [" + note(2, 1) + "]}");
    // Ten edits 0.1 seconds apart: the loop ends at 1.0, with the last edit at 0.9. No save by
    // then means that an edit restarts the wait, as the first one is already a full second old.
    for (int i = 0; i < 10; ++i) {
        store->updateNoteText(uuid(2), QStringLiteral("edit %1").arg(i));
        clock.advance(0.1);
    }
    EXPECT_EQ(store->saveCount(), 0);
    // Now 0.49 seconds have passed since the last edit, and 0.51 after the next step. This
    // brackets the delay of half a second without resting on an exact sum of fractions.
    clock.advance(0.39);
    EXPECT_EQ(store->saveCount(), 0);
    clock.advance(0.02);
    EXPECT_EQ(store->saveCount(), 1);
    EXPECT_TRUE(test::readAll(path).contains("\"edit 9\""));
    // A single save covers all ten edits, and nothing is left to run later.
    clock.advance(10);
    EXPECT_EQ(store->saveCount(), 1);
    EXPECT_TRUE(store->pendingPersist().isFinished()) << "a finished task stays until replaced or flushed";
}

TEST_F(NoteStorageTest, FlushSavesAtOnceAndTheCancelledTaskSavesNothing)
{
    auto store = open("{\"projects\": [" + project(1, "A") + "], \"notes\": [" + note(2, 1) + "]}");
    store->flushPendingSave();
    EXPECT_EQ(store->saveCount(), 1) << "a flush saves even when nothing was pending";
    store->updateNoteText(uuid(2), QStringLiteral("before quitting"));
    clock.advance(0.2);
    store->flushPendingSave();
    EXPECT_EQ(store->saveCount(), 2);
    // A flush clears the handle, whereas a task that ran by itself leaves a finished one behind.
    EXPECT_FALSE(store->pendingPersist().isValid());
    EXPECT_TRUE(test::readAll(path).contains("\"before quitting\""));
    // Goes well past the moment when the cancelled save was due, 0.3 seconds after the flush.
    clock.advance(1);
    EXPECT_EQ(store->saveCount(), 2);
}

TEST_F(NoteStorageTest, ImmediateSaveLeavesThePendingSaveInPlace)
{
    auto store = open("{\"projects\": [" + project(1, "A") + "], \"notes\": [" + note(2, 1) + "]}");
    store->updateNoteText(uuid(2), QStringLiteral("typed"));
    // A rename saves at once and writes the whole store, so the typed text that was still waiting
    // is in the file too.
    store->renameProject(uuid(1), QStringLiteral("Renamed"));
    EXPECT_EQ(store->saveCount(), 1);
    const QByteArray afterRename = test::readAll(path);
    EXPECT_TRUE(afterRename.contains("\"typed\""));
    // The delayed save from the typing still runs at its own time. It raises the count to 2 but
    // writes the same bytes, as nothing changed since the rename.
    clock.advance(0.5);
    EXPECT_EQ(store->saveCount(), 2);
    EXPECT_EQ(test::readAll(path), afterRename);
}

TEST_F(NoteStorageTest, ReleasedStoreSavesNothing)
{
    auto store = open("{\"projects\": [" + project(1, "A") + "], \"notes\": [" + note(2, 1) + "]}");
    const QByteArray before = test::readAll(path);
    store->updateNoteText(uuid(2), QStringLiteral("lost on purpose"));
    // Releasing the store doesn't flush it, so the waiting edit is dropped. The clock lives on and
    // is moved past the due time; the delayed task must neither write the file nor touch the
    // released store.
    store.reset();
    clock.advance(1);
    EXPECT_EQ(test::readAll(path), before);
}
