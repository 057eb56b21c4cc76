/*
 * Turns clicks on the status item and choices in its menu into calls on the coordinator. The
 * button, the menu items and the opacity slider each carry an action name with this controller as
 * target, and performAction() maps the name to a command. A plain click opens the popup through
 * the coordinator, while showMenu() attaches a new menu and clicks the button to open it.
 * menuDidClose() detaches that menu again, so attaching and detaching must stay paired.
 */
#include "app/StatusBarController.h"

#include "app/NoteStore.h"
#include "app/WidgetPreferences.h"

#include "platform/graphics/SymbolImage.h"
#include "platform/ui/Application.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

namespace velun {

using platform::EventType;
using platform::MenuItem;
using platform::ModifierFlag;

namespace {

// These names link the controls to performAction(). A new command needs a name here, an entry in
// respondsToAction() and a branch in performAction().
const QString statusButtonClickedAction = QStringLiteral("statusButtonClicked:");
const QString createNoteAction = QStringLiteral("createNote");
const QString focusNotesAction = QStringLiteral("focusNotes");
const QString toggleWidgetAction = QStringLiteral("toggleWidgetVisibility");
const QString opacityChangedAction = QStringLiteral("opacityChanged:");
const QString selectThemeAction = QStringLiteral("selectTheme:");
const QString quitAction = QStringLiteral("quit");

// Gives a null image when the symbol is not found. The ink is the palette's window text colour at
// the time of the call.
QImage statusIcon()
{
    auto symbol = platform::SymbolImage::systemSymbol(QStringLiteral("note.text"));
    if (!symbol)
        return {};
    const QColor ink = QGuiApplication::palette().color(QPalette::WindowText);
    return symbol->withConfiguration(platform::SymbolConfiguration::withHierarchicalColor(ink)).render(2);
}

} // namespace

StatusBarController::StatusBarController(CoordinatorRef coordinator)
    : coordinator_(std::move(coordinator))
    , statusItem_(std::make_unique<platform::StatusItem>(platform::StatusItem::squareLength))
{
    platform::StatusBarButton* button = statusItem_->button();
    button->setImage(statusIcon());
    button->setAccessibilityDescription(QStringLiteral("Velun"));
    button->setTarget(this);
    button->action = statusButtonClickedAction;
    // Both kinds of mouse-up are needed because statusButtonClicked() chooses by event type;
    // without the right one its menu branch for right clicks would not be reached.
    button->sendActionOnMask = platform::eventMask(EventType::leftMouseUp) | platform::eventMask(EventType::rightMouseUp);
}

bool StatusBarController::respondsToAction(const QString& action) const
{
    static const QString all[] = {statusButtonClickedAction, createNoteAction, focusNotesAction, toggleWidgetAction,
                                  opacityChangedAction,      selectThemeAction, quitAction};
    return std::find(std::begin(all), std::end(all), action) != std::end(all);
}

// The coordinator is asked for anew on each call and not kept, since it may go away between two
// commands. The sender matters just for the theme command; the others work without one.
void StatusBarController::performAction(const QString& action, MenuItem* sender)
{
    StatusBarCoordinator* coordinator = coordinator_ ? coordinator_() : nullptr;
    if (!coordinator)
        return;
    if (action == statusButtonClickedAction) {
        statusButtonClicked();
    } else if (action == createNoteAction) {
        // The note is created before the popup opens, so the store already has it when the popup
        // appears.
        coordinator->store().createNote();
        openPopup();
    } else if (action == focusNotesAction) {
        openPopup();
    } else if (action == toggleWidgetAction) {
        // The menu title stays "Show Desktop Widget" in both states, so the stored visibility
        // decides the direction.
        if (coordinator->preferences().isVisible())
            coordinator->hideDesktopWidget();
        else
            coordinator->showDesktopWidget();
    } else if (action == opacityChangedAction) {
        // The value is read from the remembered slider, not from the sender. The pointer is null
        // once the slider's row is deleted, and the opacity then stays as it is.
        if (opacitySlider_)
            coordinator->preferences().setOpacity(opacitySlider_->doubleValue());
    } else if (action == selectThemeAction) {
        // makeThemeItem() puts the theme's raw value into the item. A missing sender, a value that
        // is not a string or a string that matches no theme leaves the preference unchanged.
        if (!sender || sender->representedObject.typeId() != QMetaType::QString)
            return;
        if (auto theme = WidgetTheme::fromRawValue(sender->representedObject.toString()))
            coordinator->preferences().setTheme(*theme);
    } else if (action == quitAction) {
        coordinator->quit();
    }
}

// A call with no current event opens the popup. A right mouse-up opens the menu whatever its click
// count; otherwise a count of 1 opens the popup and 2 or more the menu.
void StatusBarController::statusButtonClicked()
{
    const platform::Event* event = platform::Application::shared().currentEvent();
    if (!event)
        openPopup();
    else if (event->type == EventType::rightMouseUp)
        showMenu();
    else if (event->clickCount < 2)
        openPopup();
    else
        showMenu();
}

void StatusBarController::openPopup()
{
    if (StatusBarCoordinator* coordinator = coordinator_ ? coordinator_() : nullptr)
        coordinator->showPopup(statusItem_->button());
}

// The order matters: the delegate must be set before the menu opens, or its close would go
// unnoticed, and the menu must be attached before the click, because an attached menu is what
// makes the click open it instead of sending the button's action.
void StatusBarController::showMenu()
{
    std::shared_ptr<platform::Menu> menu = makeMenu();
    menu->delegate = this;
    statusItem_->setMenu(menu);
    statusItem_->button()->performClick();
}

// Detaching gives the button its own action back; with the menu left attached, the next left click
// would open the menu instead of the popup.
void StatusBarController::menuDidClose(platform::Menu& menu)
{
    // A close of a menu replaced meanwhile leaves the newer one attached.
    if (statusItem_->menu().get() == &menu)
        statusItem_->setMenu(nullptr);
    statusItem_->button()->highlight(false);
}

// Also works without a coordinator: the widget item is then unmarked, the count reads "Notes: 0
// notes" and the opacity item has no slider.
std::shared_ptr<platform::Menu> StatusBarController::makeMenu()
{
    StatusBarCoordinator* coordinator = coordinator_ ? coordinator_() : nullptr;
    auto menu = std::make_shared<platform::Menu>();
    // Enabled states are set by hand in this menu, as for the count row below.
    menu->autoenablesItems = false;
    auto add = [&](const QString& title, const QString& action, const QString& key, platform::ModifierFlags mask) {
        auto item = menu->addItem(title, action, key);
        item->keyEquivalentModifierMask = mask;
        // An item without an action, such as the count row, gets no target.
        if (!action.isEmpty())
            item->setTarget(this);
        return item;
    };
    const platform::ModifierFlags controlOption = ModifierFlag::control | ModifierFlag::option;
    add(QStringLiteral("New Note"), createNoteAction, QStringLiteral(" "), controlOption);
    add(QStringLiteral("Focus Notes"), focusNotesAction, QStringLiteral("t"), controlOption);
    auto visibility = add(QStringLiteral("Show Desktop Widget"), toggleWidgetAction, {}, ModifierFlag::command);
    // The mark is computed once here; it stays right because showMenu() builds a new menu for each
    // opening.
    visibility->state = coordinator && coordinator->preferences().isVisible() ? platform::ControlState::on
                                                                               : platform::ControlState::off;
    menu->addItem(MenuItem::separatorItem());
    auto count = add(noteCountTitle(), {}, {}, ModifierFlag::command);
    count->isEnabled = false;
    menu->addItem(makeOpacityItem());
    menu->addItem(makeThemeItem());
    menu->addItem(MenuItem::separatorItem());
    add(QStringLiteral("Quit Velun"), quitAction, QStringLiteral("q"), ModifierFlag::command);
    return menu;
}

// One note gives "Work: 1 note", while 0 or 12 take the plural. If the selected id matches no
// project, the name falls back to "Notes" but the count is still the one the store gives for that
// id.
QString StatusBarController::noteCountTitle() const
{
    StatusBarCoordinator* coordinator = coordinator_ ? coordinator_() : nullptr;
    if (!coordinator)
        return QStringLiteral("Notes: 0 notes");
    const NoteStore& store = coordinator->store();
    const std::optional<NoteProject> project = store.project(store.selectedProjectID());
    const size_t count = store.notes(store.selectedProjectID()).size();
    const QString name = project ? project->name : QStringLiteral("Notes");
    const QString counted = count == 1 ? QStringLiteral("1 note") : QString::number(count) + QStringLiteral(" notes");
    return name + QStringLiteral(": ") + counted;
}

// Without a coordinator there is no opacity to show, so the item is a bare title and
// opacitySlider_ keeps its former value.
std::shared_ptr<MenuItem> StatusBarController::makeOpacityItem()
{
    StatusBarCoordinator* coordinator = coordinator_ ? coordinator_() : nullptr;
    if (!coordinator)
        return std::make_shared<MenuItem>(QStringLiteral("Widget Opacity"));
    auto* row = new QWidget;
    row->setGeometry(0, 0, 224, 58);
    row->setFixedSize(224, 58);
    auto* stack = new QVBoxLayout(row);
    stack->setSpacing(6);
    stack->setContentsMargins(16, 7, 16, 8);
    auto* label = new QLabel(QStringLiteral("Widget Opacity"), row);
    label->setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    // Starts at the stored opacity; the range keeps this control from setting anything below 0.55.
    auto* slider = new platform::Slider(coordinator->preferences().opacity(), 0.55, 1.0, row);
    slider->setTarget(this);
    slider->action = opacityChangedAction;
    slider->setControlSize(platform::ControlSize::small);
    // The side margins of 16 leave 224 - 32 = 192 of the row, so a slider of 190 fits.
    slider->setFixedWidth(190);
    stack->addWidget(label);
    stack->addWidget(slider);
    // performAction() reads the opacity through this pointer, so it must follow the newest slider.
    opacitySlider_ = slider;
    auto item = std::make_shared<MenuItem>();
    item->view = row;
    return item;
}

// Each theme's raw value travels in its item and comes back to performAction() as the sender's
// represented object. The item of the current theme is marked; without a coordinator none is.
std::shared_ptr<MenuItem> StatusBarController::makeThemeItem()
{
    StatusBarCoordinator* coordinator = coordinator_ ? coordinator_() : nullptr;
    auto submenu = std::make_shared<platform::Menu>();
    submenu->autoenablesItems = false;
    for (WidgetTheme theme : WidgetTheme::allCases()) {
        auto item = submenu->addItem(theme.title(), selectThemeAction);
        item->setTarget(this);
        item->representedObject = theme.rawValue();
        const bool chosen = coordinator && coordinator->preferences().theme().rawValue() == theme.rawValue();
        item->state = chosen ? platform::ControlState::on : platform::ControlState::off;
    }
    auto item = std::make_shared<MenuItem>(QStringLiteral("Widget Theme"));
    item->setSubmenu(submenu);
    return item;
}

} // namespace velun
