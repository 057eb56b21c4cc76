/*
 * Runs a real notes pane in a window against a real store and checks how text, selection, font
 * size and keys pass between them. An edit reaches the store only in a later turn of the event
 * queue, and store changes come back to the pane in the same way. Tests therefore run turns before
 * they compare, or leave them out on purpose to bring about a race. The fixture fills the store
 * first; `make` then builds and shows the pane, and only after that can the editor be used. Saving
 * hangs on a manual clock, so a write happens only when something forces it.
 */
#include "ViewTestSupport.h"

#include "MarkdownEngine/MarkdownEditorConfiguration.h"
#include "MarkdownEngine/NativeTextView.h"
#include "app/EmptyNotesStateView.h"
#include "app/NotesView.h"
#include "app/WidgetTheme.h"
#include "platform/foundation/MainQueue.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace velun;
using platform::Range;
using platform::UUID;

namespace {

// The window is the pane's parent and deletes it, so `pane` is a plain pointer that owns nothing.
// Members are destroyed before base classes, so window and pane are gone before the store and
// preferences they use.
struct NotesViewTest : ::testing::Test, test::WidgetFixture {
    int exits = 0;
    UUID first;
    UUID second;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    NotesView* pane = nullptr;

    void SetUp() override
    {
        // The note added last is the selected one, so the tests start on `second`. The flush at
        // the end writes any waiting save, so a save found waiting later comes from the test's own
        // edit.
        store->createProject(QStringLiteral("Work"));
        first = addNote(QStringLiteral("First note"));
        second = addNote(QStringLiteral("Second note"));
        store->flushPendingSave();
    }
    // Must run before `editor` or `type`, as `pane` is null until then. The turns at the end let
    // work queued by showing the window finish, so a test starts from a settled pane.
    NotesView& make(WidgetTheme theme = WidgetTheme::glass)
    {
        pane = new NotesView(*store, preferences, theme.palette(), [this] { ++exits; }, window.get());
        window->resize(360, 300);
        pane->resize(360, 300);
        window->show();
        test::runTurns();
        return *pane;
    }
    // Asks the pane each time, because it replaces its editor when the note or the style changes.
    // A pointer kept across such a change is good only for comparing addresses.
    md::NativeTextView& editor()
    {
        md::NativeTextView* textView = pane->editorTextView();
        EXPECT_TRUE(textView);
        return *textView;
    }
    void selectNote(const UUID& id) { store->selectNote(*store->note(id)); }
    // Puts the caret at the end and inserts there. No turn is run, so the store does not have the
    // text yet and the caller decides what happens first.
    void type(const QString& text)
    {
        editor().setSelectedRange(Range(editor().string().size(), 0));
        editor().insertText(text);
    }
};

} // namespace

TEST_F(NotesViewTest, ShowsTheSelectedNoteInTheEditor)
{
    make();
    ASSERT_TRUE(pane->isShowingEditor());
    EXPECT_EQ(pane->editorText(), QStringLiteral("Second note"));
    EXPECT_EQ(editor().string(), QStringLiteral("Second note"));
    // The identity joins note and style. A change in either part gives another identity, and the
    // tests below expect a new editor in both cases.
    EXPECT_EQ(pane->editorIdentity(), store->selectedNoteID()->uuidString() + QStringLiteral("-glass"));
}

TEST_F(NotesViewTest, EmptyStateWithoutASelectedNoteAndItsButtonCreatesOne)
{
    // Each deletion selects another note as long as one is left, so the loop ends with an empty
    // store. The id is copied first, because the deletion changes the selected id it is read from.
    while (store->note(store->selectedNoteID()))
        store->deleteNote(platform::UUID(*store->selectedNoteID()));
    ASSERT_FALSE(store->selectedNoteID() && store->note(store->selectedNoteID()));
    make();
    EXPECT_FALSE(pane->isShowingEditor());
    EXPECT_TRUE(pane->emptyState()->isVisible());
    EXPECT_EQ(EmptyNotesStateView::title(), QStringLiteral("No notes"));

    // The button's note is empty and selected, so the pane has to swap the empty state for an
    // editor without further help.
    test::click(pane->emptyState()->newNoteButton());
    test::runTurns();
    ASSERT_TRUE(store->selectedNoteID());
    EXPECT_TRUE(pane->isShowingEditor());
    EXPECT_EQ(editor().string(), QString());
}

TEST_F(NotesViewTest, TypingReachesTheStoreOneTurnLaterAndIsSavedOnDisappearing)
{
    make();
    type(QStringLiteral("!"));
    test::runTurns(6);
    EXPECT_EQ(textOf(second), QStringLiteral("Second note!"));
    EXPECT_EQ(textOf(first), QStringLiteral("First note"));
    // Taken after the text has arrived but before hiding, so that the comparison counts only the
    // write caused by hiding. The clock is never advanced here, so the debounce cannot have run
    // out by itself.
    const int saves = store->saveCount();
    EXPECT_GT(clock.pendingCount(), 0) << "a text change waits for the debounce";

    window->hide();
    EXPECT_EQ(store->saveCount(), saves + 1) << "hiding the pane writes the file at once";
    EXPECT_TRUE(test::readAll(home.notesFile()).contains("Second note!"));
}

TEST_F(NotesViewTest, SwitchingNotesLoadsTheNewTextAndWritesNeitherNote)
{
    make();
    md::NativeTextView* before = &editor();
    // Loading text into the new editor must not be reported as an edit. If it were, the date would
    // change even though the text is the same.
    const platform::Date firstUpdated = store->note(first)->updatedAt;
    selectNote(first);
    test::runTurns(6);
    EXPECT_EQ(pane->editorText(), QStringLiteral("First note"));
    EXPECT_EQ(editor().string(), QStringLiteral("First note"));
    EXPECT_NE(&editor(), before) << "another note gets a new editor";
    EXPECT_EQ(store->note(first)->updatedAt, firstUpdated);
    EXPECT_EQ(textOf(second), QStringLiteral("Second note"));
}

TEST_F(NotesViewTest, AnEditStillOnItsWayWhenTheNoteChangesStaysWithItsNote)
{
    make();
    // The editor hands its text on a turn after the edit; the switch comes first.
    type(QStringLiteral(" typed"));
    // No turn runs between typing and switching, so the old text is still on its way when the
    // selection changes.
    selectNote(first);
    test::runTurns(8);
    EXPECT_EQ(textOf(first), QStringLiteral("First note")) << "the new note never receives the old one's text";
    EXPECT_EQ(textOf(second), QStringLiteral("Second note typed")) << "the typed text stays with its own note";
    EXPECT_EQ(pane->editorText(), QStringLiteral("First note"));
    EXPECT_EQ(editor().string(), QStringLiteral("First note"));
}

TEST_F(NotesViewTest, FastTypingLosesNoKeystrokeToTheStoresEchoOfAnEarlierOne)
{
    // A busy machine delivers keys faster than the editor's text travels to the store and back:
    // the store's news of an earlier keystroke must not put that older text back in the editor.
    make();
    const QString typed = QStringLiteral(" typed under X11");
    for (qsizetype i = 0; i < typed.size(); ++i) {
        type(typed.mid(i, 1));
        // Skips the queue after keystrokes 1, 4, 7, 10 and 13 of 0 to 15, so each of these is
        // followed by the next key while its text is still travelling. The steady runs in between
        // let older echoes come back in the middle of the typing.
        if (i % 3 != 1)
            platform::MainQueue::runPending();
    }
    test::runTurns(8);
    EXPECT_EQ(editor().string(), QStringLiteral("Second note") + typed);
    EXPECT_EQ(pane->editorText(), QStringLiteral("Second note") + typed);
    EXPECT_EQ(textOf(second), QStringLiteral("Second note") + typed);
}

TEST_F(NotesViewTest, AnEditInTheOtherWindowShowsHereWithoutAnotherStoreChange)
{
    make();
    // A second pane on the same store and note. It has no exit callback, and its window, a local,
    // takes it down before the fixture's store goes.
    QWidget otherWindow;
    auto* other = new NotesView(*store, preferences, WidgetTheme(WidgetTheme::glass).palette(), {}, &otherWindow);
    other->resize(300, 300);
    otherWindow.show();
    test::runTurns();
    md::NativeTextView* otherEditor = other->editorTextView();
    ASSERT_TRUE(otherEditor);
    otherEditor->setSelectedRange(Range(0, 0));
    otherEditor->insertText(QStringLiteral("> "));
    test::runTurns(8);
    EXPECT_EQ(textOf(second), QStringLiteral("> Second note"));
    EXPECT_EQ(pane->editorText(), QStringLiteral("> Second note"));
    EXPECT_EQ(editor().string(), QStringLiteral("> Second note"));
    // Read once both panes have settled. If the first pane sent the text it received back as an
    // edit, the further turns would move this date.
    const platform::Date updated = store->note(second)->updatedAt;
    test::runTurns(4);
    EXPECT_EQ(store->note(second)->updatedAt, updated);
}

TEST_F(NotesViewTest, FontSizeStepsStayWithinNineToTwentyEight)
{
    make();
    const struct {
        double from;
        double step;
        double to;
    } cases[] = {{28, 1, 28}, {9, -1, 9}, {14, 1, 15}, {14, -1, 13}, {27.5, 1, 28}};
    // The sum is limited at both ends: 27.5 plus 1 would be 28.5 and stops at 28, so a step may be
    // shorter than asked.
    for (const auto& c : cases) {
        preferences.setNoteFontSize(c.from);
        pane->adjustFontSize(c.step);
        EXPECT_EQ(preferences.noteFontSize(), c.to) << c.from << " " << c.step;
    }

    // Command with "=" in the editor goes through the support view at once, one step per press.
    preferences.setNoteFontSize(14);
    QTest::keyClick(&editor(), Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(preferences.noteFontSize(), 15);
    QTest::keyClick(&editor(), Qt::Key_Minus, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(preferences.noteFontSize(), 14);

    // The pane's own handler steps on the next turn.
    QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::ControlModifier, QStringLiteral("+"));
    // True means the key was taken, not that the size has changed: the size is still 14 until the
    // queue runs.
    EXPECT_TRUE(pane->handleKeyPress(platform::Event::fromQt(plus, pane)));
    EXPECT_EQ(preferences.noteFontSize(), 14);
    test::runTurns();
    EXPECT_EQ(preferences.noteFontSize(), 15);
    // A letter with the modifier and "=" without it are both refused, which leaves ordinary typing
    // and other shortcuts to the rest of the window.
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
    EXPECT_FALSE(pane->handleKeyPress(platform::Event::fromQt(letter, pane)));
    QKeyEvent bare(QEvent::KeyPress, Qt::Key_Equal, Qt::NoModifier, QStringLiteral("="));
    EXPECT_FALSE(pane->handleKeyPress(platform::Event::fromQt(bare, pane)));
}

TEST_F(NotesViewTest, AnotherEditorStyleBuildsANewEditorWithTheSameText)
{
    make();
    md::NativeTextView* glass = &editor();
    // Same note but another style, so the editor is rebuilt. The text has to be carried over, and
    // the store must not see this as an edit.
    pane->setWidgetPalette(WidgetTheme(WidgetTheme::blend).palette());
    test::runTurns();
    EXPECT_NE(&editor(), glass);
    EXPECT_EQ(editor().string(), QStringLiteral("Second note"));
    EXPECT_TRUE(pane->editorIdentity().endsWith(QStringLiteral("-blend")));
    EXPECT_EQ(textOf(second), QStringLiteral("Second note"));
}

TEST_F(NotesViewTest, EscapeInTheEditorIsTheExitCommand)
{
    make();
    QTest::keyClick(&editor(), Qt::Key_Escape);
    EXPECT_EQ(exits, 1);
}

TEST_F(NotesViewTest, TabInTheEditorIndentsListLinesInsteadOfInsertingATab)
{
    // The text is set before the pane exists, so the editor starts with it. The caret at 3 is
    // inside "item", yet the two spaces go to the start of the line: Tab moves the whole line one
    // level.
    store->updateNoteText(second, QStringLiteral("- item"));
    make();
    editor().setSelectedRange(Range(3, 0));
    QTest::keyClick(&editor(), Qt::Key_Tab);
    EXPECT_EQ(editor().string(), QStringLiteral("  - item"));
    test::runTurns(6);
    EXPECT_EQ(textOf(second), QStringLiteral("  - item"));
}

// Needs no pane or store, since the configuration is computed from the palette alone.
TEST(NotesViewConfiguration, ListsThemeAndInsetsOfTheApplication)
{
    const WidgetPalette palette = WidgetTheme(WidgetTheme::blend).palette();
    const md::MarkdownEditorConfiguration configuration = NotesView::editorConfiguration(palette);
    EXPECT_EQ(configuration.lists.indentPerLevel, 18);
    EXPECT_EQ(configuration.lists.extraLineHeight, 1);
    EXPECT_EQ(configuration.lists.maximumNestingLevel, 3);
    EXPECT_EQ(configuration.textInsets, (md::TextInsets{10, 10}));
    EXPECT_EQ(configuration.scrollers, md::ScrollersPolicy::verticalAutohiding());
    EXPECT_FALSE(configuration.readingWidth);
    EXPECT_EQ(configuration.theme.bodyText, palette.editorTextColor);
    EXPECT_EQ(configuration.theme.link, palette.editorTextColor);
    EXPECT_EQ(configuration.theme.mutedText, palette.editorMutedTextColor);
    // Compared with a tolerance, because QColor stores its channels as integers and 0.6 does not
    // come back exactly.
    EXPECT_NEAR(configuration.theme.disabledText.toQColor().alphaF(), 0.6, 0.01);
}
