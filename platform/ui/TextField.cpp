/*
 * Forwards QLineEdit's change and Return signals to optional callbacks, and takes keyboard focus
 * on request.
 */
#include "platform/ui/TextField.h"

namespace platform {

TextField::TextField(QWidget* parent) : QLineEdit(parent)
{
    setFrame(true);
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (onChange)
            onChange(text);
    });
    connect(this, &QLineEdit::returnPressed, this, [this] {
        if (onSubmit) {
            // Runs a copy, so a handler may replace or clear onSubmit without destroying itself
            // mid-call.
            const std::function<void()> submit = onSubmit;
            submit();
        }
    });
}

void TextField::focus()
{
    if (QWidget* top = window(); top && !top->isActiveWindow())
        top->activateWindow();
    setFocus(Qt::OtherFocusReason);
}

} // namespace platform
