/*
 * Drives the small views of the widget (name form, add menu, project pill, note card) in
 * isolation, with callbacks that record into local counters and lists. Control runs from a
 * simulated key, click or menu choice through the view to its callback, and the test then compares
 * what was recorded. No store takes part, so a rename or delete ends at the callback and changes
 * no data. The pills additionally share one rename binding, which lives in their fixture and
 * decides which pill shows its popover. The copy tests write to the process-wide general
 * pasteboard, so they put known content there first or overwrite what is there.
 */
#include "ViewTestSupport.h"

#include "app/AddMenuView.h"
#include "app/NotePreviewCardView.h"
#include "app/ProjectNameInputView.h"
#include "app/ProjectPillView.h"
#include "app/WidgetDrawing.h"
#include "app/WidgetTheme.h"
#include "platform/ui/Label.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Popover.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

using namespace velun;
using platform::UUID;

namespace {

// The number picks the id through test::uuid, so tests tell projects apart by it rather than by
// name. One instant is read once and used for both dates, which keeps them equal.
NoteProject makeProject(int n, const QString& name)
{
    const platform::Date date = platform::Date::now();
    return NoteProject{test::uuid(n), name, date, date};
}

// The offset of 100 keeps note numbers apart from project numbers: note 1 asks for uuid 101, while
// the projects here use 1 to 3. Without a project the note belongs to none.
Note makeNote(int n, std::optional<UUID> project, const QString& text)
{
    const platform::Date date = platform::Date::now();
    return Note{test::uuid(100 + n), project, QStringLiteral("Untitled"), date, date, text};
}

} // namespace

// ---- The name form and the add menu -------------------------------------------------------

TEST(ProjectNameInputView, CommitsOnlyATrimmedNameThatIsNotBlank)
{
    // The form reports through two callbacks and holds no result of its own, so these two
    // variables are the whole record of what it did.
    QStringList committed;
    int cancels = 0;
    ProjectNameInputView form(QStringLiteral("Project name"), QStringLiteral("Add"),
                              [&](const QString& name) { committed << name; }, [&] { ++cancels; });
    form.show();
    EXPECT_EQ(form.field()->placeholderText(), QStringLiteral("Project name"));

    // These two spaces stay in the field for the next step, so the later name is typed after them
    // and the commit has leading blanks to strip.
    QTest::keyClicks(form.field(), QStringLiteral("  "));
    EXPECT_FALSE(form.canCommit());
    EXPECT_FALSE(form.commitButton()->isEnabled());
    // Return and the button are separate routes to a commit, so both are tried while the name is
    // blank. The list must stay empty after the two of them.
    QTest::keyClick(form.field(), Qt::Key_Return);
    test::click(form.commitButton());
    EXPECT_TRUE(committed.isEmpty());

    // Trimming touches the ends alone: the double space inside "Work  plans" must come through
    // unchanged.
    QTest::keyClicks(form.field(), QStringLiteral("Work  plans \t"));
    EXPECT_TRUE(form.commitButton()->isEnabled());
    QTest::keyClick(form.field(), Qt::Key_Return);
    ASSERT_EQ(committed, QStringList{QStringLiteral("Work  plans")});

    // A commit neither clears nor closes the form, so a second click hands over the same name
    // again and the list grows to 2. Closing is left to whoever shows the form.
    test::click(form.commitButton());
    EXPECT_EQ(committed.size(), 2);
    test::click(form.cancelButton());
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(committed.size(), 2);
}

// Focus can't be taken while the window is still being shown, so the form defers it to the event
// loop. The check before runTurns pins down that delay, and the one after it shows that the focus
// does arrive.
TEST(ProjectNameInputView, StartsWithItsTextAndTakesFocusOneTurnAfterShowing)
{
    QWidget window;
    // The window is the parent and deletes the form. Both callbacks are empty, which is fine as
    // long as nothing commits or cancels. The fifth argument is the text the field starts with.
    auto* form = new ProjectNameInputView(QStringLiteral("Project name"), QStringLiteral("Rename"), {}, {},
                                          QStringLiteral("Ideas"), &window);
    EXPECT_EQ(form->name(), QStringLiteral("Ideas"));
    EXPECT_EQ(form->field()->text(), QStringLiteral("Ideas"));
    window.show();
    // Qt gives keyboard focus to a widget only in an active window, so without this call the later
    // check could fail for reasons outside the form.
    window.activateWindow();
    EXPECT_FALSE(form->isFocused());
    test::runTurns();
    EXPECT_TRUE(form->isFocused());
}

// The menu has two modes, rows and name form, and swaps between them inside the same view. The
// name form exists in the second mode alone, so its pointer must be fetched again after each
// switch.
TEST(AddMenuView, NoteRowAddsANoteAndProjectRowOpensTheFormInPlace)
{
    int notes = 0;
    QStringList projects;
    AddMenuView menu([&] { ++notes; }, [&](const QString& name) { projects << name; });
    menu.show();
    EXPECT_EQ(menu.mode(), AddMenuMode::actions);
    EXPECT_EQ(menu.noteRow()->width(), 132);

    test::click(menu.noteRow());
    EXPECT_EQ(notes, 1);

    test::click(menu.projectRow());
    ASSERT_EQ(menu.mode(), AddMenuMode::projectName);
    // A fatal check, because the lines below dereference the pointer.
    ASSERT_TRUE(menu.nameInput());
    EXPECT_EQ(menu.nameInput()->commitTitle(), QStringLiteral("Add"));
    EXPECT_TRUE(menu.nameInput()->name().isEmpty());
    EXPECT_FALSE(menu.noteRow()->isVisible());

    // Cancel goes back to the rows and creates nothing.
    test::click(menu.nameInput()->cancelButton());
    EXPECT_EQ(menu.mode(), AddMenuMode::actions);
    // Leaving the form mode drops the form: nameInput() is null again, and a pointer kept from
    // before the cancel must not be used.
    EXPECT_FALSE(menu.nameInput());
    EXPECT_TRUE(menu.noteRow()->isVisible());
    EXPECT_TRUE(projects.isEmpty());

    // Opening the form a second time after a cancel must work as the first did. "  Garden "
    // arrives as "Garden", and the note count stays at 1, so the two rows don't trigger each
    // other's callback.
    test::click(menu.projectRow());
    QTest::keyClicks(menu.nameInput()->field(), QStringLiteral("  Garden "));
    QTest::keyClick(menu.nameInput()->field(), Qt::Key_Return);
    EXPECT_EQ(projects, QStringList{QStringLiteral("Garden")});
    EXPECT_EQ(notes, 1);
}

// ---- Project pills ------------------------------------------------------------------------

struct ProjectPillTest : ::testing::Test {
    // The id of the project being renamed, or nothing when no rename is open. As one value shared
    // by all pills of a test, it can name at most one of them.
    std::optional<UUID> renaming;
    // A getter and setter pair over the member above. Both capture the fixture, so pills built
    // from this binding read and write the same value and must not outlive the test.
    ProjectPillView::RenamingBinding binding{[this] { return renaming; }, [this](const std::optional<UUID>& v) {
                                                 renaming = v;
                                             }};
    NoteProject inbox = makeProject(1, QStringLiteral("Inbox"));
    NoteProject work = makeProject(2, QStringLiteral("Work"));
    WidgetPalette palette = WidgetTheme(WidgetTheme::glass).palette();
};

TEST_F(ProjectPillTest, ShowsTheNameAndRunsOnlyItsActionOnAClick)
{
    ProjectPillView pill(inbox, true, palette, false, binding);
    int clicks = 0;
    int newNotes = 0;
    pill.action = [&] { ++clicks; };
    pill.newNoteAction = [&] { ++newNotes; };
    pill.show();
    EXPECT_EQ(pill.toolTip(), QStringLiteral("Inbox"));
    // The pill sizes itself from its name and its selected state, so the ideal size must be asked
    // for with the same two values that the pill was built with.
    EXPECT_EQ(QSizeF(pill.size()), ProjectPillView::idealSize(QStringLiteral("Inbox"), true));
    test::click(&pill);
    EXPECT_EQ(clicks, 1);

    auto menu = pill.contextMenu();
    // A "-" in the list stands for a separator, so this comparison fixes the grouping of the
    // entries as well as their order.
    EXPECT_EQ(test::titles(*menu), (QStringList{QStringLiteral("New Note"), QStringLiteral("-"), QStringLiteral("Rename"),
                                                QStringLiteral("Copy Name"), QStringLiteral("-"),
                                                QStringLiteral("Delete Project")}));
    test::choose(*menu, QStringLiteral("New Note"));
    EXPECT_EQ(newNotes, 1);
    // The menu entry must not count as a click on the pill: clicks stays at 1 while newNotes goes
    // to 1.
    EXPECT_EQ(clicks, 1);

    // A long name stays on one line and widens the pill.
    const QString longName = QStringLiteral("A project with a really rather long name");
    // Configuring reuses the existing view, so both the width and the tooltip must be refreshed
    // from the new name instead of keeping those of "Inbox".
    pill.configure(makeProject(1, longName), false, palette, false);
    EXPECT_GT(pill.sizeHint().width(), 200);
    EXPECT_EQ(pill.toolTip(), longName);
}

TEST_F(ProjectPillTest, DeleteIsEnabledOnlyWhenItMayDelete)
{
    // The entry is present in both cases and differs in being enabled. Its action is run just for
    // the enabled case, where it must reach deleteAction once.
    for (bool canDelete : {false, true}) {
        ProjectPillView pill(inbox, true, palette, canDelete, binding);
        int deletes = 0;
        pill.deleteAction = [&] { ++deletes; };
        auto menu = pill.contextMenu();
        auto item = menu->itemWithTitle(QStringLiteral("Delete Project"));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->isEnabled, canDelete);
        if (canDelete) {
            platform::Menu::performAction(*item);
            EXPECT_EQ(deletes, 1);
        }
    }
}

TEST_F(ProjectPillTest, CopyNameLeavesOnlyTheNameOnThePasteboard)
{
    platform::Pasteboard& pasteboard = platform::Pasteboard::general();
    pasteboard.clearContents();
    // HTML is put there first so that the test can tell replacing from adding. If the copy merely
    // added plain text, the old markup would remain and a rich text paste would insert it.
    pasteboard.setString(QStringLiteral("<b>old</b>"), platform::PasteboardType::html);
    // The double space and the asterisks show that the name is copied as it stands, neither tidied
    // nor read as markup.
    ProjectPillView pill(makeProject(3, QStringLiteral("Plans  *2026*")), false, palette, true, binding);
    auto menu = pill.contextMenu();
    test::choose(*menu, QStringLiteral("Copy Name"));
    EXPECT_EQ(pasteboard.stringForType(platform::PasteboardType::string), QStringLiteral("Plans  *2026*"));
    EXPECT_FALSE(pasteboard.hasType(platform::PasteboardType::html));
}

// One rename moves through two steps: a menu choice or setRenamePresented changes the shared
// binding, then syncRenamePopover makes a pill's popover match it. The steps below walk this
// through opening, moving to another pill, dismissing, committing and cancelling.
TEST_F(ProjectPillTest, RenamePopoverFollowsTheSharedBinding)
{
    QWidget row;
    auto* a = new ProjectPillView(inbox, true, palette, true, binding, &row);
    auto* b = new ProjectPillView(work, false, palette, true, binding, &row);
    b->move(80, 0);
    QStringList renamed;
    a->renameAction = [&](const QString& name) { renamed << name; };
    row.show();
    // The test calls this after changing the binding, since it plays the part of the owner that
    // tells the pills. Both pills need it: one may have to close while the other opens.
    auto sync = [&] {
        a->syncRenamePopover();
        b->syncRenamePopover();
    };

    test::choose(*a->contextMenu(), QStringLiteral("Rename"));
    EXPECT_EQ(renaming, inbox.id);
    sync();
    ASSERT_TRUE(a->renameInput());
    EXPECT_EQ(a->renameInput()->name(), QStringLiteral("Inbox"));
    EXPECT_EQ(a->renameInput()->commitTitle(), QStringLiteral("Rename"));
    // B reads the same binding but finds A's id in it, so its popover stays shut.
    EXPECT_FALSE(b->renameInput());

    // Rename on B moves the binding; A's popover closes without clearing it.
    test::choose(*b->contextMenu(), QStringLiteral("Rename"));
    sync();
    EXPECT_EQ(renaming, work.id);
    EXPECT_FALSE(a->renameInput());
    EXPECT_TRUE(b->renameInput());

    // Dismissing A while the binding names B leaves it naming B.
    a->setRenamePresented(false);
    EXPECT_EQ(renaming, work.id);

    // The platform closing B's popover clears it.
    b->renamePopover()->close();
    // Closing the popover writes nothing back to the binding through the pill that it names,
    // without a sync. Contrast this with A above, whose dismissal was ignored because the binding
    // named B.
    EXPECT_EQ(renaming, std::nullopt);

    // Commit hands the typed name on and closes, whatever the store does with it.
    a->setRenamePresented(true);
    sync();
    ASSERT_TRUE(a->renameInput());
    // The field starts with "Inbox". Selecting it all makes the typing replace the old name, where
    // otherwise the new text would be added to it. " Home " is then trimmed to "Home".
    a->renameInput()->field()->selectAll();
    QTest::keyClicks(a->renameInput()->field(), QStringLiteral(" Home "));
    QTest::keyClick(a->renameInput()->field(), Qt::Key_Return);
    EXPECT_EQ(renamed, QStringList{QStringLiteral("Home")});
    EXPECT_EQ(renaming, std::nullopt);
    // The commit has already cleared the binding, but the check on the popover's content comes
    // after a sync, when the pill has caught up with it.
    sync();
    EXPECT_FALSE(a->renameInput());

    // Cancel clears it too.
    a->setRenamePresented(true);
    sync();
    test::click(a->renameInput()->cancelButton());
    EXPECT_EQ(renaming, std::nullopt);
    EXPECT_EQ(renamed.size(), 1);
}

// ---- Note cards ---------------------------------------------------------------------------

TEST(NotePreviewCardView, PreviewTextJoinsTheWords)
{
    // Runs of white space become one space and the ends are cut: "a\n\nb   c" gives "a b c". Line
    // separators, no-break, wide and next-line characters count as white space too. Markdown
    // markers stay. Text with nothing left gets the placeholder.
    const struct {
        QString text;
        QString preview;
    } cases[] = {
        {QString(), QStringLiteral("Empty note")},
        {QStringLiteral(" \n\t\n "), QStringLiteral("Empty note")},
        {QStringLiteral("a\n\nb   c"), QStringLiteral("a b c")},
        {QStringLiteral("  # Title\r\n- item\u2028next\u00a0word  "), QStringLiteral("# Title - item next word")},
        {QStringLiteral("\u3000wide\u2003space\u0085end"), QStringLiteral("wide space end")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NotePreviewCardView::previewText(c.text), c.preview) << c.text.toStdString();
}

// Supplies two projects with different ids, so that a card can be given its own project alone or
// together with another one to move to.
struct NoteCardTest : ::testing::Test {
    NoteProject inbox = makeProject(1, QStringLiteral("Inbox"));
    NoteProject work = makeProject(2, QStringLiteral("Work"));
    WidgetPalette palette = WidgetTheme(WidgetTheme::semi).palette();
};

TEST_F(NoteCardTest, CardLayoutKeepsTheMinimumHeightAndThreeLines)
{
    // The sidebar owns both cards as their parent and gives them a shown window to be clicked in.
    QWidget sidebar;
    sidebar.resize(132, 400);
    auto* shortCard = new NotePreviewCardView(makeNote(1, inbox.id, QStringLiteral("hi")), {inbox}, false, palette, &sidebar);
    QString words;
    // Sixty words are far more than three lines can hold at the widths used below, so the label
    // has to cut the text. The loop also leaves a trailing space, which the tooltip is expected to
    // drop.
    for (int i = 0; i < 60; ++i)
        words += QStringLiteral("word%1 ").arg(i);
    auto* longCard = new NotePreviewCardView(makeNote(2, inbox.id, words), {inbox}, true, palette, &sidebar);
    EXPECT_EQ(shortCard->heightForWidth(116), 46);
    // The height depends on the width, so it is asked for first and then applied together with
    // that same width.
    longCard->resize(116, longCard->heightForWidth(116));
    EXPECT_GT(longCard->height(), 46);
    EXPECT_EQ(longCard->previewLabel()->lines(100).size(), 3);
    // The cut affects the preview alone. The tooltip still carries the whole text, which is the
    // way to read the rest without opening the note.
    EXPECT_EQ(longCard->toolTip(), words.trimmed());

    int clicks = 0;
    shortCard->action = [&] { ++clicks; };
    shortCard->resize(116, 46);
    sidebar.show();
    test::click(shortCard);
    EXPECT_EQ(clicks, 1);
}

TEST_F(NoteCardTest, ContextMenuEntries)
{
    NotePreviewCardView card(makeNote(1, inbox.id, QStringLiteral("# Plan\n\n- **milk**")), {inbox, work}, false, palette);
    int duplicates = 0;
    int deletes = 0;
    std::vector<UUID> moves;
    card.duplicateAction = [&] { ++duplicates; };
    card.deleteAction = [&] { ++deletes; };
    // Keeps the id and not the project, since the id is enough to tell which entry was chosen.
    card.moveAction = [&](const NoteProject& p) { moves.push_back(p.id); };

    auto menu = card.contextMenu();
    EXPECT_EQ(test::titles(*menu), (QStringList{QStringLiteral("Duplicate"), QStringLiteral("Copy Text"),
                                                QStringLiteral("Move to Project"), QStringLiteral("-"),
                                                QStringLiteral("Delete")}));
    test::choose(*menu, QStringLiteral("Duplicate"));
    test::choose(*menu, QStringLiteral("Delete"));
    EXPECT_EQ(duplicates, 1);
    EXPECT_EQ(deletes, 1);

    // "Copy Text" copies the stored text, markers and line breaks included.
    platform::Pasteboard::general().setString(QStringLiteral("<i>x</i>"), platform::PasteboardType::html);
    test::choose(*menu, QStringLiteral("Copy Text"));
    EXPECT_EQ(platform::Pasteboard::general().stringForType(platform::PasteboardType::string),
              QStringLiteral("# Plan\n\n- **milk**"));
    EXPECT_FALSE(platform::Pasteboard::general().hasType(platform::PasteboardType::html));

    // The note's own project is ticked and disabled; the others can be chosen.
    auto move = menu->itemWithTitle(QStringLiteral("Move to Project"));
    // Stops the test here if the entry, its enabled state or its submenu is missing, because the
    // lines below dereference them.
    ASSERT_TRUE(move && move->isEnabled && move->submenu());
    auto submenu = move->submenu();
    EXPECT_EQ(test::titles(*submenu), (QStringList{QStringLiteral("Inbox"), QStringLiteral("Work")}));
    EXPECT_FALSE(submenu->itemAt(0)->isEnabled);
    EXPECT_EQ(submenu->itemAt(0)->image, drawing::menuSymbol(QStringLiteral("checkmark")));
    EXPECT_EQ(submenu->itemAt(1)->image, drawing::menuSymbol(QStringLiteral("folder")));
    EXPECT_TRUE(submenu->itemAt(1)->isEnabled);
    test::choose(*submenu, QStringLiteral("Work"));
    EXPECT_EQ(moves, std::vector<UUID>{work.id});
}

TEST_F(NoteCardTest, WhatTheMenuEnables)
{
    // Copying depends on the raw text being non-empty, so " \n " can be copied although its
    // preview reads as an empty note. Moving needs another project: with the note's own as the
    // sole one, the entry is disabled but its submenu still lists it. A note without a project can
    // go to any of them.
    const struct {
        const char* name;
        QString text;
        std::optional<UUID> project;
        std::vector<NoteProject> projects;
        bool copyEnabled;
        bool moveEnabled;
        std::vector<bool> entriesEnabled;
    } cases[] = {
        {"empty text", QString(), inbox.id, {inbox, work}, false, true, {false, true}},
        {"white space only", QStringLiteral(" \n "), inbox.id, {inbox, work}, true, true, {false, true}},
        {"one project", QStringLiteral("x"), inbox.id, {inbox}, true, false, {false}},
        {"no project of its own", QStringLiteral("x"), std::nullopt, {inbox, work}, true, true, {true, true}},
    };
    for (const auto& c : cases) {
        NotePreviewCardView card(makeNote(1, c.project, c.text), c.projects, false, palette);
        auto menu = card.contextMenu();
        EXPECT_EQ(menu->itemWithTitle(QStringLiteral("Copy Text"))->isEnabled, c.copyEnabled) << c.name;
        auto move = menu->itemWithTitle(QStringLiteral("Move to Project"));
        EXPECT_EQ(move->isEnabled, c.moveEnabled) << c.name;
        std::vector<bool> enabled;
        // Collects the enabled states in menu order, so entriesEnabled must list them in the order
        // of the projects given to the card.
        for (const auto& item : move->submenu()->items())
            enabled.push_back(item->isEnabled);
        EXPECT_EQ(enabled, c.entriesEnabled) << c.name;
        // A disabled entry is not chosen. For the others the pasteboard must hold the exact text,
        // including the white space that the preview would drop.
        if (c.copyEnabled) {
            test::choose(*menu, QStringLiteral("Copy Text"));
            EXPECT_EQ(platform::Pasteboard::general().stringForType(platform::PasteboardType::string), c.text) << c.name;
        }
    }
}
