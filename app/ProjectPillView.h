#pragma once

// One project's capsule in the header bar: its name, a click that selects it, its context menu and
// its rename popover. It changes nothing in the store itself; the widget view hands it actions and
// the binding that says whose rename popover is open.

#include "app/NoteProject.h"
#include "app/WidgetPalette.h"
#include "platform/foundation/UUID.h"
#include "platform/ui/Binding.h"
#include "platform/ui/Button.h"

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Menu;
class Popover;
} // namespace platform

namespace velun {

class ProjectNameInputView;

class ProjectPillView : public platform::Button {
public:
    using RenamingBinding = platform::Binding<std::optional<platform::UUID>>;

    ProjectPillView(const NoteProject& project, bool isSelected, const WidgetPalette& palette, bool canDelete,
                    RenamingBinding renamingProjectID, QWidget* parent = nullptr);
    ~ProjectPillView() override;

    std::function<void()> newNoteAction;
    std::function<void(const QString&)> renameAction;
    std::function<void()> deleteAction;

    /// Takes new values from the widget view; the open popover stays open.
    void configure(const NoteProject& project, bool isSelected, const WidgetPalette& palette, bool canDelete);

    const NoteProject& project() const { return project_; }
    bool isSelected() const { return isSelected_; }
    bool canDelete() const { return canDelete_; }

    /// The context menu, built from the current values.
    std::shared_ptr<platform::Menu> contextMenu();

    /// Whether the rename popover should show: the binding names this pill's project.
    bool isRenamePresented() const;
    /// Sets the presentation: true opens this pill's popover; false clears the binding only when
    /// it still names this project.
    void setRenamePresented(bool presented);
    /// Opens or closes the popover to match `isRenamePresented()`.
    void syncRenamePopover();
    /// The rename form while the popover is open; none otherwise.
    ProjectNameInputView* renameInput() const;
    platform::Popover* renamePopover() const { return popover_; }

    /// The size of the pill's capsule for a name.
    static QSizeF idealSize(const QString& name, bool isSelected);

private:
    void updateLook();

    NoteProject project_;
    bool isSelected_;
    WidgetPalette palette_;
    bool canDelete_;
    RenamingBinding renamingProjectID_;
    platform::Popover* popover_ = nullptr;
};

} // namespace velun
