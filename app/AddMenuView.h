#pragma once

// The content of the Add button's popover: the rows "Note" and "Project"; "Project" turns the menu
// in place into the name form of the new project.

#include <QWidget>

#include <functional>

class QStackedLayout;

namespace platform {
class Button;
}

namespace velun {

class ProjectNameInputView;

enum class AddMenuMode { actions, projectName };

class AddMenuView : public QWidget {
public:
    AddMenuView(std::function<void()> onAddNote, std::function<void(const QString&)> onAddProject,
                QWidget* parent = nullptr);

    AddMenuMode mode() const { return mode_; }
    void setMode(AddMenuMode mode);

    platform::Button* noteRow() const { return noteRow_; }
    platform::Button* projectRow() const { return projectRow_; }
    /// The name form while the mode is `projectName`; none otherwise.
    ProjectNameInputView* nameInput() const { return nameInput_; }

    /// One action row: a symbol and a title that fill the menu's width.
    static platform::Button* menuRow(const QString& systemImage, const QString& title, QWidget* parent);

private:
    std::function<void()> onAddNote_;
    std::function<void(const QString&)> onAddProject_;
    AddMenuMode mode_ = AddMenuMode::actions;
    QWidget* actions_;
    platform::Button* noteRow_;
    platform::Button* projectRow_;
    ProjectNameInputView* nameInput_ = nullptr;
};

} // namespace velun
