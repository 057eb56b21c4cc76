/*
 * Responds to a moved caret or changed selection: it refreshes the active tokens, restyles the
 * paragraphs whose markers show or hide, and reports the link or embed at the caret. One pass
 * compares the new caret and active tokens with those the last pass stored, so that history is
 * written at the end. While an edit is pending, styling and code block reports are left to
 * textDidChange. Setting the selection can start a nested pass, which is why caret and text are
 * read again before reporting. Results for the host are queued on the main queue.
 */
#include "MarkdownEngine/NativeTextViewCoordinator.h"

#include "MarkdownEngine/MarkdownStyler.h"
#include "MarkdownEngine/MarkdownTokenizer.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/StringRules.h"
#include "platform/foundation/TextStorage.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"

#include <algorithm>

namespace md {

using platform::EventType;
using platform::Range;

namespace {

// One token has to cover the selection alone; two bold tokens side by side do not add up. Both
// ends count, so a caret at 12, right after a token that spans 5 to 12, is still covered.
bool coversSelection(const std::vector<MarkdownToken> &tokens, std::initializer_list<MarkdownTokenKind> kinds,
                     Range selection)
{
    return std::any_of(tokens.begin(), tokens.end(), [&](const MarkdownToken &token) {
        return std::find(kinds.begin(), kinds.end(), token.kind) != kinds.end()
            && token.range.location <= selection.location && token.range.end() >= selection.end();
    });
}

// Whether a marker look-up gives another answer at the new caret than at the old one.
template <typename Lookup>
bool lookupChanged(Lookup lookup, std::optional<qsizetype> previous, qsizetype caret, const QString &text)
{
    // With no earlier caret the old answer is empty, so a marker found at the new caret counts as
    // a change.
    const std::optional<Range> before = previous ? lookup(*previous, text) : std::nullopt;
    return before != lookup(caret, text);
}

} // namespace

// Sends the state on each call without comparing it to the last one. The early return spares the
// parse when neither notification is configured.
void NativeTextViewCoordinator::postSelectionFormattingState(platform::TextView &view)
{
    const MarkdownEditorBus &bus = configuration.services.bus;
    if (!bus.selectionBoldDidChange && !bus.selectionItalicDidChange)
        return;
    const Range selection = view.selectedRange();
    const std::vector<MarkdownToken> &tokens = parsedDocument(view.string()).tokens;
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    if (bus.selectionBoldDidChange) {
        // Tokens of kind boldItalic count here and again for italic, so one token can switch both
        // states on.
        const bool bold = coversSelection(tokens, {MarkdownTokenKind::bold, MarkdownTokenKind::boldItalic}, selection);
        center.post(*bus.selectionBoldDidChange, nullptr,
                    {{QString::fromUtf16(MarkdownEditorBus::isBoldKey), bold}});
    }
    if (bus.selectionItalicDidChange) {
        const bool italic
            = coversSelection(tokens, {MarkdownTokenKind::italic, MarkdownTokenKind::boldItalic}, selection);
        center.post(*bus.selectionItalicDidChange, nullptr,
                    {{QString::fromUtf16(MarkdownEditorBus::isItalicKey), italic}});
    }
}

// Runs later from the main queue with values captured by the selection pass. The flag for embeds
// is separate from the state: an embed reached by a click sets it while the state stays empty.
void NativeTextViewCoordinator::publishInlineSelection(const std::optional<InlineSelectionState> &state,
                                                       bool imageEmbedActive)
{
    // An empty state or one for an embed turns the wiki link binding off.
    if (isWikiLinkActive)
        isWikiLinkActive->set(state && state->kind == InlineSelectionKind::wikiLink);
    isImageEmbedActive = imageEmbedActive;
    if (onInlineSelectionChange)
        onInlineSelectionChange(state);
}

// Order matters here: active tokens first, then the dirty ranges drawn from them, the restyle, the
// selection of a clicked formula or embed, and last the report and the stored history.
void NativeTextViewCoordinator::textViewDidChangeSelection(platform::TextView &view)
{
    // A Writing Tools session moves the selection by itself, so nothing is restyled or reported
    // until it ends.
    if (isWritingToolsActive)
        return;
    const Range selection = view.selectedRange();
    const qsizetype caret = selection.location;
    const platform::Event *event = platform::Application::shared().currentEvent();
    const EventType eventType = event ? event->type : EventType::none;
    const QString shown = view.string();

    // A caret on linked text that was not brought there by a key press ends any inline selection.
    // The bound on the caret comes first because there is no character to ask at the text's end.
    // Returning here leaves the stored caret and active tokens as they were, so the next full pass
    // compares with the last one that finished.
    if (eventType != EventType::keyDown && caret < shown.size() && view.textStorage()
        && !view.textStorage()->attribute(platform::AttributeName::link, caret).isEmpty()) {
        isImageEmbedActive = false;
        if (isWikiLinkActive)
            isWikiLinkActive->set(false);
        if (onInlineSelectionChange)
            onInlineSelectionChange(std::nullopt);
        return;
    }

    postSelectionFormattingState(view);

    // With the storage, a parse right after an edit reuses the storage's record of it.
    const ParsedDocument &document = parsedDocument(shown, view.textStorage());
    // Copied before the new set replaces it, since the decision to restyle needs both.
    const std::set<qsizetype> entry = activeTokenIndices;
    activeTokenIndices = activeTokenIndicesFor(selection, document, shown, !view.isEditable());
    // Takes all embeds out of the active set and puts back the one at the caret, so it must follow
    // the line that builds the set.
    keepOnlyImageEmbedAtCaret(document, caret, shown);
    applySpellCheckingPolicy(view, caret, document);

    const qsizetype length = shown.size();
    std::vector<Range> dirty;
    const Range paragraph = platform::paragraphRange(shown, Range(caret, 0));
    dirty.push_back(paragraph);
    // On the empty line after a final break the caret's paragraph has no characters. For "ab\n"
    // with the caret at 3, the paragraph around 2 is added.
    if (paragraph.length == 0 && caret > 0)
        dirty.push_back(platform::paragraphRange(shown, Range(caret - 1, 0)));
    // The text may have become shorter since: an old caret of 50 in a text of 40 characters is
    // taken as 40.
    const std::optional<qsizetype> caretBefore
        = previousCaretLocation ? std::optional<qsizetype>(std::min(*previousCaretLocation, length)) : std::nullopt;
    if (caretBefore && *caretBefore != caret)
        dirty.push_back(platform::paragraphRange(shown, Range(*caretBefore, 0)));
    for (const auto *group : {&document.latexTokens, &document.blockLatexTokens, &document.imageEmbedTokens}) {
        for (const MarkdownToken &token : *group)
            dirty.push_back(platform::paragraphRange(shown, token.range));
    }
    // Tokens that were active and those that are now both need it, the first to hide their markers
    // and the second to show them.
    for (const Range &range :
         activeTokenParagraphRanges(shown, document.tokens, activeTokenIndices, previousActiveTokenIndices))
        dirty.push_back(range);
    // Widens the ranges gathered so far to whole blocks, so ranges added earlier are the ones it
    // sees.
    addBlocksMeeting(dirty, document, shown);
    // Markers the styler shows by where the caret is rather than by the active tokens.
    const std::vector<Range> revealChanged
        = caretBefore ? revealChangedRanges(document, shown, *caretBefore, caret) : std::vector<Range>();
    dirty.insert(dirty.end(), revealChanged.begin(), revealChanged.end());

    const bool markersChanged
        = lookupChanged(&MarkdownStyler::taskCheckboxMarkerRange, previousCaretLocation, caret, shown)
        || lookupChanged(&MarkdownStyler::thematicBreakLineRange, previousCaretLocation, caret, shown)
        || lookupChanged(&MarkdownStyler::bulletMarkerRange, previousCaretLocation, caret, shown);
    const bool activeChanged = activeTokenIndices != entry || !revealChanged.empty();

    // The parse stays cached for this text while the pipeline runs (a nested selection change
    // parses the same text); only the restyle takes its own copy of the tokens.
    const std::vector<MarkdownToken> &tokens = document.tokens;
    // The order of the cases matters. A pending edit is styled by textDidChange, which also clears
    // the range. A drag puts the restyle off, so text does not shift under the pointer. The flag
    // then forces one restyle at the next other event, because the drag steps have already updated
    // the stored caret and tokens and a comparison alone would find no change.
    if (pendingEditedRange) {
        needsRestyleAfterDrag = false;
    } else if (eventType == EventType::leftMouseDragged || eventType == EventType::periodic) {
        needsRestyleAfterDrag = true;
    } else if (markersChanged || activeChanged || needsRestyleAfterDrag) {
        needsRestyleAfterDrag = false;
        restyle(view, dirty, std::optional<std::vector<MarkdownToken>>(tokens));
    }

    // A plain click that newly activates a formula or embed selects its content. Once the token
    // was active before, a further click just places the caret.
    if (selection.length == 0 && (eventType == EventType::leftMouseDown || eventType == EventType::leftMouseUp)) {
        for (const qsizetype index : activeTokenIndices) {
            if (previousActiveTokenIndices.contains(index) || index >= qsizetype(tokens.size()))
                continue;
            const MarkdownToken token = tokens[size_t(index)];
            const bool rendered = token.kind == MarkdownTokenKind::blockLatex
                || token.kind == MarkdownTokenKind::inlineLatex || token.kind == MarkdownTokenKind::imageEmbed;
            if (rendered && token.contentRange.length >= 1) {
                view.setSelectedRange(token.contentRange);
                // Leaves the loop at once: a nested pass assigns activeTokenIndices, the very set
                // being walked.
                break;
            }
        }
    }

    // What the caret is in now (the nested change above may have moved it).
    const qsizetype caretNow = view.selectedRange().location;
    const QString shownNow = view.string();
    const ParsedDocument &now = parsedDocument(shownNow);
    std::optional<MarkdownToken> token;
    bool imageEmbed = false;
    bool insideEmbed = false;
    if (const auto embed = inlineTokenAtCaret(caretNow, now.tokens, now.imageEmbedTokens, shownNow);
        embed && !MarkdownToken::anyIntersects(embed->first.range, now.codeTokens)) {
        token = embed->first;
        imageEmbed = true;
        // Tighter than holding the caret: an embed at 10 of length 12 counts as entered from 13 to
        // 20.
        insideEmbed = embed->first.range.location + 3 <= caretNow && caretNow <= embed->first.range.end() - 2;
    } else {
        for (const MarkdownToken &link : now.wikiLinkTokens) {
            if (link.range.location + 2 <= caretNow && caretNow <= link.range.end() - 2) {
                if (!MarkdownToken::anyIntersects(link.range, now.codeTokens))
                    token = link;
                break;
            }
        }
    }

    std::optional<InlineSelectionState> state;
    // Wiki links are reported for whatever event led here, embeds just when a key press put the
    // caret inside them.
    const bool reportable = token && (!imageEmbed || (insideEmbed && eventType == EventType::keyDown));
    if (reportable) {
        const Range display = inlineTokenSpan(token->range, token->markerRanges);
        std::optional<QRectF> rect = rectInScrollView(view, display);
        if (!rect)
            rect = rectInScrollView(view, view.selectedRange());
        if (rect) {
            WikiLinkSelection selected{display, std::nullopt, shownNow.mid(display.location, display.length)};
            if (!imageEmbed) {
                // The link around the caret is tried first; the exact display range is the
                // fallback, for instance when the caret stands right at the recorded link's end.
                selected.storageRange = wikiLinkStorageRangeContaining(caretNow);
                if (!selected.storageRange)
                    selected.storageRange = wikiLinkStorageRange(display);
            }
            state = InlineSelectionState{imageEmbed ? InlineSelectionKind::imageEmbed : InlineSelectionKind::wikiLink,
                                         selected};
            platform::MainQueue::async(weak_from_this(), [rect = *rect](NativeTextViewCoordinator &self) {
                if (self.onCaretRectChange)
                    self.onCaretRectChange(rect);
            });
        }
    }
    // Queued even with an empty state, which is how leaving a link or embed is announced.
    platform::MainQueue::async(weak_from_this(), [state, imageEmbed](NativeTextViewCoordinator &self) {
        self.publishInlineSelection(state, imageEmbed);
    });

    // Stored this late because the comparisons above need the values of the pass before.
    previousActiveTokenIndices = activeTokenIndices;
    previousCaretLocation = caret;
    // During an edit textDidChange makes this report itself, after its restyle.
    if (!pendingEditedRange)
        updateCodeBlockSelections(view, &parsedDocument(view.string()).tokens.all());
}

} // namespace md
