#pragma once

// An invisible view that the notes pane puts behind the editor. It finds the first editable text
// view of its own window and, from outside, focuses it on request, recolours its links, re-indents
// its list paragraphs, and takes Tab, Shift-Tab (list indentation) and Command with "+", "=" or "-"
// (note font size) before the editor sees them.

#include "platform/foundation/ObserverList.h"
#include "platform/foundation/Range.h"
#include "platform/foundation/UUID.h"
#include "platform/graphics/Color.h"
#include "platform/ui/LocalEventMonitor.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class TextView;
}

namespace velun {

class MarkdownEditorSupportView : public QWidget {
public:
    /// The indent of one list level in points; the editor's list style must use the same.
    static constexpr double listIndentStep = 18;

    /// The state that outlives updates: what is observed, the key monitor, the last focus token.
    class Coordinator : public std::enable_shared_from_this<Coordinator> {
    public:
        explicit Coordinator(const platform::Color& linkColor);
        ~Coordinator();

        QPointer<MarkdownEditorSupportView> view;
        std::optional<platform::UUID> lastFocusToken;
        platform::Color linkColor;
        std::function<void(double)> adjustFontSize;
        platform::LocalEventMonitor::Token keyMonitor;
        platform::ObserverToken textChangeObserver;
        platform::ObserverToken stylingObserver;
        bool isCompactingLists = false;
        QPointer<platform::TextView> observedTextView;

        void installKeyMonitor();
        platform::MonitorDecision handleKeyDown(const platform::Event& event);
        /// The first editable text view, depth first from `root`; none when there is none.
        static platform::TextView* firstEditableTextView(QWidget* root);
        /// Observes the editor and gives it the link colour.
        void attachToEditor();
        /// Attaches, then gives the editor the keyboard.
        void focusEditor();
        void observe(platform::TextView* textView);
        void applyLinkColor(platform::TextView* textView);
        /// Re-indents the list lines of `edited` (the whole text when none), widened to whole lines.
        void compactListParagraphs(platform::TextView* textView, std::optional<platform::Range> edited = std::nullopt);

    private:
        /// The editor in the view's window; none when the view or its window is gone.
        platform::TextView* editorTextView() const;
    };

    MarkdownEditorSupportView(const platform::UUID& focusToken, const platform::Color& linkColor,
                              std::function<void(double)> adjustFontSize, QWidget* parent = nullptr);

    /// Takes new values: re-attaches on the next main-queue turn, and focuses the editor on the
    /// next turn when the token is new.
    void update(const platform::UUID& focusToken, const platform::Color& linkColor,
                std::function<void(double)> adjustFontSize);

    Coordinator& coordinator() const { return *coordinator_; }

    // Edits of the caret's list line; each answers true (the key is handled) in every case.
    struct ListLineContext {
        platform::Range lineRange;
        QString leadingWhitespace;
    };
    /// The caret's line and its leading white space when that line is a list line.
    static std::optional<ListLineContext> listLineContext(const platform::TextView& textView);
    /// Tabs count one level each and every two spaces one level, wherever they stand.
    static int listIndentLevel(QStringView whitespace);
    /// Tab: two spaces at the start of a list line of level 2 or less.
    static bool indentListLine(platform::TextView& textView);
    /// Shift-Tab: takes a leading tab, or up to two leading spaces, off a list line.
    static bool outdentListLine(platform::TextView& textView);

protected:
    bool event(QEvent* event) override;

private:
    void scheduleFocus();

    platform::UUID focusToken_;
    platform::Color linkColor_;
    std::function<void(double)> adjustFontSize_;
    std::shared_ptr<Coordinator> coordinator_;
    QPointer<QWidget> lastWindow_;
};

} // namespace velun
