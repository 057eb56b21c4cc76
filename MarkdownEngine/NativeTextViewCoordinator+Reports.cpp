/*
 * Works out where links, embeds and code blocks lie in the visible area and hands the results to
 * callbacks. Rectangles start as layout bounds in container coordinates, then gain the container
 * origin and the scroll offset. Questions about the caret go through parsedDocument, whose one
 * cached parse is shared with the styling code, while code blocks come from cachedCodeBlockTokens,
 * refilled when a caller passes a token list. Indices handed out count in the full token list, so
 * they match activeTokenIndices. The look-ups in wikiLinkMetadata lead from ranges of the shown
 * text to link ids and storage ranges.
 */
#include "MarkdownEngine/NativeTextViewCoordinator.h"

#include "MarkdownEngine/LayoutBridge.h"
#include "platform/foundation/MainQueue.h"
#include "platform/text/TextContainer.h"
#include "platform/text/TextLayoutFragment.h"
#include "platform/text/TextLayoutManager.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/ScrollView.h"

#include <algorithm>

namespace md {

using platform::Range;

namespace {

bool isBreak(QChar c) { return c == u'\n' || c == u'\r'; }

// The visible area's origin and the text view's place in the document view, to move a
// rectangle from text-view into visible-area coordinates.
QPointF visibleAreaOffset(const platform::TextView &view)
{
    const platform::ScrollView *scroll = view.enclosingScrollView();
    // Without a scroll view the offset is zero, so rectangles stay in text-view coordinates.
    if (!scroll)
        return {};
    QPointF offset;
    const platform::View *document = scroll->documentView();
    if (document && document != &view)
        offset += view.convertPointToView(QPointF(0, 0), document);
    // With the area scrolled down by 300, a rectangle at y 340 in the document view lands at 40.
    offset -= scroll->contentView()->bounds().topLeft();
    return offset;
}

// The characters of the paragraphs that meet `band` (container coordinates); the whole text
// when nothing is on screen to tell (no layout, or a view outside any window).
Range visibleCharacterRange(platform::TextLayoutManager *layout, const QRectF &band, qsizetype length)
{
    if (!layout || band.isEmpty())
        return Range(0, length);
    // The band can start above the container: with a container origin at y 20 and nothing
    // scrolled, its top is -20, so the look-up is clamped to 0.
    const platform::TextLayoutFragment *top = layout->textLayoutFragmentForPosition(QPointF(0, std::max(band.top(), 0.0)));
    const platform::TextLayoutFragment *bottom = layout->textLayoutFragmentForPosition(QPointF(0, band.bottom()));
    // A missing fragment widens the answer, to the text's start here and to its end below, rather
    // than dropping blocks that may show.
    const qsizetype start = top ? top->rangeInElement().location().offset() : 0;
    const qsizetype end = bottom ? bottom->rangeInElement().endLocation().offset() : length;
    return Range(start, std::max<qsizetype>(end - start, 0));
}

} // namespace

// Finds the first candidate that holds the caret and pairs it with its index in `tokens`. A range
// at 10 of length 8 holds carets 10 to 17, not 18; a caret outside it can still count through the
// paragraph that emptyParagraphRange gives. Both lists must come from the same parse, or the index
// means nothing.
std::optional<std::pair<MarkdownToken, qsizetype>>
NativeTextViewCoordinator::inlineTokenAtCaret(qsizetype caret, const std::vector<MarkdownToken> &tokens,
                                              const std::vector<MarkdownToken> &candidates, const QString &text)
{
    for (const MarkdownToken &candidate : candidates) {
        const Range range = candidate.range;
        bool holds = range.location <= caret && caret <= range.end() - 1;
        if (!holds && range.end() <= text.size()) {
            if (const std::optional<Range> paragraph = emptyParagraphRange(text, range)) {
                const bool breakEnd = paragraph->length > 0 && isBreak(text.at(paragraph->end() - 1));
                // At the very end of the text the half-open test below would miss the caret. It
                // counts here unless the paragraph ends in a break, since the caret then stands on
                // the empty line after it: for a paragraph "\n" at 5 that closes the text, caret 5
                // holds and caret 6 does not.
                if (caret == text.size() && paragraph->end() == text.size())
                    holds = !breakEnd;
                else
                    holds = paragraph->location <= caret && caret < paragraph->end();
            }
        }
        if (!holds)
            continue;
        // The same embed in the full list; a candidate that is not there holds no index.
        for (qsizetype i = 0; i < qsizetype(tokens.size()); ++i) {
            const MarkdownToken &token = tokens[size_t(i)];
            if (token.kind == MarkdownTokenKind::imageEmbed && token.range.location == range.location)
                return std::make_pair(candidate, i);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// Spans from the start of the first marker to the end of the last, so the markers must be in text
// order. Markers at 4 and 10, both of length 2, give a start of 4 and a length of 12 - 4 = 8.
Range NativeTextViewCoordinator::inlineTokenSpan(Range range, const MarkerRanges &markerRanges)
{
    if (markerRanges.empty())
        return range;
    const qsizetype start = markerRanges.front().location;
    return Range(start, markerRanges.back().end() - start);
}

// Moves the layout's bounds from container to text-view to visible-area coordinates, in that
// order. Gives nothing when the range is not found or there is no layout bridge or container to
// measure with.
std::optional<QRectF> NativeTextViewCoordinator::rectInScrollView(platform::TextView &view, Range range) const
{
    if (range.isNotFound() || !layoutBridge || !view.textContainer())
        return std::nullopt;
    QRectF rect = layoutBridge->boundingRect(range.location, range.length);
    rect.translate(view.textContainerOrigin());
    rect.translate(visibleAreaOffset(view));
    return rect;
}

// Prefers an embed at the caret, then a wiki link around it, then the plain selection. Tokens that
// meet code are passed over, because they stand there as literal text.
std::optional<QRectF> NativeTextViewCoordinator::inlineTokenRect(platform::TextView &view)
{
    const Range selection = view.selectedRange();
    const qsizetype caret = selection.location;
    const QString shown = view.string();
    // A reference into the parse cache: parsing a different text replaces what it points to, so no
    // such call may come before its last use.
    const ParsedDocument &document = parsedDocument(shown);
    const auto spanRect = [&](const MarkdownToken &token) {
        const std::optional<QRectF> rect = rectInScrollView(view, inlineTokenSpan(token.range, token.markerRanges));
        return rect ? rect : rectInScrollView(view, selection);
    };
    if (const auto embed = inlineTokenAtCaret(caret, document.tokens, document.imageEmbedTokens, shown);
        embed && !MarkdownToken::anyIntersects(embed->first.range, document.codeTokens))
        return spanRect(embed->first);
    for (const MarkdownToken &link : document.wikiLinkTokens) {
        // The caret has to be past the first two characters and no further than the last two. A
        // link at 10 of length 8 therefore takes carets 12 to 16.
        if (link.range.location + 2 <= caret && caret <= link.range.end() - 2) {
            if (MarkdownToken::anyIntersects(link.range, document.codeTokens))
                break;
            return spanRect(link);
        }
    }
    return rectInScrollView(view, selection);
}

// Measures at once but delivers on the main queue, so the callback does not run inside the
// caller's layout or scroll work. The coordinator is passed weakly, and the callback is looked up
// at delivery.
void NativeTextViewCoordinator::reportInlineCaretRect()
{
    const bool wikiLinkActive = isWikiLinkActive && isWikiLinkActive->get();
    if ((!wikiLinkActive && !isImageEmbedActive) || !textView)
        return;
    const std::optional<QRectF> rect = inlineTokenRect(*textView);
    if (!rect)
        return;
    platform::MainQueue::async(weak_from_this(), [rect = *rect](NativeTextViewCoordinator &self) {
        if (self.onCaretRectChange)
            self.onCaretRectChange(rect);
    });
}

// Reports the inactive code blocks on screen. A token list refreshes the cached blocks; a null one
// reuses them, which spares a parse when the text has not changed. Each way out reports once, with
// an empty list if need be, so the receiver can drop what it showed before.
void NativeTextViewCoordinator::updateCodeBlockSelections(platform::TextView &view,
                                                          const std::vector<MarkdownToken> *tokens)
{
    std::vector<CodeBlockSelection> blocks;
    const auto report = [&] {
        if (onCodeBlockSelectionChange)
            onCodeBlockSelectionChange(blocks);
    };
    const platform::TextContainer *container = view.textContainer();
    if (!container) {
        report();
        return;
    }
    if (tokens) {
        cachedCodeBlockTokens.clear();
        for (qsizetype i = 0; i < qsizetype(tokens->size()); ++i) {
            // The index is the one in the full list, not among code blocks, because it is compared
            // with activeTokenIndices below and becomes the block's id.
            if ((*tokens)[size_t(i)].kind == MarkdownTokenKind::codeBlock)
                cachedCodeBlockTokens.emplace_back(i, (*tokens)[size_t(i)]);
        }
    } else if (cachedCodeBlockTokens.empty()) {
        report();
        return;
    }
    const platform::ScrollView *scroll = view.enclosingScrollView();
    const double clipX = scroll ? scroll->contentView()->bounds().x() : 0;
    platform::TextLayoutManager *layout = view.textLayoutManager();
    const QRectF band = view.visibleRect().translated(-view.textContainerOrigin());
    // Lays out the visible band before fragments are looked up in it. The flag limits this to one
    // pass until it is cleared.
    if (!didEnsureLayoutForCurrentDocument && layout) {
        layout->ensureLayoutForBounds(band);
        didEnsureLayoutForCurrentDocument = true;
    }
    const QString &shown = view.string();
    // Only the blocks on screen are measured and reported: a host floats its controls over
    // what shows, every scroll reports again, and measuring every block of a long note would
    // lay it out whole on each keystroke.
    const Range onScreen = visibleCharacterRange(layout, band, shown.size());
    const QPointF offset = visibleAreaOffset(view);
    for (const auto &[index, token] : cachedCodeBlockTokens) {
        // A block whose token is active is left out of the report.
        if (activeTokenIndices.contains(index) || token.range.isNotFound() || !layoutBridge)
            continue;
        // Cached tokens may reach past a text that has since become shorter, so the end is checked
        // first. The overlap is half-open: with 100 to 200 on screen, a block ending at 100 is
        // skipped and one starting at 199 is kept.
        if (token.range.end() > shown.size() || token.range.end() <= onScreen.location
            || token.range.location >= onScreen.end())
            continue;
        if (layout) {
            // The block may run on below the screen, so its whole range is laid out before it is
            // measured.
            if (const auto range = layoutBridge->textRange(token.range.location, token.range.length))
                layout->ensureLayoutForRange(*range);
        }
        const QRectF bounds = layoutBridge->boundingRect(token.range.location, token.range.length);
        const QPointF origin = view.textContainerOrigin();
        CodeBlockSelection block;
        block.id = index;
        // Left edge and width come from the view and its container, not from the measured text, so
        // short code lines still give a block of full width. Height and vertical place come from
        // the measured bounds.
        block.rect = QRectF(view.frame().x() + origin.x() - clipX, bounds.y() + origin.y() + offset.y(),
                            container->size().width(), bounds.height());
        block.language = MarkdownToken::codeBlockLanguage(token.kind, token.markerRanges, shown);
        block.code = shown.mid(token.contentRange.location, token.contentRange.length);
        blocks.push_back(std::move(block));
    }
    report();
}

// Needs the exact location and length under which the link was recorded; a range one character
// longer finds nothing.
std::optional<QString> NativeTextViewCoordinator::wikiLinkID(Range displayRange) const
{
    const auto entry = wikiLinkMetadata.constFind(WikiLinkService::RangeKey{displayRange.location, displayRange.length});
    return entry == wikiLinkMetadata.constEnd() ? std::nullopt : entry->id;
}

std::optional<Range> NativeTextViewCoordinator::wikiLinkStorageRange(Range displayRange) const
{
    const auto entry = wikiLinkMetadata.constFind(WikiLinkService::RangeKey{displayRange.location, displayRange.length});
    if (entry == wikiLinkMetadata.constEnd())
        return std::nullopt;
    return entry->storageRange;
}

// Searches by position where the caller has no exact range, walking the entries one by one. A link
// shown at 10 with length 5 holds 10 to 14, and 15 is outside.
std::optional<Range> NativeTextViewCoordinator::wikiLinkStorageRangeContaining(qsizetype location) const
{
    for (auto entry = wikiLinkMetadata.constBegin(); entry != wikiLinkMetadata.constEnd(); ++entry) {
        if (entry.key().location <= location && location < entry.key().location + entry.key().length)
            return entry->storageRange;
    }
    return std::nullopt;
}

// An empty range meets nothing, even inside a link, since the overlap must have some length. The
// parse goes through the cache, so passing a text other than the shown one replaces the cached
// parse.
bool NativeTextViewCoordinator::rangeIntersectsLinkToken(Range range, const QString &text)
{
    const ParsedDocument &document = parsedDocument(text);
    return std::any_of(document.tokens.begin(), document.tokens.end(), [range](const MarkdownToken &token) {
        const bool linkKind = token.kind == MarkdownTokenKind::link || token.kind == MarkdownTokenKind::wikiLink
            || token.kind == MarkdownTokenKind::imageEmbed;
        const Range overlap = token.range.intersection(range);
        return linkKind && !overlap.isNotFound() && overlap.length > 0;
    });
}

} // namespace md
