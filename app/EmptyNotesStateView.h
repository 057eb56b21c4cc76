#pragma once

// What the notes pane shows without a selected note: a symbol, "No notes" and a "New Note" button.

#include "app/WidgetPalette.h"

#include <QWidget>

#include <functional>

namespace platform {
class Button;
}

namespace velun {

class EmptyNotesStateView : public QWidget {
public:
    EmptyNotesStateView(const WidgetPalette& palette, std::function<void()> createNoteAction, QWidget* parent = nullptr);

    void setWidgetPalette(const WidgetPalette& palette);
    platform::Button* newNoteButton() const { return button_; }

    static const QString& title();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WidgetPalette palette_;
    std::function<void()> createNoteAction_;
    QWidget* symbolAndTitle_;
    platform::Button* button_;
};

} // namespace velun
