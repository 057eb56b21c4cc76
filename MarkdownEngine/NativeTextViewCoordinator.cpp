#include "MarkdownEngine/NativeTextViewCoordinator.h"

#include "MarkdownEngine/ClampedScrollView.h"
#include "MarkdownEngine/LayoutBridge.h"
#include "MarkdownEngine/MarkdownLayoutManagerDelegate.h"
#include "MarkdownEngine/MarkdownListHandler.h"
#include "MarkdownEngine/MarkdownStyler.h"
#include "MarkdownEngine/MarkdownTokenizer.h"
#include "MarkdownEngine/NativeTextView.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/StringRules.h"
#include "platform/foundation/TextStorage.h"
#include "platform/ui/UndoManager.h"

#include <algorithm>

namespace md {

using platform::Range;

namespace {

// Runs of three backticks, counted without overlap: the pieces the text splits into, less one.
qsizetype fenceCount(const QString &text)
{
    qsizetype count = 0;
    for (qsizetype at = text.indexOf(u"```"); at >= 0; at = text.indexOf(u"```", at + 3))
        ++count;
    return count;
}

} // namespace

NativeTextViewCoordinator::NativeTextViewCoordinator()
{
    registerAppearanceObserver();
}

NativeTextViewCoordinator::~NativeTextViewCoordinator()
{
    removeObservers();
}

// ---- Parse cache -----------------------------------------------------------------------------------------

const ParsedDocument &NativeTextViewCoordinator::parsedDocument(const QString &shown)
{
    if (cachedParsedText && cachedParsedDocument
        && (cachedParsedText->isSharedWith(shown) || *cachedParsedText == shown))
        return *cachedParsedDocument;
    ParsedDocument document;
    document.tokens = MarkdownTokenizer::tokens(shown);
    const size_t count = document.tokens.size();
    document.codeTokens.reserve(count / 2);
    document.latexTokens.reserve(count / 4);
    document.blockLatexTokens.reserve(count / 4);
    document.wikiLinkTokens.reserve(count / 4);
    for (const MarkdownToken &token : document.tokens) {
        switch (token.kind) {
        case MarkdownTokenKind::codeBlock:
        case MarkdownTokenKind::inlineCode: document.codeTokens.push_back(token); break;
        case MarkdownTokenKind::inlineLatex: document.latexTokens.push_back(token); break;
        case MarkdownTokenKind::blockLatex: document.blockLatexTokens.push_back(token); break;
        case MarkdownTokenKind::wikiLink: document.wikiLinkTokens.push_back(token); break;
        case MarkdownTokenKind::imageEmbed: document.imageEmbedTokens.push_back(token); break;
        default: break;
        }
    }
    cachedParsedText = shown;
    cachedParsedDocument = std::move(document);
    return *cachedParsedDocument;
}

// ---- Restyling -------------------------------------------------------------------------------------------

void NativeTextViewCoordinator::restyle(platform::TextView &view, const std::vector<Range> &ranges,
                                        const std::optional<std::vector<MarkdownToken>> &tokens)
{
    const auto base = MarkdownStyler::baseFontAndParagraphStyle(fontName, fontSize, layoutBridge, configuration);
    const qsizetype caret = view.isEditable() ? view.selectedRange().location : -1;
    std::weak_ptr<NativeTextViewCoordinator> weakSelf = weak_from_this();
    const WikiLinkIDLookup lookup = [weakSelf](Range range) -> std::optional<QString> {
        if (const auto self = weakSelf.lock())
            return self->wikiLinkID(range);
        return std::nullopt;
    };
    MarkdownStyler::apply(view, layoutBridge, ranges, base.font, base.paragraphStyle, caret, activeTokenIndices, lookup,
                          tokens, configuration);
    queueWideTableOverlayUpdate(view);
}

void NativeTextViewCoordinator::queueWideTableOverlayUpdate(platform::TextView &view)
{
    // The overlays read the attributes just written, so their update waits for the next turn.
    if (auto *native = dynamic_cast<NativeTextView *>(&view))
        platform::MainQueue::async(QPointer<NativeTextView>(native),
                                   [](NativeTextView &textView) { textView.scheduleWideTableOverlayUpdate(); });
}

void NativeTextViewCoordinator::restyleRanges(const std::vector<Range> &ranges, platform::TextView &view)
{
    const QString shown = view.string();
    const ParsedDocument &document = parsedDocument(shown);
    activeTokenIndices
        = MarkdownTokenizer::activeTokenIndices(view.selectedRange(), document.tokens, shown, !view.isEditable());
    restyle(view, ranges, std::optional<std::vector<MarkdownToken>>(document.tokens));
}

std::vector<Range> NativeTextViewCoordinator::editedParagraphRanges(const QString &text, Range range)
{
    std::vector<Range> paragraphs;
    if (text.isEmpty() || range.isNotFound())
        return paragraphs;
    const qsizetype length = text.size();
    const qsizetype end = std::min(length, range.location + range.length);
    qsizetype start = range.location >= length ? std::max<qsizetype>(length - 1, 0) : range.location;
    if (start >= end) {
        paragraphs.push_back(platform::paragraphRange(text, Range(start, 0)));
        return paragraphs;
    }
    while (start < end) {
        const Range paragraph = platform::paragraphRange(text, Range(start, 0));
        paragraphs.push_back(paragraph);
        if (paragraph.end() <= start)
            break;
        start = paragraph.end();
    }
    return paragraphs;
}

std::vector<Range> NativeTextViewCoordinator::activeTokenParagraphRanges(const QString &text,
                                                                        const std::vector<MarkdownToken> &tokens,
                                                                        const std::set<qsizetype> &current,
                                                                        const std::set<qsizetype> &earlier)
{
    std::set<qsizetype> both = current;
    both.insert(earlier.begin(), earlier.end());
    std::vector<Range> paragraphs;
    for (const qsizetype index : both) {
        if (index < 0 || index >= qsizetype(tokens.size()))
            continue;
        const MarkdownToken &token = tokens[size_t(index)];
        paragraphs.push_back(platform::paragraphRange(text, token.range));
        if (token.kind == MarkdownTokenKind::codeBlock || token.kind == MarkdownTokenKind::blockLatex) {
            for (const Range &marker : token.markerRanges)
                paragraphs.push_back(platform::paragraphRange(text, marker));
        }
    }
    return paragraphs;
}

// ---- Should-change ----------------------------------------------------------------------------------------

bool NativeTextViewCoordinator::textViewShouldChangeTextInRange(platform::TextView &view, Range range,
                                                               const std::optional<QString> &replacement)
{
    if (isProgrammaticEdit || isWritingToolsActive)
        return true;
    pendingEditedRange = Range(range.location, replacement ? replacement->size() : 0);
    // A refused change leaves nothing pending: no text change follows it to consume the record,
    // and a later caret move must not take itself for part of an edit.
    const auto refuse = [this] {
        pendingEditedRange.reset();
        pendingPreEditActiveTokenIndices.reset();
        return false;
    };
    const QString &shown = view.string();
    if (range.isNotFound() || range.location > shown.size() || range.end() > shown.size())
        return refuse();
    const platform::UndoManager *undo = view.undoManager();
    if (undo && (undo->isUndoing() || undo->isRedoing())) {
        pendingPreEditActiveTokenIndices.reset();
        return true;
    }
    const QString before = shown;
    const ParsedDocument &document = parsedDocument(before);
    pendingPreEditActiveTokenIndices
        = MarkdownTokenizer::activeTokenIndices(view.selectedRange(), document.tokens, before, !view.isEditable());
    const std::vector<MarkdownToken> blockLatex = document.blockLatexTokens;
    const std::vector<MarkdownToken> imageEmbeds = document.imageEmbedTokens;
    if (MarkdownListHandler::keepBlockTokenOnOwnLine(view, range, replacement, blockLatex))
        return refuse();
    if (MarkdownListHandler::keepBlockTokenOnOwnLine(view, range, replacement, imageEmbeds))
        return refuse();
    if (!MarkdownListHandler::handleTyping(view, range, replacement))
        return refuse();
    return true;
}

// ---- Text change ------------------------------------------------------------------------------------------

void NativeTextViewCoordinator::syncBinding(platform::TextView &view)
{
    const QString shown = view.string();
    WikiLinkService::Conversion stored = WikiLinkService::storageText(shown, view.textStorage(), wikiLinkMetadata);
    wikiLinkMetadata = std::move(stored.metadata);
    if (stored.text == lastSyncedText)
        return;
    // The write carries the document it was made for: a switch of document before it runs,
    // or a text the host put into the binding meanwhile, wins over it.
    const std::optional<QString> madeFor = documentId;
    const QString basedOn = lastSyncedText;
    platform::MainQueue::async(weak_from_this(), [madeFor, basedOn, storedText = std::move(stored.text)](
                                                     NativeTextViewCoordinator &self) {
        if (self.documentId != madeFor || !self.text)
            return;
        const QString current = self.text->get();
        if (current != basedOn && current != self.lastSyncedText)
            return;
        self.lastSyncedText = storedText;
        self.text->set(storedText);
    });
}

void NativeTextViewCoordinator::keepOnlyImageEmbedAtCaret(const ParsedDocument &document, qsizetype caret,
                                                          const QString &shown)
{
    const auto atCaret = inlineTokenAtCaret(caret, document.tokens, document.imageEmbedTokens, shown);
    for (qsizetype i = 0; i < qsizetype(document.tokens.size()); ++i) {
        if (document.tokens[size_t(i)].kind == MarkdownTokenKind::imageEmbed)
            activeTokenIndices.erase(i);
    }
    if (atCaret)
        activeTokenIndices.insert(atCaret->second);
}

void NativeTextViewCoordinator::textDidChange(platform::TextView &view)
{
    auto *native = dynamic_cast<NativeTextView *>(&view);
    if (isWritingToolsActive && wtDetectedMode == WTMode::unknown) {
        const platform::TextStorage *storage = view.textStorage();
        const qsizetype edited = storage ? storage->lastEdit().editedRange.length : 0;
        if (!wtInitialSelectionRange || wtInitialSelectionRange->length < 1) {
            wtDetectedMode = WTMode::rewrite;
        } else {
            const auto threshold = qsizetype(double(wtInitialSelectionRange->length) * 0.6);
            wtDetectedMode = edited >= threshold && edited >= 10 ? WTMode::rewrite : WTMode::proofread;
        }
    }
    if (isWritingToolsActive && wtDetectedMode == WTMode::proofread)
        return;

    const QString shown = view.string();
    const qsizetype length = shown.size();
    const qsizetype caret = std::min(view.selectedRange().location, length);
    if (view.hasMarkedText())
        return;
    previousCaretLocation = caret;

    if (!isWritingToolsActive)
        syncBinding(view);

    const Range paragraph = platform::paragraphRange(shown, Range(caret, 0));
    const Range previous = paragraph.location >= 1 ? platform::paragraphRange(shown, Range(paragraph.location - 1, 0))
                                                   : Range::none();
    const Range next = paragraph.end() < length
        ? platform::paragraphRange(shown, Range(std::min(paragraph.end(), length), 0))
        : Range::none();

    Range edited;
    if (pendingEditedRange)
        edited = *pendingEditedRange;
    else if (const platform::TextStorage *storage = view.textStorage())
        edited = storage->lastEdit().editedRange;
    else
        edited = Range(caret, 0);
    pendingEditedRange.reset();
    if (isWritingToolsActive && wtInitialSelectionRange) {
        const qsizetype location = std::min(wtInitialSelectionRange->location, length);
        edited = Range(location, std::min(wtInitialSelectionRange->length, length - location));
    } else if (edited.isNotFound()) {
        edited = Range(caret, 0);
    }

    std::vector<Range> dirty{previous, paragraph, next};
    for (const Range &range : editedParagraphRanges(shown, edited))
        dirty.push_back(range);

    const qsizetype fences = fenceCount(shown);
    const qsizetype oldFences = std::exchange(previousBacktickCount, fences);

    const ParsedDocument &document = parsedDocument(shown);
    const std::set<qsizetype> earlier = pendingPreEditActiveTokenIndices ? *pendingPreEditActiveTokenIndices
                                                                         : previousActiveTokenIndices;
    pendingPreEditActiveTokenIndices.reset();
    activeTokenIndices
        = MarkdownTokenizer::activeTokenIndices(Range(caret, 0), document.tokens, shown, !view.isEditable());
    keepOnlyImageEmbedAtCaret(document, caret, shown);
    applySpellCheckingPolicy(view, caret, document);

    if (fences != oldFences)
        dirty = {Range(0, length)};
    for (const auto *group : {&document.latexTokens, &document.blockLatexTokens, &document.imageEmbedTokens}) {
        for (const MarkdownToken &token : *group)
            dirty.push_back(platform::paragraphRange(shown, token.range));
    }
    for (const Range &range : activeTokenParagraphRanges(shown, document.tokens, activeTokenIndices, earlier))
        dirty.push_back(range);

    // One copy serves both: the parse cache may be replaced while they run.
    const std::optional<std::vector<MarkdownToken>> tokens(document.tokens);
    restyle(view, dirty, tokens);
    updateCodeBlockSelections(view, &*tokens);

    if (!isWritingToolsActive && native) {
        if (platform::ScrollView *scroll = native->enclosingScrollView()) {
            native->updateManagedFrameSize(scroll, 0, true, QStringLiteral("textDidChange"));
            if (auto *clamped = dynamic_cast<ClampedScrollView *>(scroll))
                clamped->clampScrollPosition();
        }
    }
    previousActiveTokenIndices = activeTokenIndices;
}

// ---- Typing attributes, links, commands ------------------------------------------------------------------

platform::Attributes NativeTextViewCoordinator::textViewShouldChangeTypingAttributes(
    platform::TextView &, const platform::Attributes &, const platform::Attributes &newAttributes)
{
    const auto base = MarkdownStyler::baseFontAndParagraphStyle(fontName, fontSize, layoutBridge, configuration);
    platform::Attributes attributes = newAttributes;
    const platform::Attributes baseAttributes
        = MarkdownStyler::baseAttributes(base.font, base.paragraphStyle, configuration.theme);
    for (auto it = baseAttributes.constBegin(); it != baseAttributes.constEnd(); ++it)
        attributes.insert(it.key(), it.value());
    return attributes;
}

bool NativeTextViewCoordinator::textViewClickedOnLink(platform::TextView &view, const platform::AttributeValue &link,
                                                     qsizetype charIndex)
{
    const std::optional<QString> id = WikiLinkService::linkID(link, view, charIndex);
    if (!id)
        return false;
    if (isWikiLinkActive)
        isWikiLinkActive->set(false);
    platform::MainQueue::async(weak_from_this(), [id = *id](NativeTextViewCoordinator &self) {
        if (self.onLinkClick)
            self.onLinkClick(id);
    });
    return true;
}

bool NativeTextViewCoordinator::textViewDoCommandBySelector(platform::TextView &view, const QString &selector)
{
    if (selector == QLatin1String("insertBacktab:"))
        return outdentListLine(view);
    return false;
}

} // namespace md
