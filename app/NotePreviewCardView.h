#pragma once

// One note's tile in the sidebar: a preview of its text that selects the note on a click, and the
// note's context menu. Only "Copy Text" is the card's own; the rest are the widget view's actions.

#include "app/Note.h"
#include "app/NoteProject.h"
#include "app/WidgetPalette.h"
#include "platform/ui/Button.h"

#include <functional>
#include <memory>
#include <vector>

namespace platform {
class Label;
class Menu;
} // namespace platform

namespace velun {

class NotePreviewCardView : public platform::Button {
public:
    NotePreviewCardView(const Note& note, const std::vector<NoteProject>& projects, bool isSelected,
                        const WidgetPalette& palette, QWidget* parent = nullptr);

    std::function<void()> duplicateAction;
    std::function<void(const NoteProject&)> moveAction;
    std::function<void()> deleteAction;

    void configure(const Note& note, const std::vector<NoteProject>& projects, bool isSelected, const WidgetPalette& palette);

    const Note& note() const { return note_; }
    bool isSelected() const { return isSelected_; }
    /// The preview of the note's text: its words joined by single spaces, or "Empty note".
    QString previewText() const { return previewText(note_.text); }
    static QString previewText(const QString& text);

    /// The context menu, built from the current values.
    std::shared_ptr<platform::Menu> contextMenu();
    /// The preview as it is laid out on the card (at most three lines).
    platform::Label* previewLabel() const { return label_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateLook();

    Note note_;
    std::vector<NoteProject> projects_;
    bool isSelected_;
    WidgetPalette palette_;
    platform::Label* label_;
};

} // namespace velun
