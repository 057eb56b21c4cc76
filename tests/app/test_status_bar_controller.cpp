// The status item's controller: the menu it builds, its commands, and the click routing.

#include "app/StatusBarController.h"

#include "StoreTestSupport.h"

#include "app/NoteStore.h"
#include "app/WidgetPreferences.h"

#include "platform/ui/Application.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

namespace velun {
namespace {

using platform::ControlState;
using platform::EventType;
using platform::Menu;
using platform::MenuItem;
using platform::ModifierFlag;
using platform::ModifierFlags;

// Pads the decimal number to the twelve digits of the last group, so 1 ends in 000000000001 and
// different numbers give different ids.
QString uuidText(int n)
{
    return QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QChar(u'0'));
}

// Work has id 1, Home 2, Home's single note 99, and the notes of Work start at 100, so no ids
// clash whatever the count. Work is the selected project, which is why the count line of the menu
// speaks of it.
QByteArray notesDocument(int workNotes)
{
    QByteArrayList notes;
    for (int i = 0; i < workNotes; ++i) {
        notes.append(QStringLiteral(R"({"id": "%1", "projectID": "%2", "title": "N%3", "text": "",
            "createdAt": "2025-02-01T00:00:00Z", "updatedAt": "2025-02-01T00:00:00Z"})")
                         .arg(uuidText(100 + i), uuidText(1))
                         .arg(i)
                         .toUtf8());
    }
    // Another project's note never counts for Work.
    notes.append(QStringLiteral(R"({"id": "%1", "projectID": "%2", "title": "Other", "text": "",
        "createdAt": "2025-02-01T00:00:00Z", "updatedAt": "2025-02-01T00:00:00Z"})")
                     .arg(uuidText(99), uuidText(2))
                     .toUtf8());
    const QByteArray projects = QStringLiteral(R"({"id": "%1", "name": "Work", "createdAt": "2025-01-01T00:00:00Z",
        "updatedAt": "2025-01-01T00:00:00Z"}, {"id": "%2", "name": "Home", "createdAt": "2025-01-01T00:00:00Z",
        "updatedAt": "2025-01-01T00:00:00Z"})")
                                    .arg(uuidText(1), uuidText(2))
                                    .toUtf8();
    return "{\"projects\": [" + projects + "], \"notes\": [" + notes.join(",") + "], \"selectedProjectID\": \""
        + uuidText(1).toUtf8() + "\"}";
}

// Takes the application's place and records each call in order. Showing and hiding also write the
// preference, as the menu reads its check mark from there and the next toggle depends on it.
struct FakeCoordinator : StatusBarCoordinator {
    NoteStore& store_;
    WidgetPreferences& preferences_;
    QStringList calls;
    // The number of notes at the moment the popup opens, which shows whether a note was created
    // before or after that.
    size_t notesWhenPopupOpened = 0;

    FakeCoordinator(NoteStore& s, WidgetPreferences& p) : store_(s), preferences_(p) {}
    NoteStore& store() override { return store_; }
    WidgetPreferences& preferences() override { return preferences_; }
    void showDesktopWidget() override
    {
        calls.append(QStringLiteral("show"));
        preferences_.setIsVisible(true);
    }
    void hideDesktopWidget() override
    {
        calls.append(QStringLiteral("hide"));
        preferences_.setIsVisible(false);
    }
    void showPopup(platform::StatusBarButton* button) override
    {
        // The text tells apart a popup tied to the status item's button from one opened without
        // it.
        calls.append(button ? QStringLiteral("popup at item") : QStringLiteral("popup"));
        notesWhenPopupOpened = store_.notes().size();
    }
    void quit() override { calls.append(QStringLiteral("quit")); }
};

// Members are destroyed from the bottom up: the controller goes first, then the coordinator that
// refers to the store and the preferences, and those after it. The screen rectangle is fixed, so
// results do not depend on the machine's display.
struct StatusBarControllerTest : ::testing::Test {
    test::TemporaryHome home;
    std::unique_ptr<NoteStore> store;
    platform::UserDefaults defaults{platform::UserDefaults::standardFilePath()};
    WidgetPreferences preferences{defaults, [] { return std::optional<QRectF>(QRectF(0, 0, 1440, 875)); }};
    std::unique_ptr<FakeCoordinator> coordinator;
    std::unique_ptr<StatusBarController> controller;

    // Builds the chain from file to store to coordinator to controller. Calling it again replaces
    // each part in turn, so a test that does so drops the old controller first.
    void open(int workNotes = 2)
    {
        const QString path = home.path(QStringLiteral("notes.json"));
        test::writeFile(path, notesDocument(workNotes));
        store = std::make_unique<NoteStore>(path);
        coordinator = std::make_unique<FakeCoordinator>(*store, preferences);
        // The controller gets a function instead of a pointer and so sees the coordinator as it is
        // at each call. After coordinator.reset() the function returns null, which the last test
        // uses.
        controller = std::make_unique<StatusBarController>([this] { return coordinator.get(); });
    }
    // The interceptor is shared by all menus, and the lambda set by a test refers to that test's
    // locals, so it must not outlast the test.
    void TearDown() override { Menu::popUpInterceptor() = nullptr; }
};

TEST_F(StatusBarControllerTest, MenuRowsTitlesStatesAndKeys)
{
    open();
    preferences.setIsVisible(true);
    const std::shared_ptr<Menu> menu = controller->makeMenu();
    // Enabling is set row by row by the controller. Otherwise the disabled count line could not be
    // relied on.
    EXPECT_FALSE(menu->autoenablesItems);
    const ModifierFlags controlOption = ModifierFlag::control | ModifierFlag::option;
    struct Row {
        QString title;
        QString action;
        QString key;
        ModifierFlags mask;
        ControlState state;
        bool enabled;
        QString shown; // the keys the QMenu shows
    };
    // Marks rows without a title to compare: the separators at 3 and 7 and the opacity view at 5.
    // The loop skips them and they are checked on their own.
    const Row none{};
    const Row rows[] = {
        {QStringLiteral("New Note"), QStringLiteral("createNote"), QStringLiteral(" "), controlOption, ControlState::off, true, QStringLiteral("Ctrl+Alt+Space")},
        {QStringLiteral("Focus Notes"), QStringLiteral("focusNotes"), QStringLiteral("t"), controlOption, ControlState::off, true, QStringLiteral("Ctrl+Alt+T")},
        {QStringLiteral("Show Desktop Widget"), QStringLiteral("toggleWidgetVisibility"), {}, ModifierFlag::command, ControlState::on, true, {}},
        none,
        {QStringLiteral("Work: 2 notes"), {}, {}, ModifierFlag::command, ControlState::off, false, {}},
        none,
        {QStringLiteral("Widget Theme"), {}, {}, ModifierFlag::command, ControlState::off, true, {}},
        none,
        {QStringLiteral("Quit Velun"), QStringLiteral("quit"), QStringLiteral("q"), ModifierFlag::command, ControlState::off, true, QStringLiteral("Ctrl+Q")},
    };
    // Stops the test on a mismatch, because the loop below uses the menu's index in this array.
    ASSERT_EQ(menu->numberOfItems(), int(std::size(rows)));
    EXPECT_TRUE(menu->itemAt(3)->isSeparatorItem());
    EXPECT_TRUE(menu->itemAt(7)->isSeparatorItem());
    EXPECT_NE(menu->itemAt(5)->view.data(), nullptr) << "the opacity row is a view";
    EXPECT_TRUE(menu->itemAt(6)->hasSubmenu());
    for (int i = 0; i < menu->numberOfItems(); ++i) {
        const Row& row = rows[i];
        const MenuItem& item = *menu->itemAt(i);
        if (row.title.isEmpty())
            continue;
        EXPECT_EQ(item.title, row.title) << i;
        EXPECT_EQ(item.action, row.action) << i;
        EXPECT_EQ(item.keyEquivalent, row.key) << i;
        // The modifiers have no effect without a key, so they are compared only where a key is
        // set.
        if (!row.key.isEmpty()) {
            EXPECT_EQ(item.keyEquivalentModifierMask, row.mask) << i;
        }
        EXPECT_EQ(item.state, row.state) << i;
        EXPECT_EQ(item.isEnabled, row.enabled) << i;
        // Both the control and the command flag appear as Ctrl in Qt's portable text, and option
        // as Alt. That is how command with "q" becomes Ctrl+Q, and control with option and a space
        // becomes Ctrl+Alt+Space.
        EXPECT_EQ(item.keyEquivalentSequence().toString(QKeySequence::PortableText), row.shown) << i;
        // Only rows with an action need a target; for the count line and the theme row the action
        // is empty.
        if (!row.action.isEmpty()) {
            EXPECT_EQ(item.target(), controller.get()) << i;
        }
    }

    // The QMenu shows the same rows with their keys, states and enabling.
    std::unique_ptr<QMenu> shown(menu->makeQMenu());
    const QList<QAction*> actions = shown->actions();
    ASSERT_EQ(actions.size(), menu->numberOfItems());
    EXPECT_EQ(actions[0]->shortcut().toString(QKeySequence::PortableText), QStringLiteral("Ctrl+Alt+Space"));
    // Qt can leave shortcuts out of context menus depending on platform and style, so the action
    // has to ask for them explicitly.
    EXPECT_TRUE(actions[0]->isShortcutVisibleInContextMenu());
    EXPECT_TRUE(actions[2]->isChecked());
    EXPECT_FALSE(actions[4]->isEnabled());
    EXPECT_EQ(actions[6]->menu()->actions().size(), 3);
    EXPECT_EQ(actions[8]->shortcut().toString(QKeySequence::PortableText), QStringLiteral("Ctrl+Q"));
}

// Only exactly one note takes the singular; zero takes the plural. Home's note is in the file each
// time, so 1 also shows that notes of other projects are left out.
TEST_F(StatusBarControllerTest, CountLineSingularAndPlural)
{
    const struct {
        int workNotes;
        const char* line;
    } cases[] = {
        {1, "Work: 1 note"},
        {0, "Work: 0 notes"},
        {12, "Work: 12 notes"},
    };
    for (const auto& c : cases) {
        // The controller reaches the store through the coordinator, and open is about to replace
        // both, so it goes first.
        controller.reset();
        open(c.workNotes);
        EXPECT_EQ(controller->noteCountTitle(), QString::fromLatin1(c.line));
        EXPECT_EQ(controller->makeMenu()->itemAt(4)->title, QString::fromLatin1(c.line));
    }
}

TEST_F(StatusBarControllerTest, ThemeGroupMarksTheStoredThemeAndChoosingOneStoresIt)
{
    open();
    for (WidgetTheme stored : WidgetTheme::allCases()) {
        preferences.setTheme(stored);
        // The menu is built anew for each stored theme, as the marks are set while building. The
        // shared pointer keeps the submenu alive after the temporary parent menu is gone.
        const std::shared_ptr<Menu> themes = controller->makeMenu()->itemAt(6)->submenu();
        ASSERT_EQ(themes->numberOfItems(), 3);
        for (int i = 0; i < 3; ++i) {
            const MenuItem& item = *themes->itemAt(i);
            const WidgetTheme theme = WidgetTheme::allCases()[size_t(i)];
            EXPECT_EQ(item.title, theme.title());
            EXPECT_EQ(item.action, QStringLiteral("selectTheme:"));
            EXPECT_EQ(item.representedObject.toString(), theme.rawValue());
            // Compares the mark with equality in both directions, so the stored theme must be
            // marked and the other two must not be.
            EXPECT_EQ(item.state == ControlState::on, theme == stored) << theme.rawValue().toStdString();
        }
    }
    preferences.setTheme(WidgetTheme::glass);
    std::shared_ptr<Menu> themes = controller->makeMenu()->itemAt(6)->submenu();
    // The third entry is blend. Its raw value travels in representedObject, and choosing it
    // changes both the preference and the stored string.
    Menu::performAction(*themes->itemAt(2));
    EXPECT_EQ(preferences.theme(), WidgetTheme::blend);
    EXPECT_EQ(defaults.string(QStringLiteral("widget.theme")), QStringLiteral("blend"));

    // Anything but a theme's raw value changes nothing.
    for (const QVariant& object : {QVariant(QStringLiteral("Semi")), QVariant(1), QVariant()}) {
        MenuItem odd(QStringLiteral("Odd"), QStringLiteral("selectTheme:"));
        odd.setTarget(controller.get());
        odd.representedObject = object;
        Menu::performAction(odd);
        EXPECT_EQ(preferences.theme(), WidgetTheme::blend);
    }
}

TEST_F(StatusBarControllerTest, SliderMapsItsRangeOntoTheOpacity)
{
    open();
    const struct {
        double stored;
        double shown;
    } cases[] = {{0.8, 0.8}, {0.55, 0.55}, {1.0, 1.0}, {0.3, 0.55}, {1.4, 1.0}};
    // Stored values outside the slider's range are limited only for display: 0.3 is shown as 0.55
    // but stays 0.3 in the preferences until the user moves the slider.
    for (const auto& c : cases) {
        preferences.setOpacity(c.stored);
        const std::shared_ptr<Menu> menu = controller->makeMenu();
        platform::Slider* slider = controller->opacitySlider();
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->minValue(), 0.55);
        EXPECT_EQ(slider->maxValue(), 1.0);
        // The slider works in whole positions, so a value such as 0.8 may come back slightly
        // rounded.
        EXPECT_NEAR(slider->doubleValue(), c.shown, 1e-3) << c.stored;
        EXPECT_EQ(preferences.opacity(), c.stored) << "building the menu writes nothing";
    }
    // The user's moves go straight to the preference, ends included.
    const std::shared_ptr<Menu> menu = controller->makeMenu();
    platform::Slider* slider = controller->opacitySlider();
    // The last case left 1.4 stored, so the slider starts at its upper end. Beginning at 0 makes
    // every setValue a real move that is reported.
    for (int position : {0, 500, slider->maximum()}) {
        slider->setValue(position);
        // Evaluated from left to right in floating point, so the division of whole positions loses
        // nothing. Position 0 gives 0.55, halfway gives 0.775 and the maximum gives 1.0.
        EXPECT_NEAR(preferences.opacity(), 0.55 + 0.45 * position / slider->maximum(), 1e-9);
    }
    EXPECT_EQ(preferences.opacity(), 1.0);
    EXPECT_EQ(slider->width(), 190);
}

TEST_F(StatusBarControllerTest, CommandsGoToTheCoordinator)
{
    open(2);
    preferences.setIsVisible(true);
    const size_t before = store->notes().size();
    const std::shared_ptr<Menu> menu = controller->makeMenu();
    Menu::performAction(*menu->itemAt(0));
    EXPECT_EQ(store->notes().size(), before + 1);
    // Without this order the popup would open on the old list and could not show the new note.
    EXPECT_EQ(coordinator->notesWhenPopupOpened, before + 1) << "the note is made before the popup opens";
    Menu::performAction(*menu->itemAt(1));
    Menu::performAction(*menu->itemAt(2));
    EXPECT_FALSE(preferences.isVisible());
    // The first toggle hid the widget. The menu is built again here, since the check mark of the
    // earlier one dates from before that change.
    Menu::performAction(*controller->makeMenu()->itemAt(2));
    EXPECT_TRUE(preferences.isVisible());
    Menu::performAction(*menu->itemAt(8));
    // New Note and Focus Notes both open the popup at the status item; they differ only in the
    // note created beforehand.
    EXPECT_EQ(coordinator->calls, (QStringList{QStringLiteral("popup at item"), QStringLiteral("popup at item"),
                                               QStringLiteral("hide"), QStringLiteral("show"), QStringLiteral("quit")}));
}

TEST_F(StatusBarControllerTest, ClicksOpenThePopupOrTheMenu)
{
    open();
    int menusOpened = 0;
    std::shared_ptr<MenuItem> choose;
    // Runs in place of the real popup, which would wait for the user. The returned item counts as
    // the user's choice, and the null in `choose` means the menu was closed without one.
    Menu::popUpInterceptor() = [&](Menu& menu) -> std::shared_ptr<MenuItem> {
        ++menusOpened;
        EXPECT_EQ(controller->statusItem().menu().get(), &menu) << "the menu is attached while it is open";
        EXPECT_TRUE(controller->statusItem().button()->isHighlighted());
        return choose;
    };
    // A single left click opens the popup, while a right click or a second or third left click
    // opens the menu. With no event the click is treated as a plain left one. The click count 0 in
    // that row is not used.
    const struct {
        std::optional<EventType> event;
        int clickCount;
        int menus;
        int popups;
    } cases[] = {
        {std::nullopt, 0, 0, 1},
        {EventType::leftMouseUp, 1, 0, 1},
        {EventType::rightMouseUp, 1, 1, 0},
        {EventType::leftMouseUp, 2, 1, 0},
        {EventType::leftMouseUp, 3, 1, 0},
    };
    for (const auto& c : cases) {
        // Both records are cleared for each case, so every row is judged by itself and a popup
        // opened by mistake beside the menu would show.
        menusOpened = 0;
        coordinator->calls.clear();
        if (c.event) {
            controller->statusItem().button()->handleClick(*c.event, c.clickCount);
        } else {
            // With no current event: the button's action alone.
            controller->performAction(QStringLiteral("statusButtonClicked:"), nullptr);
        }
        EXPECT_EQ(menusOpened, c.menus) << c.clickCount;
        EXPECT_EQ(coordinator->calls.size(), c.popups) << c.clickCount;
        // Attached for the time of one opening only. If it stayed attached, the item would still
        // hold a menu when the next plain click should open the popup.
        EXPECT_EQ(controller->statusItem().menu(), nullptr) << "the menu is detached once closed";
        EXPECT_FALSE(controller->statusItem().button()->isHighlighted());
    }
    // A middle click is not among the clicks the button sends.
    coordinator->calls.clear();
    controller->statusItem().button()->handleClick(EventType::otherMouseUp, 1);
    EXPECT_TRUE(coordinator->calls.isEmpty());

    // An item chosen from the opened menu runs.
    choose = std::make_shared<MenuItem>();
    // Picks the row by title, as a user would. The single "quit" in the record shows that the
    // choice is carried out and that no popup opens as well.
    Menu::popUpInterceptor() = [&](Menu& menu) { return menu.itemWithTitle(QStringLiteral("Quit Velun")); };
    controller->statusItem().button()->handleClick(EventType::rightMouseUp, 1);
    EXPECT_EQ(coordinator->calls, QStringList{QStringLiteral("quit")});
}

TEST_F(StatusBarControllerTest, WithTheCoordinatorGoneTheMenuIsInertAndPlain)
{
    open();
    preferences.setIsVisible(true);
    // From here the controller's function returns null, while the store and the preferences live
    // on and can still be checked for changes.
    coordinator.reset();
    const std::shared_ptr<Menu> menu = controller->makeMenu();
    // Off although the preference says visible, because the controller can no longer reach the
    // preferences.
    EXPECT_EQ(menu->itemAt(2)->state, ControlState::off);
    EXPECT_EQ(menu->itemAt(4)->title, QStringLiteral("Notes: 0 notes"));
    EXPECT_EQ(menu->itemAt(5)->title, QStringLiteral("Widget Opacity"));
    // With no opacity to read or write there is no slider, only a titled row without an action.
    EXPECT_EQ(menu->itemAt(5)->view.data(), nullptr);
    EXPECT_TRUE(menu->itemAt(5)->action.isEmpty());
    for (const auto& theme : menu->itemAt(6)->submenu()->items())
        EXPECT_EQ(theme->state, ControlState::off);
    const size_t notes = store->notes().size();
    // The indexes are the rows that carry a command: New Note, Focus Notes, the visibility toggle
    // and Quit. Each must return quietly without a coordinator.
    for (int i : {0, 1, 2, 8})
        Menu::performAction(*menu->itemAt(i));
    Menu::performAction(*menu->itemAt(6)->submenu()->itemAt(1));
    EXPECT_EQ(store->notes().size(), notes);
    EXPECT_TRUE(preferences.isVisible());
    // No step in this test sets a theme, so glass is the value it started with.
    EXPECT_EQ(preferences.theme(), WidgetTheme::glass);
}

} // namespace
} // namespace velun
