/*
 * Hosts the editor wrapper in a real window for tests. Each render calls Host::wrapper(), which
 * builds a new wrapper from the current fields and cells; the editor writes back through the
 * bindings and reports through callbacks that append to vectors. The constructor renders, shows
 * the window and runs the event loop, so a test starts with a live view, and after a later change
 * it calls nextTurns to let queued work run.
 */
#pragma once

// A host that embeds the editor wrapper the way an app does: state cells for the text, the
// document id and the pending replacement, a render on every change, and records of what the
// editor reported.

#include "MarkdownEngine/NativeTextView.h"
#include "MarkdownEngine/NativeTextViewContainer.h"
#include "MarkdownEngine/NativeTextViewCoordinator.h"
#include "MarkdownEngine/NativeTextViewWrapper.h"
#include "platform/foundation/TextStorage.h"
#include "platform/ui/RepresentableHost.h"
#include "platform/ui/Window.h"

#include <QApplication>

#include <memory>
#include <optional>
#include <vector>

namespace editorhost {

// Several passes, so that work queued during one pass can run in the next.
inline void nextTurns(int turns = 3)
{
    for (int i = 0; i < turns; ++i)
        QApplication::processEvents();
}

// The callbacks and the render closure capture `this`, so a Host must stay where it was built;
// moving it would leave them pointing at the old object.
struct Host {
    using Identity = platform::RepresentableHost<md::NativeTextViewWrapper>::Identity;
    platform::Window window;
    platform::State<QString> text;
    platform::State<QString> documentId;
    // Bound to the editor but not among the cells observed below, unlike the text, the document id
    // and the pending replacement.
    platform::State<bool> wikiLinkActive{false};
    platform::State<std::optional<md::InlineReplacementRequest>> pending{std::nullopt};
    // This and the font fields are plain members, read when a wrapper is built, so a change to
    // them takes effect with the next render.
    md::MarkdownEditorConfiguration configuration;
    QString fontName = QStringLiteral("Sans");
    double fontSize = 14;
    // The report vectors grow from the first render on and are not cleared here, so they may
    // already hold entries when the constructor returns.
    std::vector<std::optional<md::InlineSelectionState>> inlineReports;
    std::vector<QRectF> caretRects;
    std::vector<std::vector<md::CodeBlockSelection>> codeBlockReports;
    std::vector<md::SpellCheckingPolicy> spellingPolicyReports;
    std::optional<platform::AttributedString> placeholder;
    // Declared last so that it is destroyed first, while the window and the cells it uses still
    // exist.
    std::unique_ptr<platform::RepresentableHost<md::NativeTextViewWrapper>> host;

    explicit Host(const QString &initial,
                  const md::MarkdownEditorConfiguration &config = md::MarkdownEditorConfiguration::defaultValue(),
                  QSizeF size = QSizeF(420, 300), bool identityPerDocument = false,
                  std::optional<platform::AttributedString> placeholderText = std::nullopt)
        : window(QRectF(40, 40, size.width(), size.height()), platform::WindowStyle::titled), text(initial),
          documentId(QStringLiteral("A")), configuration(config), placeholder(std::move(placeholderText))
    {
        // Built in the body because its closure reads the other members, which must all be set by
        // then.
        host = std::make_unique<platform::RepresentableHost<md::NativeTextViewWrapper>>(
            *window.contentView(), [this] { return wrapper(); },
            identityPerDocument ? Identity([this] { return documentId.value(); }) : Identity());
        host->observe(text);
        host->observe(documentId);
        host->observe(pending);
        host->render();
        window.orderFront();
        nextTurns();
    }

    md::NativeTextViewWrapper wrapper()
    {
        md::NativeTextViewWrapper w;
        w.text = text.binding();
        w.isWikiLinkActive = wikiLinkActive.binding();
        w.pendingInlineReplacement = pending.binding();
        w.configuration = configuration;
        w.fontName = fontName;
        w.fontSize = fontSize;
        // Passed as a plain value, not a binding, so the editor cannot change the host's document
        // id.
        w.documentId = documentId.value();
        w.onInlineSelectionChange = [this](const std::optional<md::InlineSelectionState> &s) { inlineReports.push_back(s); };
        w.onCaretRectChange = [this](const QRectF &r) { caretRects.push_back(r); };
        w.onCodeBlockSelectionChange = [this](const std::vector<md::CodeBlockSelection> &b) { codeBlockReports.push_back(b); };
        w.onSpellCheckingPolicyChanged = [this](const md::SpellCheckingPolicy &p) { spellingPolicyReports.push_back(p); };
        w.placeholder = placeholder;
        return w;
    }

    // Looked up on each call instead of stored, so it follows the view the host holds at that
    // moment. The document view must be a NativeTextViewContainer.
    md::NativeTextView &view() const
    {
        auto *container = dynamic_cast<md::NativeTextViewContainer *>(host->view()->documentView());
        return *container->textView;
    }
    md::NativeTextViewCoordinator &coordinator() const { return *host->coordinator(); }
    platform::TextStorage &storage() const { return *view().textStorage(); }
    // Sets the selection directly, with no key or mouse event; a length of 0 places a caret.
    void select(qsizetype location, qsizetype length = 0) { view().setSelectedRange(platform::Range(location, length)); }
};

/// The base font's point size at `index`, to tell hidden markers (a tiny font) from shown ones.
inline double fontSizeAt(const platform::TextStorage &storage, qsizetype index)
{
    const auto font = storage.attribute(platform::AttributeName::font, index).fontValue();
    // Gives 0 where no font is set, which a test for a tiny font would also take for a hidden
    // marker.
    return font ? font->pointSize() : 0;
}

} // namespace editorhost
