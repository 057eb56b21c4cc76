#pragma once

// The form that takes a project's name: a text field and the buttons "Cancel" and a commit button.
// It hands on only a name that is not blank, trimmed at both ends.

#include <QWidget>

#include <functional>

namespace platform {
class Button;
class TextField;
} // namespace platform

namespace velun {

class ProjectNameInputView : public QWidget {
public:
    ProjectNameInputView(const QString& placeholder, const QString& commitTitle,
                         std::function<void(const QString&)> onCommit, std::function<void()> onCancel,
                         const QString& name = {}, QWidget* parent = nullptr);

    const QString& placeholder() const { return placeholder_; }
    const QString& commitTitle() const { return commitTitle_; }
    /// The text as typed.
    const QString& name() const { return name_; }
    bool isFocused() const;

    /// True when the name, trimmed of white space and newlines, is not empty.
    bool canCommit() const;
    /// Hands the trimmed name to `onCommit` when it can be committed; otherwise nothing.
    void commit();
    /// Gives the text field the keyboard on the next main-queue turn.
    void requestFieldFocus();

    platform::TextField* field() const { return field_; }
    platform::Button* cancelButton() const { return cancelButton_; }
    platform::Button* commitButton() const { return commitButton_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateCommitButton();

    QString placeholder_;
    QString commitTitle_;
    std::function<void(const QString&)> onCommit_;
    std::function<void()> onCancel_;
    QString name_;
    platform::TextField* field_;
    platform::Button* cancelButton_;
    platform::Button* commitButton_;
};

} // namespace velun
