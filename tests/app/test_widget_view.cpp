/*
 * Runs the whole widget view against a real store, shared UI state and preferences, and checks
 * both directions between them. Clicks, keys and menu choices must arrive in the store, while
 * changes to the store, focus mode or theme must show in the view. The fixture fills the store
 * first and then builds the view, which each test asks for through make(). Some effects wait for
 * the event loop, so tests run pending turns before checking focus, removed pills or cards, and
 * drawing. Pills and cards are looked up again after changes that may remove them.
 */
#include "ViewTestSupport.h"

#include "app/AddMenuView.h"
#include "app/DesktopWidgetView.h"
#include "app/NotePreviewCardView.h"
#include "app/NotesView.h"
#include "app/ProjectNameInputView.h"
#include "app/ProjectPillView.h"
#include "app/WidgetUIState.h"
#include "platform/ui/Popover.h"
#include "platform/ui/TextField.h"

#include <QDir>
#include <QGraphicsEffect>

#include <gtest/gtest.h>

using namespace velun;
using platform::UUID;

namespace {

// The store, the preferences and the note helpers come from the second base. The view is the last
// member and so is destroyed first, while the state it was built on still exists.
struct WidgetViewTest : ::testing::Test, test::WidgetFixture {
    WidgetUIState uiState;
    // Counts calls to the exit callback. The callback changes nothing else, so focus mode stays on
    // until the test itself turns it off.
    int exits = 0;
    std::unique_ptr<DesktopWidgetView> view;

    void SetUp() override
    {
        // Two projects are made so that deleting and moving are possible. The notes go to the
        // selected project, and the one added last is listed first, which the tests rely on when
        // they take the front or back card.
        store->createProject(QStringLiteral("Work"));
        store->createProject(QStringLiteral("Home"));
        addNote(QStringLiteral("Buy milk\n\nand bread"));
        addNote(QStringLiteral("# Plans\n- garden"));
    }
    // Builds the view afresh, replacing and deleting an earlier one. Call it after the store has
    // been prepared and use the returned or stored view from then on.
    DesktopWidgetView& make(DesktopWidgetView::Options options = {})
    {
        // Fills in the counting callback only if the caller gave none, so a test can pass its own.
        if (!options.onExitFocus)
            options.onExitFocus = [this] { ++exits; };
        view = std::make_unique<DesktopWidgetView>(*store, uiState, preferences, std::move(options));
        view->resize(420, 460);
        // Away from the pointer, so that only the test says whether it hovers; the header is out.
        view->move(900, 700);
        view->setHovering(true);
        view->show();
        // Lets work that was queued while showing finish, so that tests start from a settled view.
        test::runTurns();
        return *view;
    }
    // Looks among the current pills by the name that they hold now, so after a rename the new name
    // must be used. Returns null when there is none, which tests also use to check that a pill is
    // gone.
    ProjectPillView* pillNamed(const QString& name)
    {
        for (ProjectPillView* pill : view->pills())
            if (pill->project().name == name)
                return pill;
        return nullptr;
    }
    // Wraps a Qt key press in the platform's event type, so handleKeyDown can be called directly
    // and its return value seen. The repeat flag marks the presses that a held key produces.
    platform::Event key(int qtKey, bool repeat = false)
    {
        QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier, QString(), repeat);
        return platform::Event::fromQt(press, view.get());
    }
};

} // namespace

TEST_F(WidgetViewTest, ShowsThePillsOfTheProjectsAndTheCardsOfTheSelectedOne)
{
    make();
    std::vector<QString> names;
    for (ProjectPillView* pill : view->pills()) {
        names.push_back(pill->project().name);
        // The pill must agree with the store on the selection. The id is dereferenced without a
        // check, as the fixture's projects leave one selected.
        EXPECT_EQ(pill->isSelected(), pill->project().id == *store->selectedProjectID()) << pill->project().name;
        EXPECT_TRUE(pill->canDelete());
    }
    std::vector<QString> stored;
    for (const NoteProject& p : store->projects())
        stored.push_back(p.name);
    // Comparing the two lists checks the order as well as the names: the pills must follow the
    // store's own order.
    EXPECT_EQ(names, stored);

    const std::vector<Note> notes = notesOfSelectedProject();
    const std::vector<NotePreviewCardView*> cards = view->cards();
    ASSERT_EQ(cards.size(), notes.size());
    for (size_t i = 0; i < cards.size(); ++i) {
        EXPECT_EQ(cards[i]->note().id, notes[i].id);
        EXPECT_EQ(cards[i]->isSelected(), notes[i].id == *store->selectedNoteID());
    }
    // The note added last comes first, and its line break has become a space.
    EXPECT_EQ(cards[0]->previewText(), QStringLiteral("# Plans - garden"));

    // Selecting another project shows its cards.
    test::click(pillNamed(QStringLiteral("Work")));
    EXPECT_EQ(store->project(store->selectedProjectID())->name, QStringLiteral("Work"));
    // The cards are compared right after the click, without running a turn, so the switch has to
    // take effect at once.
    EXPECT_EQ(view->cards().size(), notesOfSelectedProject().size());
    EXPECT_TRUE(pillNamed(QStringLiteral("Work"))->isSelected());
}

TEST_F(WidgetViewTest, ChromeShowsWhileAnyReasonHoldsIt)
{
    make();
    // Any project will do here, because the chrome depends on whether a rename is open and not on
    // which project it concerns.
    const UUID someProject = store->projects().front().id;
    // The first row has no reason and expects hidden chrome; each of the others sets a single
    // reason, which must be enough by itself. Every row sets all four, so nothing carries over
    // from the row before.
    const struct {
        bool focus, hovering, addMenu, renaming;
        bool visible;
    } cases[] = {
        {false, false, false, false, false}, {true, false, false, false, true}, {false, true, false, false, true},
        {false, false, true, false, true},   {false, false, false, true, true},
    };
    for (const auto& c : cases) {
        uiState.setIsFocusMode(c.focus);
        view->setHovering(c.hovering);
        view->setAddMenuPresented(c.addMenu);
        view->setRenamingProjectID(c.renaming ? std::optional<UUID>(someProject) : std::nullopt);
        EXPECT_EQ(view->isChromeVisible(), c.visible) << c.focus << c.hovering << c.addMenu << c.renaming;
    }
    uiState.setIsFocusMode(false);
    view->setHovering(false);
    view->setAddMenuPresented(false);
    view->setRenamingProjectID(std::nullopt);
    // The state flips at once, although the header itself is still fading. That is why the check
    // on the header comes after a wait.
    EXPECT_FALSE(view->isChromeVisible());
    // The header goes once its animation has run; the sidebar stays as it was.
    QTest::qWait(260);
    EXPECT_FALSE(view->headerBar()->isVisible());
    EXPECT_TRUE(view->sidebar()->isVisible());

    // The popup's view always shows its chrome.
    DesktopWidgetView popup(*store, uiState, preferences, {WidgetTheme::glass, true, false, {}});
    // Neither hovering, focus mode, the add menu nor a rename holds for this view, so the chrome
    // shows because of its options alone.
    EXPECT_TRUE(popup.isChromeVisible());
}

TEST_F(WidgetViewTest, BorderAndBackgroundFollowThemeAndFocusMode)
{
    make();
    // No width means no border at all. Outside focus mode glass alone has one, of width 1; in
    // focus mode each theme gets one of width 2.
    const struct {
        WidgetTheme theme;
        bool focus;
        std::optional<double> width;
    } cases[] = {
        {WidgetTheme::glass, false, 1}, {WidgetTheme::semi, false, std::nullopt}, {WidgetTheme::blend, false, std::nullopt},
        {WidgetTheme::glass, true, 2},  {WidgetTheme::semi, true, 2},             {WidgetTheme::blend, true, 2},
    };
    for (const auto& c : cases) {
        preferences.setTheme(c.theme);
        uiState.setIsFocusMode(c.focus);
        const std::optional<DesktopWidgetView::Border> border = view->border();
        // Fatal when the two disagree, so the width below can be dereferenced whenever a border is
        // present.
        ASSERT_EQ(border.has_value(), c.width.has_value()) << c.theme.rawValue().toStdString() << c.focus;
        if (border) {
            EXPECT_EQ(border->width, *c.width);
            // Focus mode has the stronger border, 0.8 against 0.18. The tolerance allows for the
            // rounding of the colour's stored alpha.
            EXPECT_NEAR(border->color.alphaF(), c.focus ? 0.8 : 0.18, 0.01);
        }
        // Only the blend theme draws the content with shadows.
        EXPECT_EQ(view->palette().textShadow.has_value(), c.theme == WidgetTheme::blend);
    }
    uiState.setIsFocusMode(false);

    // The popup: glass whatever the preferences say, and the white border even in focus mode.
    preferences.setTheme(WidgetTheme::blend);
    DesktopWidgetView popup(*store, uiState, preferences, {WidgetTheme::glass, true, false, {}});
    // Both views share this state, so the popup does get the change and has to ignore it: its
    // border stays at width 1 instead of 2.
    uiState.setIsFocusMode(true);
    EXPECT_EQ(popup.effectiveTheme(), WidgetTheme::glass);
    ASSERT_TRUE(popup.border());
    EXPECT_EQ(popup.border()->width, 1);
    uiState.setIsFocusMode(false);
}

TEST_F(WidgetViewTest, SidebarToggleFlipsTheSidebarAndItsTooltip)
{
    make();
    EXPECT_TRUE(view->isSidebarVisible());
    // The tooltip names what the next click will do, not the present state, so it reads "Hide"
    // while the sidebar is visible.
    EXPECT_EQ(view->sidebarToggle()->toolTip(), QStringLiteral("Hide sidebar"));
    test::click(view->sidebarToggle());
    EXPECT_FALSE(view->isSidebarVisible());
    EXPECT_EQ(view->sidebarToggle()->toolTip(), QStringLiteral("Show sidebar"));
    test::click(view->sidebarToggle());
    EXPECT_TRUE(view->isSidebarVisible());
}

TEST_F(WidgetViewTest, AddMenuActionsCreateShowTheSidebarAndClose)
{
    make();
    // Hidden on purpose: otherwise the later check that adding a note shows the sidebar would pass
    // without the view doing anything.
    view->setSidebarVisible(false);
    test::click(view->addButton());
    ASSERT_TRUE(view->isAddMenuPresented());
    ASSERT_TRUE(view->addMenu());
    EXPECT_EQ(view->addButton()->toolTip(), QStringLiteral("Add"));
    const size_t before = store->notes().size();
    test::click(view->addMenu()->noteRow());
    EXPECT_EQ(store->notes().size(), before + 1);
    EXPECT_TRUE(view->isSidebarVisible());
    // The flag and the popover are checked separately, since one could be cleared while the other
    // stayed open.
    EXPECT_FALSE(view->isAddMenuPresented());
    EXPECT_FALSE(view->addMenuPopover()->isShown());

    // A new project by name; the menu opens afresh with its rows.
    test::click(view->addButton());
    test::runTurns();
    // The menu is fetched again after reopening. It must start with its rows, so the form opened
    // below can't be one left from an earlier use.
    ASSERT_EQ(view->addMenu()->mode(), AddMenuMode::actions);
    test::click(view->addMenu()->projectRow());
    QTest::keyClicks(view->addMenu()->nameInput()->field(), QStringLiteral(" Garden "));
    QTest::keyClick(view->addMenu()->nameInput()->field(), Qt::Key_Return);
    // Creating a project also selects it, and its name arrives trimmed.
    EXPECT_EQ(store->project(store->selectedProjectID())->name, QStringLiteral("Garden"));
    EXPECT_FALSE(view->isAddMenuPresented());
    EXPECT_TRUE(pillNamed(QStringLiteral("Garden")));

    // A click outside closes the popover through its binding.
    test::click(view->addButton());
    view->addMenuPopover()->close();
    EXPECT_FALSE(view->isAddMenuPresented());
}

TEST_F(WidgetViewTest, PillActionsReachTheStore)
{
    make();
    ProjectPillView* work = pillNamed(QStringLiteral("Work"));
    // The id is copied at the start because it stays valid through the rename and the deletion
    // below, while the name changes and the pill goes away.
    const UUID workID = work->project().id;
    view->setSidebarVisible(false);
    test::choose(*work->contextMenu(), QStringLiteral("New Note"));
    // Adding a note from a pill's menu also selects that pill's project, even if another one was
    // selected before.
    EXPECT_EQ(store->selectedProjectID(), workID);
    // The project held one note before, so the new one makes two.
    EXPECT_EQ(store->notes(workID).size(), 2u);
    EXPECT_TRUE(view->isSidebarVisible());

    test::choose(*work->contextMenu(), QStringLiteral("Rename"));
    // The view reacts to the menu choice by itself: unlike in tests of a lone pill, no sync call
    // is needed before the rename field exists.
    EXPECT_EQ(view->renamingProjectID(), workID);
    EXPECT_TRUE(view->isChromeVisible());
    ASSERT_TRUE(work->renameInput());
    // The field starts with "Work", so the text is selected first and the typing replaces it.
    work->renameInput()->field()->selectAll();
    QTest::keyClicks(work->renameInput()->field(), QStringLiteral("Office"));
    QTest::keyClick(work->renameInput()->field(), Qt::Key_Return);
    EXPECT_EQ(store->project(workID)->name, QStringLiteral("Office"));
    EXPECT_EQ(view->renamingProjectID(), std::nullopt);

    // Deleting the project whose rename popover is open clears the rename state first.
    test::choose(*pillNamed(QStringLiteral("Office"))->contextMenu(), QStringLiteral("Rename"));
    test::choose(*pillNamed(QStringLiteral("Office"))->contextMenu(), QStringLiteral("Delete Project"));
    EXPECT_FALSE(store->project(workID));
    // If the id stayed set, the rename state would name a project that no longer exists and would
    // hold the chrome open.
    EXPECT_EQ(view->renamingProjectID(), std::nullopt);
    // The store has already dropped the project; the pill is checked after the pending work has
    // run.
    test::runTurns();
    EXPECT_FALSE(pillNamed(QStringLiteral("Office")));
}

TEST_F(WidgetViewTest, WithOneProjectNothingCanBeDeletedOrMoved)
{
    // Deletes from the end until one project is left, before the view is built. The id is copied
    // for the call, so the argument doesn't point into the list that the deletion shortens.
    while (store->projects().size() > 1)
        store->deleteProject(platform::UUID(store->projects().back().id));
    make();
    ASSERT_EQ(view->pills().size(), 1u);
    EXPECT_FALSE(view->pills()[0]->contextMenu()->itemWithTitle(QStringLiteral("Delete Project"))->isEnabled);
    for (NotePreviewCardView* card : view->cards())
        EXPECT_FALSE(card->contextMenu()->itemWithTitle(QStringLiteral("Move to Project"))->isEnabled);
}

TEST_F(WidgetViewTest, CardActionsReachTheStore)
{
    make();
    const std::vector<Note> notes = notesOfSelectedProject();
    // Needs two notes, so that the front and back cards are different ones.
    ASSERT_GE(notes.size(), 2u);
    // The last card is the oldest note. Clicking it must move the selection there, as notes.back()
    // confirms.
    NotePreviewCardView* older = view->cards().back();
    test::click(older);
    EXPECT_EQ(store->selectedNoteID(), notes.back().id);

    // Counts the notes of all projects, so the result doesn't depend on where the duplicate is
    // listed.
    const size_t count = store->notes().size();
    test::choose(*view->cards().front()->contextMenu(), QStringLiteral("Duplicate"));
    EXPECT_EQ(store->notes().size(), count + 1);

    // The ids are copied before the choice, because moving the note takes it out of the selected
    // project and changes the list of cards.
    const UUID moved = view->cards().front()->note().id;
    const UUID work = pillNamed(QStringLiteral("Work"))->project().id;
    // The menu is kept in a variable so that it stays alive while its submenu is in use.
    auto menu = view->cards().front()->contextMenu();
    test::choose(*menu->itemWithTitle(QStringLiteral("Move to Project"))->submenu(), QStringLiteral("Work"));
    EXPECT_EQ(store->note(moved)->projectID, work);

    const UUID deleted = view->cards().back()->note().id;
    test::choose(*view->cards().back()->contextMenu(), QStringLiteral("Delete"));
    EXPECT_FALSE(store->note(deleted));
    // The note is gone from the store at once; the cards are compared after the pending work has
    // run, when none may still show it.
    test::runTurns();
    for (NotePreviewCardView* card : view->cards())
        EXPECT_NE(card->note().id, deleted);
}

TEST_F(WidgetViewTest, FocusModeTakesTheKeyboardAndEscapeLeavesIt)
{
    make();
    // A false result means that the view did not use the key, so it is free to go on to others.
    EXPECT_FALSE(view->handleKeyDown(key(Qt::Key_Escape))) << "outside focus mode Escape travels on";
    EXPECT_EQ(exits, 0);

    // The window must be active before focus mode asks for the keyboard, or the focus check after
    // the turn could fail.
    view->activateWindow();
    uiState.setIsFocusMode(true);
    EXPECT_FALSE(view->widgetFocused()) << "focus comes one turn later";
    test::runTurns();
    EXPECT_TRUE(view->widgetFocused());
    EXPECT_TRUE(view->isChromeVisible());

    // Escape reports that it was used and calls the exit callback once. As that callback just
    // counts, focus mode is still on and the next attempts can be counted too.
    EXPECT_TRUE(view->handleKeyDown(key(Qt::Key_Escape)));
    EXPECT_EQ(exits, 1);
    // Repeats are refused, so holding Escape down leaves focus mode once instead of calling back
    // again and again.
    EXPECT_FALSE(view->handleKeyDown(key(Qt::Key_Escape, true))) << "a held Escape's repeats";
    EXPECT_FALSE(view->handleKeyDown(key(Qt::Key_A)));
    EXPECT_EQ(exits, 1);
    // A second way to the same exit, counted like the key press.
    view->cancelOperation();
    EXPECT_EQ(exits, 2);

    // Escape as a key press on the focused view.
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_EQ(exits, 3);

    uiState.setIsFocusMode(false);
    EXPECT_FALSE(view->widgetFocused()) << "leaving focus mode gives the keyboard up at once";
    // Outside focus mode the cancel does nothing, so the count stays at 3.
    view->cancelOperation();
    EXPECT_EQ(exits, 3);
}

TEST_F(WidgetViewTest, PanelIsNeverSmallerThanItsMinimum)
{
    make();
    // Asks for less than the minimum in both directions. The view must hold at least 260 by 240
    // instead of accepting 100 by 100.
    view->resize(100, 100);
    EXPECT_GE(view->width(), 260);
    EXPECT_GE(view->height(), 240);
}

TEST_F(WidgetViewTest, PicturesOfEachTheme)
{
    // The folder comes from the build. mkpath creates missing parents and also succeeds when the
    // folder is already there, so repeated runs work.
    const QString folder = QStringLiteral(VELUN_TEST_ARTIFACTS);
    QDir().mkpath(folder);
    make();
    view->setHovering(true);
    for (WidgetTheme theme : WidgetTheme::allCases()) {
        preferences.setTheme(theme);
        // Lets the view take up the new theme before it is drawn, so the picture doesn't show the
        // one before.
        test::runTurns();
        // A backdrop under the translucent panel, as a desktop would show through it.
        QImage picture(view->size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(QColor(70, 110, 150));
        // Draws the view and its children without first filling in the window background, which
        // would hide the backdrop and make the count below meaningless.
        view->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        const QString path = folder + QStringLiteral("/widget-view-") + theme.rawValue() + QStringLiteral(".png");
        ASSERT_TRUE(picture.save(path)) << path.toStdString();
        // The panel drew something over the backdrop in every theme: the pills and cards at least.
        int differing = 0;
        // Samples one pixel in 16, which at 420 by 460 gives 105 x 115 = 12075 samples. More than
        // 50 must differ from the backdrop, so this catches an empty picture but doesn't judge how
        // it looks.
        for (int y = 0; y < picture.height(); y += 4)
            for (int x = 0; x < picture.width(); x += 4)
                differing += picture.pixelColor(x, y) != QColor(70, 110, 150);
        EXPECT_GT(differing, 50) << theme.rawValue().toStdString();
    }
}
