#pragma once

// The root view of both widget windows: inside a rounded, themed panel, a header bar (sidebar
// toggle, project pills, Add button and its popover), a sidebar of note cards and the notes pane.
// It is the one piece that calls the store; the pills, cards and add menu report through actions.

#include "app/WidgetPalette.h"
#include "app/WidgetTheme.h"
#include "platform/foundation/UUID.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <unordered_map>
#include <optional>
#include <vector>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

namespace platform {
class Button;
class Popover;
struct Event;
} // namespace platform

namespace velun {

class AddMenuView;
class NotePreviewCardView;
class NoteStore;
class NotesView;
class ProjectPillView;
class WidgetPreferences;
class WidgetUIState;

class DesktopWidgetView : public QWidget {
public:
    struct Options {
        /// Takes the place of the preferences' theme.
        std::optional<WidgetTheme> themeOverride;
        /// The header bar never hides.
        bool isChromeAlwaysVisible = false;
        /// Draws the accent border in focus mode.
        bool showsFocusBorder = true;
        /// Asks the host window to leave focus mode.
        std::function<void()> onExitFocus;
    };

    DesktopWidgetView(NoteStore& store, WidgetUIState& uiState, WidgetPreferences& preferences, Options options,
                      QWidget* parent = nullptr);
    ~DesktopWidgetView() override;

    // View state.
    bool isSidebarVisible() const { return isSidebarVisible_; }
    void setSidebarVisible(bool visible);
    bool isAddMenuPresented() const { return isAddMenuPresented_; }
    void setAddMenuPresented(bool presented);
    const std::optional<platform::UUID>& renamingProjectID() const { return renamingProjectID_; }
    void setRenamingProjectID(const std::optional<platform::UUID>& id);
    bool isHovering() const { return isHovering_; }
    void setHovering(bool hovering);
    /// Whether this view holds the keyboard.
    bool widgetFocused() const { return hasFocus(); }

    // Derived values.
    WidgetTheme effectiveTheme() const;
    WidgetPalette palette() const { return effectiveTheme().palette(); }
    /// The header bar and the divider under it are shown.
    bool isChromeVisible() const;
    /// The border drawn around the panel: its colour and width; none for no border.
    struct Border {
        QColor color;
        double width;
    };
    std::optional<Border> border() const;

    /// The key handler: Escape in focus mode calls `onExitFocus`; answers whether it handled the press.
    bool handleKeyDown(const platform::Event& event);
    /// The exit command: leaves focus mode when it is on.
    void cancelOperation();

    // The pieces, for hosts and tests.
    QWidget* headerBar() const { return header_; }
    platform::Button* sidebarToggle() const { return sidebarToggle_; }
    platform::Button* addButton() const { return addButton_; }
    platform::Popover* addMenuPopover() const { return addPopover_; }
    /// The add menu while its popover is open; none otherwise.
    AddMenuView* addMenu() const;
    QWidget* sidebar() const;
    std::vector<ProjectPillView*> pills() const;
    std::vector<NotePreviewCardView*> cards() const;
    NotesView* notesPane() const { return notesPane_; }

    QSize minimumSizeHint() const override { return QSize(260, 240); }

    static constexpr double cornerRadius = 18;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildHeader();
    void buildBody();
    void reloadPills();
    void reloadCards();
    void applyTheme();
    void updateChrome();
    void updateSidebar();
    void syncAddPopover();
    void syncRenamePopovers();
    void focusModeChanged(bool isFocusMode);
    void exitFocus();
    void applyContentShadow();
    void animate(QWidget* target, bool show, bool horizontal, QPointer<QVariantAnimation>& animation, int full);

    NoteStore& store_;
    WidgetUIState& uiState_;
    WidgetPreferences& preferences_;
    Options options_;

    bool isSidebarVisible_ = true;
    bool isAddMenuPresented_ = false;
    std::optional<platform::UUID> renamingProjectID_;
    bool isHovering_ = false;
    bool lastFocusMode_ = false;
    WidgetTheme shownTheme_;

    QWidget* shadowOuter_ = nullptr;
    QWidget* column_ = nullptr;
    QWidget* header_ = nullptr;
    QWidget* headerDivider_ = nullptr;
    platform::Button* sidebarToggle_ = nullptr;
    QScrollArea* pillScroll_ = nullptr;
    QHBoxLayout* pillRow_ = nullptr;
    platform::Button* addButton_ = nullptr;
    platform::Popover* addPopover_ = nullptr;
    QScrollArea* sidebarScroll_ = nullptr;
    QVBoxLayout* cardColumn_ = nullptr;
    QWidget* sidebarDivider_ = nullptr;
    NotesView* notesPane_ = nullptr;
    std::unordered_map<platform::UUID, ProjectPillView*> pillsByID_;
    std::vector<platform::UUID> pillOrder_;
    std::unordered_map<platform::UUID, NotePreviewCardView*> cardsByID_;
    std::vector<platform::UUID> cardOrder_;
    QPointer<QVariantAnimation> chromeAnimation_;
    QPointer<QVariantAnimation> sidebarAnimation_;
};

} // namespace velun
