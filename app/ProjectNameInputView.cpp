/*
 * Lays out a text field above a cancel and a commit button and reports the outcome through two
 * callbacks. Each change in the field is copied into name_, and that copy decides whether the
 * commit button is enabled. The commit button and the field's submit both end in commit(), which
 * tests the name again before handing it on. The form never closes itself, so whoever receives a
 * callback has to take it down.
 */
#include "app/ProjectNameInputView.h"

#include "app/WidgetDrawing.h"
#include "app/WidgetPalette.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/StringRules.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace velun {

namespace {

constexpr double formWidth = 210;
constexpr double formPadding = 10;

// The check in canCommit() and the text handed on in commit() both come from here, so a name that
// passes the check cannot arrive empty at the handler.
QString trimmedName(const QString& name)
{
    return platform::trimmed(name);
}

// A button that is its title alone, in the primary or secondary style.
platform::Button* makeTextButton(const QString& title, platform::FontWeight weight, QWidget* parent)
{
    auto* button = new platform::Button(parent);
    const platform::Font font = drawing::systemFont(12, weight);
    // Rounded up so that a fractional text width does not cut the title: 37.2 becomes 38.
    button->setIdealSize(QSizeF(std::ceil(font.width(title)), std::ceil(font.lineHeight())));
    button->setLook([title, font](QPainter& painter, const QRectF& bounds, const platform::ButtonState& state) {
        const ShapeStyle style = state.isEnabled ? ShapeStyle::primary() : ShapeStyle::secondary();
        drawing::drawTitle(painter, title, font, bounds, drawing::color(style));
    });
    return button;
}

} // namespace

ProjectNameInputView::ProjectNameInputView(const QString& placeholder, const QString& commitTitle,
                                           std::function<void(const QString&)> onCommit, std::function<void()> onCancel,
                                           const QString& name, QWidget* parent)
    : QWidget(parent)
    , placeholder_(placeholder)
    , commitTitle_(commitTitle)
    , onCommit_(std::move(onCommit))
    , onCancel_(std::move(onCancel))
    , name_(name)
{
    setFixedWidth(int(formWidth));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(int(formPadding), int(formPadding), int(formPadding), int(formPadding));
    column->setSpacing(8);

    field_ = new platform::TextField(this);
    field_->setPlaceholderText(placeholder_);
    field_->setFont(drawing::systemFont(12).qfont());
    // The starting text goes in before onChange is attached, so filling the field cannot reach
    // updateCommitButton() while commitButton_ is still unset.
    field_->setText(name_);
    field_->onChange = [this](const QString& text) {
        name_ = text;
        updateCommitButton();
    };
    field_->onSubmit = [this] { commit(); };
    column->addWidget(field_);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    cancelButton_ = makeTextButton(QStringLiteral("Cancel"), platform::FontWeight::regular, this);
    // "Cancel" is always drawn in the secondary style.
    const platform::Font cancelFont = drawing::systemFont(12);
    cancelButton_->setLook([cancelFont](QPainter& painter, const QRectF& bounds, const platform::ButtonState&) {
        drawing::drawTitle(painter, QStringLiteral("Cancel"), cancelFont, bounds, drawing::color(ShapeStyle::secondary()));
    });
    cancelButton_->action = [this] {
        if (onCancel_)
            onCancel_();
    };
    commitButton_ = makeTextButton(commitTitle_, platform::FontWeight::semibold, this);
    commitButton_->action = [this] { commit(); };
    row->addWidget(cancelButton_);
    row->addStretch(1);
    row->addWidget(commitButton_);
    column->addLayout(row);
    // No change has been reported yet, so the first state is set by hand: a form opened with a
    // blank name starts with its commit button disabled.
    updateCommitButton();
}

bool ProjectNameInputView::isFocused() const
{
    return field_->hasFocus();
}

bool ProjectNameInputView::canCommit() const
{
    return !trimmedName(name_).isEmpty();
}

// Submitting from the field bypasses the button's enabled state, which is why the check is
// repeated here. "  Work " is handed on as "Work"; three spaces hand on nothing.
void ProjectNameInputView::commit()
{
    if (!canCommit() || !onCommit_)
        return;
    // The handler may close the form and delete it; keep what it needs.
    const std::function<void(const QString&)> handler = onCommit_;
    handler(trimmedName(name_));
}

void ProjectNameInputView::requestFieldFocus()
{
    // The QPointer turns null if the form, and the field with it, is deleted before the queued
    // turn comes.
    platform::MainQueue::async(QPointer<platform::TextField>(field_), [](platform::TextField& field) { field.focus(); });
}

void ProjectNameInputView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    requestFieldFocus();
}

void ProjectNameInputView::updateCommitButton()
{
    // The button's look picks its colour from the enabled state, so a repaint follows the change.
    commitButton_->setEnabled(canCommit());
    commitButton_->update();
}

} // namespace velun
