/*
 * Shows a project's name in a capsule and offers its context menu and rename popover. Whether the
 * popover should be open is kept in the shared binding, not in the pill: the Rename item, a
 * dismissal and the form's callbacks just write that binding. syncRenamePopover() then brings the
 * popover in line, and the pill does not call it itself, so its owner must do so after the binding
 * changes. Menu and form callbacks that need the pill hold it weakly, as they may run after it is
 * gone.
 */
#include "app/ProjectPillView.h"

#include "app/ProjectNameInputView.h"
#include "app/WidgetDrawing.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Popover.h"

#include <QPainter>
#include <QPointer>

#include <cmath>

namespace velun {

namespace {

// Measuring and drawing both take their font from here; if they differed, the title would no
// longer fit the capsule sized for it.
platform::Font pillFont(bool isSelected)
{
    return drawing::systemFont(12, isSelected ? platform::FontWeight::semibold : platform::FontWeight::medium);
}

} // namespace

// Adds 10 on the left and right and 5 above and below, the same insets updateLook() takes off when
// drawing. A name 41.3 wide with a line height of 14.5 gives 42 + 20 = 62 by 15 + 10 = 25.
QSizeF ProjectPillView::idealSize(const QString& name, bool isSelected)
{
    const platform::Font font = pillFont(isSelected);
    return QSizeF(std::ceil(font.width(name)) + 2 * 10, std::ceil(font.lineHeight()) + 2 * 5);
}

ProjectPillView::ProjectPillView(const NoteProject& project, bool isSelected, const WidgetPalette& palette, bool canDelete,
                                 RenamingBinding renamingProjectID, QWidget* parent)
    : platform::Button(parent)
    , project_(project)
    , isSelected_(isSelected)
    , palette_(palette)
    , canDelete_(canDelete)
    , renamingProjectID_(std::move(renamingProjectID))
{
    setHitShape(platform::HitShape::capsule);
    // The menu is built on each request, so it picks up the name and canDelete_ of that moment.
    menuProvider = [this] { return contextMenu(); };
    updateLook();
}

ProjectPillView::~ProjectPillView()
{
    // The popover goes with the pill; its closing then is not the user's dismissal.
    if (popover_)
        popover_->onDismiss = nullptr;
}

void ProjectPillView::configure(const NoteProject& project, bool isSelected, const WidgetPalette& palette, bool canDelete)
{
    // Compared before the fields are overwritten. canDelete_ is left out because the look does not
    // use it; the next context menu reads it.
    const bool changed = !(project == project_) || isSelected != isSelected_ || !(palette == palette_);
    project_ = project;
    isSelected_ = isSelected;
    palette_ = palette;
    canDelete_ = canDelete;
    if (changed)
        updateLook();
}

void ProjectPillView::updateLook()
{
    // The name is shown as stored, never looked up for a translation.
    setToolTip(project_.name);
    setIdealSize(idealSize(project_.name, isSelected_));
    const QString name = project_.name;
    const bool selected = isSelected_;
    const WidgetPalette palette = palette_;
    // The look holds copies of the values, so a later change of the fields shows only after
    // updateLook() has run again.
    setLook([name, selected, palette](QPainter& painter, const QRectF& bounds, const platform::ButtonState&) {
        drawing::fillCapsule(painter, bounds, drawing::color(selected ? palette.pillSelectedFill : palette.pillFill));
        drawing::drawTitle(painter, name, pillFont(selected), bounds.adjusted(10, 5, -10, -5),
                           drawing::color(selected ? palette.primary : palette.secondary));
    });
}

std::shared_ptr<platform::Menu> ProjectPillView::contextMenu()
{
    auto menu = std::make_shared<platform::Menu>();
    menu->autoenablesItems = false;
    QPointer<ProjectPillView> self(this);

    auto newNote = menu->addItem(QStringLiteral("New Note"), QString());
    newNote->image = drawing::menuSymbol(QStringLiteral("square.and.pencil"));
    newNote->onChoose = [self](platform::MenuItem&) {
        if (self && self->newNoteAction)
            self->newNoteAction();
    };
    menu->addItem(platform::MenuItem::separatorItem());

    auto rename = menu->addItem(QStringLiteral("Rename"), QString());
    rename->image = drawing::menuSymbol(QStringLiteral("pencil"));
    rename->onChoose = [self](platform::MenuItem&) {
        if (self)
            self->setRenamePresented(true);
    };

    auto copyName = menu->addItem(QStringLiteral("Copy Name"), QString());
    copyName->image = drawing::menuSymbol(QStringLiteral("doc.on.clipboard"));
    // Copied when the menu is built, so this item needs no live pill and yields the name the menu
    // was opened for.
    const QString name = project_.name;
    copyName->onChoose = [name](platform::MenuItem&) {
        platform::Pasteboard& pasteboard = platform::Pasteboard::general();
        // Clearing has to come first; after setString() it would wipe the name just written.
        pasteboard.clearContents();
        pasteboard.setString(name, platform::PasteboardType::string);
    };
    menu->addItem(platform::MenuItem::separatorItem());

    auto remove = menu->addItem(QStringLiteral("Delete Project"), QString());
    remove->image = drawing::menuSymbol(QStringLiteral("trash"));
    remove->isEnabled = canDelete_;
    remove->onChoose = [self](platform::MenuItem&) {
        if (self && self->deleteAction)
            self->deleteAction();
    };
    return menu;
}

bool ProjectPillView::isRenamePresented() const
{
    const std::optional<platform::UUID> renaming = renamingProjectID_.get();
    return renaming && *renaming == project_.id;
}

// Opening overwrites whatever project the binding named, so one rename is presented at a time.
// Closing is guarded: if the binding has moved from project A to project B, a late dismissal from
// A's pill leaves B's rename open.
void ProjectPillView::setRenamePresented(bool presented)
{
    if (presented) {
        renamingProjectID_.set(project_.id);
        return;
    }
    if (isRenamePresented())
        renamingProjectID_.set(std::nullopt);
}

// The cast relies on syncRenamePopover() giving the popover no other kind of content; a different
// widget there would need a change here too.
ProjectNameInputView* ProjectPillView::renameInput() const
{
    return popover_ && popover_->isShown() ? static_cast<ProjectNameInputView*>(popover_->contentWidget()) : nullptr;
}

// May be called repeatedly: while the popover is already open and still wanted, it returns early
// and so keeps the form with the text typed so far.
void ProjectPillView::syncRenamePopover()
{
    const bool presented = isRenamePresented();
    if (!presented) {
        // The binding no longer names this project here, so even a dismissal reported by this
        // close would change nothing in it.
        if (popover_)
            popover_->closeByCode();
        return;
    }
    if (popover_ && popover_->isShown())
        return;
    // The popover is made once and reused for later renames; its form is replaced at each opening.
    if (!popover_) {
        popover_ = new platform::Popover(this);
        popover_->onDismiss = [this] { setRenamePresented(false); };
    }
    QPointer<ProjectPillView> self(this);
    // A fresh form each time it opens: it starts with the current name.
    popover_->setContentWidget(new ProjectNameInputView(
        QStringLiteral("Project name"), QStringLiteral("Rename"),
        [self](const QString& typed) {
            if (!self)
                return;
            if (self->renameAction)
                self->renameAction(typed);
            // renameAction may lead to the pill's deletion, so the pointer is tested a second time
            // before the binding is touched.
            if (self)
                self->renamingProjectID_.set(std::nullopt);
        },
        [self] {
            if (self)
                self->renamingProjectID_.set(std::nullopt);
        },
        project_.name));
    popover_->showRelativeTo(rect(), this, platform::RectEdge::bottom);
}

} // namespace velun
