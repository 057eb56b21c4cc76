#pragma once

// A single-line text field: placeholder, the text as it is typed, Return to submit, and keyboard
// focus on request.

#include <QLineEdit>

#include <functional>

namespace platform {

class TextField : public QLineEdit {
public:
    explicit TextField(QWidget* parent = nullptr);

    /// Called after every change of the text, by the user or by code.
    std::function<void(const QString&)> onChange;
    /// Called when the user presses Return in the field.
    std::function<void()> onSubmit;

    /// Takes the keyboard (and activates its window) now.
    void focus();
};

} // namespace platform
