/*
 * Builds a menu widget whose note row calls back at once and whose project row swaps the rows, in
 * place, for a name form. Both pages share one vertical layout: `setMode` hides the rows and adds
 * a form, or drops the form and brings the rows back, then resizes the widget and its window.
 * Submitting a name only passes it on from here; the mode goes back to the rows when the form's
 * cancel callback or an outside caller sets it.
 */
#include "app/AddMenuView.h"

#include "app/ProjectNameInputView.h"
#include "app/WidgetDrawing.h"
#include "platform/ui/Button.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace velun {

namespace {
// The width of a row, not of the menu: with 6 of padding on both sides the page of rows is 144
// wide.
constexpr double menuWidth = 132;
constexpr double menuPadding = 6;
} // namespace

platform::Button* AddMenuView::menuRow(const QString& systemImage, const QString& title, QWidget* parent)
{
    auto* row = new platform::Button(parent);
    const platform::Font font = drawing::systemFont(12, platform::FontWeight::medium);
    // The height leaves the 6 above and below that the look cuts off again; a line height of 14.3
    // gives 15 + 12 = 27.
    row->setIdealSize(QSizeF(menuWidth, std::ceil(font.lineHeight()) + 2 * 6));
    row->setFixedSize(row->sizeHint());
    row->setHitShape(platform::HitShape::roundedRectangle, 7);
    row->setToolTip(QString());
    // The text and font are captured by value because painting happens long after this call's
    // references are gone.
    row->setLook([systemImage, title, font](QPainter& painter, const QRectF& bounds, const platform::ButtonState& state) {
        const QColor ink = drawing::color(ShapeStyle::primary());
        if (state.isHovered) {
            // A faint highlight under the pointer, as menus show their rows.
            QColor wash = ink;
            wash.setAlphaF(0.08);
            QPainterPath path;
            path.addRoundedRect(bounds, 7, 7);
            painter.fillPath(path, wash);
        }
        // In a row 132 wide the content runs from 8 to 124, the symbol from 8 to 23 and the title
        // from 31, after a gap of 8.
        const QRectF content = bounds.adjusted(8, 6, -8, -6);
        drawing::drawSymbol(painter, systemImage, QRectF(content.left(), content.top(), 15, content.height()), 12,
                            platform::FontWeight::medium, ink);
        drawing::drawTitle(painter, title, font, content.adjusted(15 + 8, 0, 0, 0), ink);
    });
    return row;
}

AddMenuView::AddMenuView(std::function<void()> onAddNote, std::function<void(const QString&)> onAddProject, QWidget* parent)
    : QWidget(parent), onAddNote_(std::move(onAddNote)), onAddProject_(std::move(onAddProject))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(int(menuPadding), int(menuPadding), int(menuPadding), int(menuPadding));
    outer->setSizeConstraint(QLayout::SetFixedSize);

    actions_ = new QWidget(this);
    auto* rows = new QVBoxLayout(actions_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    noteRow_ = menuRow(QStringLiteral("square.and.pencil"), QStringLiteral("Note"), actions_);
    noteRow_->action = [this] {
        if (onAddNote_)
            onAddNote_();
    };
    projectRow_ = menuRow(QStringLiteral("folder.badge.plus"), QStringLiteral("Project"), actions_);
    projectRow_->action = [this] { setMode(AddMenuMode::projectName); };
    rows->addWidget(noteRow_);
    rows->addWidget(projectRow_);
    outer->addWidget(actions_);
}

void AddMenuView::setMode(AddMenuMode mode)
{
    // Without this check a second request for the form would add another one beside the first and
    // lose the pointer to it.
    if (mode == mode_)
        return;
    mode_ = mode;
    if (mode_ == AddMenuMode::projectName) {
        actions_->hide();
        // A fresh form each time: its name starts empty.
        nameInput_ = new ProjectNameInputView(
            QStringLiteral("Project name"), QStringLiteral("Add"),
            [this](const QString& name) {
                if (onAddProject_)
                    onAddProject_(name);
            },
            [this] { setMode(AddMenuMode::actions); }, QString(), this);
        layout()->addWidget(nameInput_);
        nameInput_->show();
    } else {
        if (nameInput_) {
            nameInput_->hide();
            // Deletion waits for the event loop because the cancel callback gets here from the
            // form itself, whose code may still be running.
            nameInput_->deleteLater();
            nameInput_ = nullptr;
        }
        actions_->show();
    }
    adjustSize();
    if (QWidget* top = window(); top != this)
        top->adjustSize();
}

} // namespace velun
