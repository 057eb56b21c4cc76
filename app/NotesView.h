#pragma once

// The pane in which the selected note is edited: the engine's editor for the store's selected note
// (or an empty state without one), its own copy of the edited text handed to the store one turn
// later, the note font size keys, and the editor support view behind the editor.

#include "MarkdownEngine/MarkdownEditorConfiguration.h"
#include "MarkdownEngine/NativeTextViewWrapper.h"
#include "app/WidgetPalette.h"
#include "platform/foundation/UUID.h"
#include "platform/ui/LocalEventMonitor.h"
#include "platform/ui/RepresentableHost.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QStackedLayout;

namespace md {
class NativeTextView;
}

namespace platform {
class View;
struct Event;
} // namespace platform

namespace velun {

class EmptyNotesStateView;
class MarkdownEditorSupportView;
class NoteStore;
class WidgetPreferences;

class NotesView : public QWidget {
public:
    NotesView(NoteStore& store, WidgetPreferences& preferences, const WidgetPalette& palette,
              std::function<void()> onExitFocus, QWidget* parent = nullptr);
    ~NotesView() override;

    /// The pane's copy of the edited text.
    const QString& editorText() const { return editorText_; }
    const platform::UUID& focusToken() const { return focusToken_; }
    const WidgetPalette& widgetPalette() const { return palette_; }
    void setWidgetPalette(const WidgetPalette& palette);

    /// The editor configuration and theme of the application, from a palette.
    static md::MarkdownEditorConfiguration editorConfiguration(const WidgetPalette& palette);
    static md::MarkdownEditorTheme editorTheme(const WidgetPalette& palette);
    /// The indent of one list level; the support view's list step must equal it.
    static constexpr double listIndentPerLevel = 18;

    /// Sets the note font size to the current one plus `step`, kept within 9 to 28.
    void adjustFontSize(double step);
    void increaseFontSize() { adjustFontSize(1); }
    void decreaseFontSize() { adjustFontSize(-1); }
    /// Gives the focus token a new value on the next main-queue turn.
    void requestEditorFocus();
    /// Copies the selected note's text (or "" without one) into the pane's text.
    void syncEditorText();
    /// Takes a new text the store published for the selected note, when it differs.
    void applyStoreText(const std::optional<QString>& text);
    /// Hands `text` to the store under `noteID` on the next main-queue turn; nothing without an id.
    /// The id is the note of the editor that produced the text, never the note selected when the
    /// write lands, so a fast switch cannot copy one note's text into another.
    void handOverEditorText(const QString& text, const std::optional<platform::UUID>& noteID);
    /// Command with "+", "=" or "-": a font-size step on the next turn; answers whether it handled
    /// the press.
    bool handleKeyPress(const platform::Event& event);

    // What the pane shows, for hosts and tests.
    bool isShowingEditor() const;
    EmptyNotesStateView* emptyState() const { return emptyState_; }
    MarkdownEditorSupportView* supportView() const { return supportView_; }
    /// The editor's text view while the editor is shown; none otherwise.
    md::NativeTextView* editorTextView() const;
    /// The identity of the editor now shown: the document id, "-" and the editor style id.
    QString editorIdentity() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<platform::UUID> selectedNoteID() const;
    QString documentId() const;
    void storeChanged();
    void evaluate();
    /// Shows `text` in the editor; it hands nothing to the store (texts from the store stay there).
    void setEditorText(const QString& text);
    /// A write of the editor made for `documentId` through its text binding.
    void editorDidWrite(const QString& documentId, const QString& text);
    md::NativeTextViewWrapper makeWrapper();
    void updateSupportView();

    NoteStore& store_;
    WidgetPreferences& preferences_;
    WidgetPalette palette_;
    std::function<void()> onExitFocus_;
    QString editorText_;
    platform::UUID focusToken_;

    std::optional<platform::UUID> lastSelectedNoteID_;
    std::optional<QString> lastStoreText_;
    /// Hand-overs queued to the store and not yet landed, by note. Shared with the queued blocks,
    /// which land also after the pane went.
    std::shared_ptr<QHash<platform::UUID, int>> handOversInFlight_ = std::make_shared<QHash<platform::UUID, int>>();
    bool appeared_ = false;

    QStackedLayout* stack_ = nullptr;
    EmptyNotesStateView* emptyState_ = nullptr;
    QWidget* editorArea_ = nullptr;
    MarkdownEditorSupportView* supportView_ = nullptr;
    platform::View* editorContainer_ = nullptr;
    std::unique_ptr<platform::RepresentableHost<md::NativeTextViewWrapper>> editorHost_;
    platform::LocalEventMonitor::Token exitMonitor_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace velun
