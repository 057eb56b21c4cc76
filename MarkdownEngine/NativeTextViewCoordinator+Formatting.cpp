#include "MarkdownEngine/NativeTextViewCoordinator.h"

#include "MarkdownEngine/MarkdownStyler.h"
#include "MarkdownEngine/MarkdownTokenizer.h"
#include "MarkdownEngine/NativeTextView.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/TextStorage.h"
#include "platform/text/TextLayoutManager.h"
#include "platform/ui/UndoManager.h"

namespace md {

using platform::Range;

void NativeTextViewCoordinator::applyFullFormatting(platform::TextView &view, const QString &storedText,
                                                    bool invalidatesLayout)
{
    WikiLinkService::Conversion shown = WikiLinkService::displayText(storedText);
    wikiLinkMetadata = std::move(shown.metadata);
    if (view.string() != shown.text) {
        view.setString(shown.text);
        // The undo records describe the text that is gone.
        if (platform::UndoManager *undo = view.undoManager())
            undo->removeAllActions();
    }
    lastSyncedText = storedText;

    const QString &text = view.string();
    const ParsedDocument &document = parsedDocument(text);
    activeTokenIndices
        = activeTokenIndicesFor(view.selectedRange(), document, text, !view.isEditable());
    const std::optional<std::vector<MarkdownToken>> tokens(document.tokens);
    const auto base = MarkdownStyler::baseFontAndParagraphStyle(fontName, fontSize, layoutBridge, configuration);
    const qsizetype caret = view.isEditable() ? view.selectedRange().location : -1;

    if (invalidatesLayout) {
        if (platform::TextLayoutManager *layout = view.textLayoutManager())
            layout->invalidateLayoutForRange(layout->documentRange());
    }
    // The styling pipeline over one range that is the whole text replaces every attribute (links
    // included) and runs every styling step with nothing out of scope; ids are not looked up
    // here, the next restyle of a link's paragraph does that.
    const WikiLinkIDLookup noIDs = [](Range) -> std::optional<QString> { return std::nullopt; };
    // Layout: the pipeline lays out what shows; the rest keeps estimated heights and is laid out
    // as it is scrolled to, rather than laying out a long note whole here.
    MarkdownStyler::apply(view, layoutBridge, {Range(0, text.size())}, base.font, base.paragraphStyle, caret,
                          activeTokenIndices, noIDs, tokens, configuration);
    // The markers shown now are those the next caret move or edit must hide again.
    previousActiveTokenIndices = activeTokenIndices;
    if (caret >= 0)
        previousCaretLocation = caret;
    queueWideTableOverlayUpdate(view);
    view.setTypingAttributes(MarkdownStyler::baseAttributes(base.font, base.paragraphStyle, configuration.theme));
}

} // namespace md
