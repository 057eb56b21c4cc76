// The store's operations: naming, selection and which of them save.
#include "StoreTestSupport.h"

#include "app/NoteStore.h"

#include <gtest/gtest.h>

#include <memory>

using namespace velun;
using platform::UUID;

namespace {

using test::id;
using test::project;
using test::uuid;

// Notes are created a day apart by their number, so a higher number is newer.
QByteArray note(int n, int projectNumber, const char* title, const char* text = "")
{
    // The first arg call fills %1 to %4 in one pass, and the second fills both %5 places with the
    // day, padded to two digits: note 3 gets 2025-02-04. The day wraps after 28, so numbers order
    // by age only up to 27; note 28 falls back to 02-01. Title and text go in unescaped, so a test
    // can pass a JSON escape such as \n but must not pass a bare quote.
    return QStringLiteral(R"({"id": "%1", "projectID": "%2", "title": "%3", "text": "%4",
        "createdAt": "2025-02-%5T00:00:00Z", "updatedAt": "2025-02-%5T00:00:00Z"})")
        .arg(id(n), id(projectNumber), QString::fromUtf8(title), QString::fromUtf8(text))
        .arg(n % 28 + 1, 2, 10, QChar(u'0'))
        .toUtf8();
}

// Notes keep the order given here in the file, and the tests rely on it wherever a rule depends on
// a note's place in the list.
QByteArray document(const QList<QByteArray>& projects, const QList<QByteArray>& notes, int selectedProject = 0,
                    int selectedNote = 0)
{
    QByteArray json = "{\"projects\": [" + projects.join(",") + "], \"notes\": [" + notes.join(",") + "]";
    // Zero leaves the key out of the file altogether, so number 0 cannot be used for a project or
    // note that is to be selected.
    if (selectedProject)
        json += ", \"selectedProjectID\": \"" + id(selectedProject).toUtf8() + "\"";
    if (selectedNote)
        json += ", \"selectedNoteID\": \"" + id(selectedNote).toUtf8() + "\"";
    return json + "}";
}

// Member order matters: path is built from home, and the clock must outlive the stores that hold
// its address. Each test keeps its stores in locals, which are destroyed before the fixture.
struct NoteStoreTest : ::testing::Test {
    test::TemporaryHome home;
    QString path = home.path(QStringLiteral("store/notes.json"));
    platform::ManualTaskClock clock;

    // Every store of a test opens the same path, so a second call overwrites the file under the
    // first store. Tests that open several finish with one before they open the next.
    std::unique_ptr<NoteStore> open(const QByteArray& json)
    {
        test::writeFile(path, json);
        auto store = std::make_unique<NoteStore>(path, &clock);
        // The count has to start at zero, since the tests then read it as the number of saves made
        // by their own operations.
        EXPECT_EQ(store->saveCount(), 0) << "a readable file is not written at load";
        return store;
    }

    static QStringList titles(const std::vector<Note>& notes)
    {
        QStringList result;
        for (const Note& n : notes)
            result.append(n.title);
        return result;
    }
    static QStringList names(const std::vector<NoteProject>& projects)
    {
        QStringList result;
        for (const NoteProject& p : projects)
            result.append(p.name);
        return result;
    }
};

} // namespace

// A title is taken when a note of the same project has it in any letter case; the number is the
// lowest free one from 2. With "Untitled" and "untitled 3" present, 2 is still free. "Untitled 2"
// in project B does not block that title in A, and " Untitled" with its leading space counts as a
// different title.
TEST_F(NoteStoreTest, CreateNoteNamesUniquelyWithinTheProject)
{
    const struct {
        QList<QByteArray> notes;
        const char* expected;
    } cases[] = {
        {{note(1, 1, "Untitled"), note(2, 1, "untitled 3")}, "Untitled 2"},
        {{note(1, 1, "Untitled"), note(2, 1, "Untitled 2")}, "Untitled 3"},
        {{note(1, 1, "UNTITLED"), note(2, 2, "Untitled 2")}, "Untitled 2"},
        {{note(1, 2, "Untitled")}, "Untitled"},
        {{note(1, 1, " Untitled")}, "Untitled"},
    };
    for (const auto& c : cases) {
        auto store = open(document({project(1, "A"), project(2, "B")}, c.notes, 1));
        store->createNote();
        // A new note goes to the front of the whole list, not just of its project, so front()
        // finds it in every case.
        EXPECT_EQ(store->notes().front().title, QString::fromUtf8(c.expected));
        EXPECT_EQ(store->selectedNoteID(), store->notes().front().id);
        EXPECT_EQ(store->notes().front().projectID, uuid(1));
        EXPECT_EQ(store->saveCount(), 1);
    }
}

// The selected project starts empty while B holds a note, so the first title has to come out as
// plain "Untitled" and the note in B must not be counted.
TEST_F(NoteStoreTest, CreateNoteTwiceInAnEmptyProject)
{
    auto store = open(document({project(1, "A"), project(2, "B")}, {note(3, 2, "x")}, 1));
    store->createNote();
    store->createNote();
    // The project's list runs newest first. The two notes may be made almost at the same moment,
    // but the later one also stands first in the store's list, which settles a tie.
    EXPECT_EQ(titles(store->notes(uuid(1))), (QStringList{QStringLiteral("Untitled 2"), QStringLiteral("Untitled")}));
    EXPECT_EQ(store->notes().front().title, QStringLiteral("Untitled 2"));
    EXPECT_EQ(store->selectedNoteID(), store->notes().front().id);
    EXPECT_EQ(store->saveCount(), 2);
    // The reference points into the store's list and is read only while no further operation runs.
    const Note& newest = store->notes().front();
    EXPECT_EQ(newest.createdAt, newest.updatedAt);
    EXPECT_TRUE(newest.text.isEmpty());
}

// Covers the three outcomes of one call: a new name adds a project with a first note, a known name
// selects the existing project, and a blank or already selected name does nothing.
TEST_F(NoteStoreTest, CreateProject)
{
    auto store = open(document({project(1, "Work")}, {note(2, 1, "x")}, 1));
    // All four signals write to one list, so their order across signals can be compared and not
    // only how often each came.
    std::vector<QString> signalOrder;
    QObject::connect(store.get(), &NoteStore::projectsChanged, [&] { signalOrder.push_back("projects"); });
    QObject::connect(store.get(), &NoteStore::notesChanged, [&] { signalOrder.push_back("notes"); });
    QObject::connect(store.get(), &NoteStore::selectedProjectIDChanged, [&] { signalOrder.push_back("project"); });
    QObject::connect(store.get(), &NoteStore::selectedNoteIDChanged, [&] { signalOrder.push_back("note"); });

    store->createProject(QStringLiteral("  Ideas \n"));
    EXPECT_EQ(names(store->projects()), (QStringList{QStringLiteral("Work"), QStringLiteral("Ideas")}));
    // Read only up to the next createProject, which may replace the list this reference points
    // into.
    const NoteProject& ideas = store->projects().back();
    EXPECT_EQ(store->selectedProjectID(), ideas.id);
    ASSERT_EQ(store->notes(ideas.id).size(), 1u);
    EXPECT_EQ(store->notes(ideas.id).front().title, QStringLiteral("Untitled"));
    EXPECT_EQ(store->selectedNoteID(), store->notes().front().id);
    // Each list is announced before the selection that points into it, so a listener that looks up
    // the new id finds its entry. The exact comparison also proves that each signal comes once.
    EXPECT_EQ(signalOrder, (std::vector<QString>{"projects", "project", "notes", "note"}));
    // The project, its first note and both selections are written in a single save.
    EXPECT_EQ(store->saveCount(), 1);

    // The name matches "Work" without regard to case. The existing project keeps its spelling, its
    // note 2 becomes the selected one, and the changed selection costs one save.
    store->createProject(QStringLiteral("work")); // selects the existing one
    EXPECT_EQ(store->projects().size(), 2u);
    EXPECT_EQ(store->selectedProjectID(), uuid(1));
    EXPECT_EQ(store->selectedNoteID(), uuid(2));
    EXPECT_EQ(store->saveCount(), 2);

    // Neither call changes the state: the first names the project that is already selected, the
    // second is empty once trimmed. The count therefore stays at 2.
    store->createProject(QStringLiteral("WORK")); // already selected: nothing
    store->createProject(QStringLiteral(" \t\n"));
    EXPECT_EQ(store->projects().size(), 2u);
    EXPECT_EQ(store->saveCount(), 2);
}

// The new name is trimmed, then compared with the other projects in any letter case. "  ideas  "
// becomes "ideas", meets project 2 and ends as "ideas 2" in the case that was typed. "work"
// passes, because a project does not clash with itself and a change of case is still a change.
// "IDEAS 3" meets "Ideas 3" and gets a suffix after the whole name, giving "IDEAS 3 2", since the
// number in it is not counted up.
TEST_F(NoteStoreTest, RenameProjectNames)
{
    const struct {
        const char* to;
        const char* expected; // null: nothing changes and nothing is saved
    } cases[] = {
        {"Ideas", "Ideas 2"}, {"  ideas  ", "ideas 2"}, {"work", "work"}, {"Work", nullptr},
        {"   ", nullptr},     {"Home", "Home"},         {"Ideas 2", "Ideas 2"}, {"IDEAS 3", "IDEAS 3 2"},
    };
    for (const auto& c : cases) {
        auto store = open(document({project(1, "Work"), project(2, "ideas"), project(3, "Ideas 3")}, {note(4, 1, "x")}, 1));
        // Holds the values from before the call, so that name and both dates can be compared after
        // it.
        const auto before = store->project(uuid(1));
        store->renameProject(uuid(1), QString::fromUtf8(c.to));
        const auto after = store->project(uuid(1));
        // An unchanged or blank name must leave the whole project equal, updatedAt included, and
        // must not save.
        if (!c.expected) {
            EXPECT_EQ(after, before) << c.to;
            EXPECT_EQ(store->saveCount(), 0) << c.to;
            continue;
        }
        EXPECT_EQ(after->name, QString::fromUtf8(c.expected)) << c.to;
        EXPECT_GT(after->updatedAt, before->updatedAt);
        EXPECT_EQ(after->createdAt, before->createdAt);
        EXPECT_EQ(store->projects().front().id, uuid(1)) << "keeps its place";
        EXPECT_EQ(store->saveCount(), 1) << c.to;
    }
    auto store = open(document({project(1, "Work")}, {note(4, 1, "x")}, 1));
    // An id that no project has is ignored without a save.
    store->renameProject(uuid(9), QStringLiteral("Other"));
    EXPECT_EQ(store->saveCount(), 0);
}

TEST_F(NoteStoreTest, DeleteProject)
{
    // Only one project: nothing.
    auto single = open(document({project(1, "A")}, {note(2, 1, "x")}, 1));
    // The store refuses to drop its last project, so at least one remains to hold new notes.
    single->deleteProject(uuid(1));
    EXPECT_EQ(single->projects().size(), 1u);
    EXPECT_EQ(single->saveCount(), 0);

    // The selected last project of three: the new last project and its newest note.
    auto store = open(document({project(1, "A"), project(2, "B"), project(3, "C")},
                               {note(4, 2, "older"), note(5, 2, "newer"), note(6, 3, "c"), note(7, 1, "a")}, 3, 6));
    // An unknown id leaves the count at zero, so the save counted below belongs to the real
    // deletion.
    store->deleteProject(uuid(9));
    EXPECT_EQ(store->saveCount(), 0);
    // C stood at index 2. After its removal the list ends at index 1, so the selection falls back
    // to the last project, B. Of B's notes 4 and 5 the second has the later date and is selected.
    // Note 6 goes with its project.
    store->deleteProject(uuid(3));
    EXPECT_EQ(names(store->projects()), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_FALSE(store->note(uuid(6)));
    EXPECT_EQ(store->selectedProjectID(), uuid(2));
    EXPECT_EQ(store->selectedNoteID(), uuid(5));
    EXPECT_EQ(store->saveCount(), 1);

    // An unselected project that holds no selected note: the selection stays, and it still saves.
    store->deleteProject(uuid(1));
    // The save is due because the project and its note 7 are gone, even though neither selected id
    // moved.
    EXPECT_EQ(store->selectedProjectID(), uuid(2));
    EXPECT_EQ(store->selectedNoteID(), uuid(5));
    EXPECT_EQ(store->saveCount(), 2);

    // The selected project in the middle: the project that takes its place.
    auto middle = open(document({project(1, "A"), project(2, "B"), project(3, "C")}, {note(4, 2, "b")}, 2, 4));
    // B stood at index 1, and C moves up into that place and is selected. C has no notes, so the
    // selected note becomes empty instead of pointing at a note elsewhere.
    middle->deleteProject(uuid(2));
    EXPECT_EQ(middle->selectedProjectID(), uuid(3));
    EXPECT_FALSE(middle->selectedNoteID());
}

// Losing the selected note counts as losing the selection, even when the deleted project was not
// the selected one.
TEST_F(NoteStoreTest, DeleteProjectHoldingTheSelectedNoteOfAnotherProject)
{
    // Reached through deleteNote: the selected note may lie outside the selected project.
    auto store = open(document({project(1, "A"), project(2, "B"), project(3, "C")},
                               {note(4, 1, "a"), note(5, 2, "b")}, 1, 4));
    store->deleteNote(uuid(4)); // A is now empty; the note at the same place (of B) is selected
    // These two conditions are the setup for the deletion below; if either failed, the rest would
    // test a different case, so the test stops here.
    ASSERT_EQ(store->selectedNoteID(), uuid(5));
    ASSERT_EQ(store->selectedProjectID(), uuid(1));
    store->deleteProject(uuid(2));
    // A is still present and was selected, yet the choice follows the index of the deleted
    // project: B was at 1, and C is there now.
    EXPECT_EQ(store->selectedProjectID(), uuid(3)) << "the project now at B's place";
    EXPECT_FALSE(store->selectedNoteID());
}

TEST_F(NoteStoreTest, OperationsTakeIdsThatLiveInTheStoresOwnLists)
{
    // Views pass ids straight from the store's lists, which each operation replaces; under the
    // address sanitizer a reference kept into the old list is a use after free.
    auto store = open(document({project(1, "A"), project(2, "B"), project(3, "C")},
                               {note(4, 1, "a"), note(5, 2, "b"), note(6, 3, "c")}, 2, 5));
    ASSERT_EQ(store->notes()[1].id, uuid(5));
    // Both arguments refer to elements of the store's own lists, so the operation has to be done
    // with them, or have copied them, before it replaces a list.
    store->moveNote(store->notes()[1].id, store->projects()[0].id);
    EXPECT_EQ(store->note(uuid(5))->projectID, uuid(1));
    EXPECT_EQ(store->selectedProjectID(), uuid(1)) << "the selected note moved, and its project with it";
    // Moving note 5 did not change its place, so index 2 is still note 6. Here a whole note from
    // the list is the argument, and its project C is selected with it.
    store->selectNote(store->notes()[2]);
    EXPECT_EQ(store->selectedNoteID(), uuid(6));
    EXPECT_EQ(store->selectedProjectID(), uuid(3));
    // Index 1 is B, which is empty by now. Its id lives in the very list the deletion shrinks.
    store->deleteProject(store->projects()[1].id);
    EXPECT_EQ(names(store->projects()), (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
    EXPECT_TRUE(store->note(uuid(5))) << "the moved note left B before B went";
}

TEST_F(NoteStoreTest, SelectProjectAndSelectNote)
{
    auto store = open(document({project(1, "A"), project(2, "B")},
                               {note(3, 1, "a"), note(4, 2, "old"), note(5, 2, "new")}, 1, 3));
    // Selecting what is already selected must not write the file.
    store->selectProject(uuid(1));
    EXPECT_EQ(store->saveCount(), 0);
    // The project's newest note is chosen, 5 rather than 4, and both changes share one save.
    store->selectProject(uuid(2));
    EXPECT_EQ(store->selectedNoteID(), uuid(5));
    EXPECT_EQ(store->saveCount(), 1);

    store->selectNote(*store->note(uuid(5)));
    EXPECT_EQ(store->saveCount(), 1);
    // Note 3 lies in the other project, so selecting it switches the project too, again with a
    // single save.
    store->selectNote(*store->note(uuid(3)));
    EXPECT_EQ(store->selectedNoteID(), uuid(3));
    EXPECT_EQ(store->selectedProjectID(), uuid(1));
    EXPECT_EQ(store->saveCount(), 2);
}

TEST_F(NoteStoreTest, UpdateNoteTextDebouncesAndIgnoresNoChange)
{
    auto store = open(document({project(1, "A")}, {note(2, 1, "a", "same")}, 1, 2));
    // A copy, because the stored note is about to change and the old dates and title are needed
    // afterwards.
    const Note before = *store->note(uuid(2));
    store->updateNoteText(uuid(2), QStringLiteral("same"));
    store->updateNoteText(uuid(9), QStringLiteral("x"));
    // Equal text and an unknown id must not even schedule a save; checking the save count alone
    // would miss one that is merely waiting.
    EXPECT_FALSE(store->pendingPersist().isValid());
    store->updateNoteText(uuid(2), QStringLiteral("changed"));
    // The new text is in memory at once, while the file waits for the clock. The clock moves only
    // when the test advances it, so nothing can be written early.
    EXPECT_EQ(store->saveCount(), 0);
    const Note after = *store->note(uuid(2));
    EXPECT_EQ(after.text, QStringLiteral("changed"));
    EXPECT_GT(after.updatedAt, before.updatedAt);
    EXPECT_EQ(after.title, before.title);
    EXPECT_EQ(after.createdAt, before.createdAt);
    EXPECT_TRUE(store->pendingPersist().isPending());
    // Advancing by 0.5 is enough to end the wait, and the change produces exactly one save.
    clock.advance(0.5);
    EXPECT_EQ(store->saveCount(), 1);
}

// The source title is trimmed, falls back to "Untitled" when blank, and gets " Copy". If that is
// taken in the same project in any letter case, a number follows. An existing " Copy" is not
// recognised, so "Plan Copy" gives "Plan Copy Copy". In the last case the "Plan Copy" in project B
// does not count.
TEST_F(NoteStoreTest, DuplicateNote)
{
    const struct {
        QList<QByteArray> notes;
        int source;
        const char* expected;
    } cases[] = {
        {{note(3, 1, "Plan")}, 3, "Plan Copy"},
        {{note(3, 1, "Plan"), note(4, 1, "plan copy")}, 3, "Plan Copy 2"},
        {{note(3, 1, "Plan Copy")}, 3, "Plan Copy Copy"},
        {{note(3, 1, "  \\n")}, 3, "Untitled Copy"}, // a title of white space and a line break
        {{note(3, 1, " Plan "), note(4, 2, "Plan Copy")}, 3, "Plan Copy"},
    };
    for (const auto& c : cases) {
        // Project B is selected although the source lies in A, so the check below shows that
        // duplicating also moves the selection to the source's project.
        auto store = open(document({project(1, "A"), project(2, "B")}, c.notes, 2));
        // The index of the source before the call. The copy takes this index and pushes the source
        // to the next one.
        const auto position = std::find_if(store->notes().begin(), store->notes().end(),
                                           [&](const Note& n) { return n.id == uuid(c.source); }) - store->notes().begin();
        store->duplicateNote(uuid(c.source));
        const Note& copy = store->notes()[size_t(position)];
        EXPECT_EQ(copy.title, QString::fromUtf8(c.expected));
        EXPECT_EQ(store->notes()[size_t(position) + 1].id, uuid(c.source)) << "directly before its source";
        EXPECT_EQ(copy.text, store->note(uuid(c.source))->text);
        // In the second case note 4 is newer than the source, so the copy can only come first if
        // it is dated newer than both and does not keep the source's date.
        EXPECT_EQ(store->notes(uuid(1)).front().id, copy.id) << "heads its project";
        EXPECT_EQ(store->selectedProjectID(), uuid(1));
        EXPECT_EQ(store->selectedNoteID(), copy.id);
        EXPECT_EQ(store->saveCount(), 1);
    }
    auto store = open(document({project(1, "A")}, {note(3, 1, "x")}, 1));
    store->duplicateNote(uuid(9));
    EXPECT_EQ(store->saveCount(), 0);
}

// Three calls that cannot move anything come first and must not save. The two real moves then
// differ only in whether the note is the selected one.
TEST_F(NoteStoreTest, MoveNote)
{
    auto store = open(document({project(1, "A"), project(2, "B")}, {note(3, 1, "a"), note(4, 1, "b")}, 1, 4));
    store->moveNote(uuid(3), uuid(1)); // own project
    store->moveNote(uuid(3), uuid(9)); // no such project
    store->moveNote(uuid(9), uuid(2)); // no such note
    EXPECT_EQ(store->saveCount(), 0);

    const Note before = *store->note(uuid(3));
    store->moveNote(uuid(3), uuid(2)); // not selected: the selection stays
    EXPECT_EQ(store->note(uuid(3))->projectID, uuid(2));
    EXPECT_GT(store->note(uuid(3))->updatedAt, before.updatedAt);
    // Only the note's project changes; its index in the store's list stays 0.
    EXPECT_EQ(store->notes().front().id, uuid(3)) << "keeps its place";
    EXPECT_EQ(store->selectedProjectID(), uuid(1));
    EXPECT_EQ(store->saveCount(), 1);

    store->moveNote(uuid(4), uuid(2)); // selected: the selection follows
    EXPECT_EQ(store->selectedProjectID(), uuid(2));
    EXPECT_EQ(store->selectedNoteID(), uuid(4));
    EXPECT_EQ(store->saveCount(), 2);
}

// When the selected note goes, the newest note left in its project is taken. Failing that, the
// note now at the same index is taken, or the last one if the index is past the end. With no notes
// left, nothing is selected.
TEST_F(NoteStoreTest, DeleteNoteSelectionRule)
{
    // The project still has notes: its newest.
    auto store = open(document({project(1, "A"), project(2, "B")},
                               {note(3, 1, "a"), note(4, 1, "b"), note(5, 1, "c"), note(6, 2, "d")}, 1, 5));
    store->deleteNote(uuid(5));
    // Notes 3 and 4 remain in A, and 4 has the later date.
    EXPECT_EQ(store->selectedNoteID(), uuid(4));
    EXPECT_EQ(store->saveCount(), 1);
    // An unselected note: the selection stays, and it saves.
    store->deleteNote(uuid(3));
    EXPECT_EQ(store->selectedNoteID(), uuid(4));
    EXPECT_EQ(store->saveCount(), 2);
    // The project's last note while others remain: the note now at its place, in another project.
    store->deleteNote(uuid(4));
    // The list was 4, 6 and note 4 stood at index 0, where 6 is now. The selected project stays A,
    // so project and note may disagree after a deletion.
    EXPECT_EQ(store->selectedNoteID(), uuid(6));
    EXPECT_EQ(store->selectedProjectID(), uuid(1));
    EXPECT_EQ(store->projects().size(), 2u);
    store->deleteNote(uuid(9));
    // The call with the unknown id adds nothing: three deletions, three saves.
    EXPECT_EQ(store->saveCount(), 3);

    // The removed note was the last of `notes`: the (new) last note.
    auto tail = open(document({project(1, "A"), project(2, "B")}, {note(3, 2, "x"), note(4, 2, "y"), note(5, 1, "z")}, 1, 5));
    // Note 5 stood at index 2 and only two notes remain, so the last one, 4, is taken.
    tail->deleteNote(uuid(5));
    EXPECT_EQ(tail->selectedNoteID(), uuid(4));

    // The only note of the store.
    auto only = open(document({project(1, "A")}, {note(3, 1, "x")}, 1, 3));
    only->deleteNote(uuid(3));
    EXPECT_TRUE(only->notes().empty());
    EXPECT_FALSE(only->selectedNoteID());
    EXPECT_EQ(only->projects().size(), 1u);
    // The project survives its last note, so a new note still has somewhere to go.
    only->createNote();
    EXPECT_EQ(only->notes().size(), 1u);
}

TEST_F(NoteStoreTest, Queries)
{
    QByteArray sameTime1 = note(3, 1, "first");
    QByteArray sameTime2 = note(31, 1, "second"); // 31 % 28 + 1 == 4: the day of note 3
    auto store = open(document({project(1, "A")}, {sameTime1, note(5, 1, "newest"), sameTime2}, 1));
    // Sorted by date from newest to oldest, with equal dates kept in list order: "first" stands
    // before "second" in the file and stays so.
    EXPECT_EQ(titles(store->notes(uuid(1))),
              (QStringList{QStringLiteral("newest"), QStringLiteral("first"), QStringLiteral("second")}));
    // No project means no notes, not the notes of all projects.
    EXPECT_TRUE(store->notes(std::nullopt).empty());
    EXPECT_TRUE(store->notes(uuid(9)).empty());
    EXPECT_FALSE(store->note(std::nullopt));
    EXPECT_FALSE(store->project(std::nullopt));
    EXPECT_EQ(store->project(uuid(1))->name, QStringLiteral("A"));
    EXPECT_EQ(store->saveCount(), 0);
}
