#include "MarkdownEngine/NativeTextViewCoordinator.h"

#include "MarkdownEngine/ClampedScrollView.h"
#include "MarkdownEngine/LayoutBridge.h"
#include "MarkdownEngine/MarkdownAST.h"
#include "MarkdownEngine/MarkdownASTStyler.h"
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
#include <functional>
#include <iterator>
#include <span>
#include <tuple>

namespace md {

using platform::Range;

namespace {

using FenceCounts = NativeTextViewCoordinator::FenceCounts;

// The fences of the backtick runs that start in [from, to) of `text`, counted as a search for
// "```" from the text's start finds them: a run of k backticks holds k / 3, and the one at its
// start opens a line when the run does.
FenceCounts countFencesIn(QStringView text, qsizetype from, qsizetype to)
{
    FenceCounts counts;
    for (qsizetype at = from; at < to; ++at) {
        if (text[at] != u'`')
            continue;
        qsizetype end = at;
        while (end < text.size() && text[end] == u'`')
            ++end;
        const qsizetype run = end - at;
        counts.runs += run / 3;
        if (run >= 3 && (at == 0 || platform::isLineTerminator(text[at - 1].unicode())))
            ++counts.lineStarts;
        at = end - 1;
    }
    return counts;
}

// Where a range of the text before an edit lies after it, clipped to the new text.
Range throughEdit(Range range, TextDiff change, qsizetype lengthBefore, qsizetype lengthAfter)
{
    const qsizetype delta = lengthAfter - lengthBefore;
    const auto map = [&](qsizetype at) { return at <= change.prefix ? at : std::max(change.prefix, at + delta); };
    const qsizetype start = std::clamp<qsizetype>(map(range.location), 0, lengthAfter);
    return Range(start, std::clamp<qsizetype>(map(range.end()), start, lengthAfter) - start);
}

// Blocks where a line's look depends on lines around it: a quote's or list's nesting, a fence's
// or formula's extent, a table's rows. Paragraphs, headings, rules and blank runs style line by
// line, so a long paragraph is not restyled whole for one keystroke.
bool stylesAsAWhole(BlockKind kind)
{
    return kind == BlockKind::blockquote || kind == BlockKind::list || kind == BlockKind::fencedCode
        || kind == BlockKind::blockLatex || kind == BlockKind::table;
}

// The ranges, as `place` gives them, of the whole-styled blocks of a split that meet one of `ranges`. The
// split tiles its text in order and `place` keeps that order, so each range is found by search.
template <typename Place>
std::vector<Range> blocksMeeting(const std::vector<Block> &split, const std::vector<Range> &ranges, Place place)
{
    std::vector<Range> met;
    for (const Range &range : ranges) {
        if (range.isNotFound() || range.length <= 0)
            continue;
        auto it = std::partition_point(split.begin(), split.end(),
                                       [&](const Block &block) { return place(block.range).end() <= range.location; });
        for (; it != split.end(); ++it) {
            const Range placed = place(it->range);
            if (placed.location >= range.end())
                break;
            if (placed.length > 0 && stylesAsAWhole(it->kind))
                met.push_back(placed);
        }
    }
    return met;
}

// The blocks of `split` that meet `span`, at least the one holding its start (none past the end).
std::pair<std::vector<Block>::const_iterator, std::vector<Block>::const_iterator>
blockRunMeeting(const std::vector<Block> &split, Range span)
{
    auto first = std::partition_point(split.begin(), split.end(),
                                      [&](const Block &b) { return b.range.end() <= span.location; });
    auto last = first;
    if (last != split.end())
        ++last;
    while (last != split.end() && last->range.location < span.end())
        ++last;
    return {first, last};
}

std::vector<Block> blocksOverlapping(const std::vector<Block> &split, Range span)
{
    const auto [first, last] = blockRunMeeting(split, span);
    return std::vector<Block>(first, last);
}

// The tokens of the blocks of `split` that meet `span` (at least the block holding its start).
// Tokens come block by block in the blocks' order.
std::span<const MarkdownToken> tokensOfBlocksMeeting(const std::vector<Block> &split,
                                                     const std::vector<MarkdownToken> &tokens, Range span)
{
    const auto [first, last] = blockRunMeeting(split, span);
    if (first == last)
        return {};
    const qsizetype from = first->range.location;
    const qsizetype to = std::prev(last)->range.end();
    const auto begin = std::partition_point(tokens.begin(), tokens.end(),
                                            [&](const MarkdownToken &t) { return t.range.location < from; });
    const auto end = std::partition_point(begin, tokens.end(), [&](const MarkdownToken &t) { return t.range.location < to; });
    return {begin, end};
}

// The span of the new text whose blocks the edit changed: the blocks it touched and the ones
// after them up to the first that the old split holds as it was (shifted by the edit).
Range changedBlockSpan(const std::vector<Block> &now, const std::vector<Block> &before, TextDiff change,
                       qsizetype lengthBefore, qsizetype length)
{
    const qsizetype delta = length - lengthBefore;
    const qsizetype editEnd = length - change.suffix;
    auto block = std::partition_point(now.begin(), now.end(),
                                      [&](const Block &b) { return b.range.end() <= change.prefix; });
    if (block == now.end())
        return Range(change.prefix, std::max<qsizetype>(editEnd - change.prefix, 0));
    const qsizetype from = block->range.location;
    qsizetype to = block->range.end();
    for (; block != now.end(); ++block) {
        const qsizetype oldLocation = block->range.location - delta;
        if (block->range.location >= editEnd && oldLocation >= change.prefix) {
            const auto old = std::partition_point(before.begin(), before.end(),
                                                  [&](const Block &b) { return b.range.location < oldLocation; });
            if (old != before.end() && old->range.location == oldLocation && old->range.length == block->range.length
                && old->kind == block->kind)
                break;
        }
        to = block->range.end();
    }
    return Range(from, to - from);
}

// The paragraphs of the tokens that the edit made or ended in the blocks it changed: an inline
// construct can run over several paragraphs of one block (a code span over lines), and a block
// split anew can hold other tokens far from the edit.
void addChangedTokenParagraphs(std::vector<Range> &dirty, const QString &shown, const ParsedDocument &now,
                               const ParsedDocument &before, qsizetype lengthBefore, TextDiff change)
{
    if (!now.blocks || !before.blocks)
        return;
    const qsizetype length = shown.size();
    const Range span = changedBlockSpan(*now.blocks, *before.blocks, change, lengthBefore, length);
    const Range spanBefore(span.location, std::max<qsizetype>(span.length - (length - lengthBefore), 0));
    const auto key = [](const MarkdownToken &t) { return std::tuple(t.range.location, t.range.length, int(t.kind)); };
    std::vector<std::tuple<qsizetype, qsizetype, int>> made;
    for (const MarkdownToken &token : tokensOfBlocksMeeting(*now.blocks, now.tokens.all(), span))
        made.push_back(key(token));
    std::vector<std::tuple<qsizetype, qsizetype, int>> ended;
    for (const MarkdownToken &token : tokensOfBlocksMeeting(*before.blocks, before.tokens.all(), spanBefore)) {
        const Range moved = throughEdit(token.range, change, lengthBefore, length);
        ended.emplace_back(moved.location, moved.length, int(token.kind));
    }
    // Blocks whose look is more than their tokens' (a list item, a quote, a fence) come whole
    // where the split changed, as they are now and as they were.
    for (const Block &block : blocksOverlapping(*now.blocks, span)) {
        if (block.kind != BlockKind::paragraph)
            dirty.push_back(platform::paragraphRange(shown, block.range));
    }
    for (const Block &block : blocksOverlapping(*before.blocks, spanBefore)) {
        if (block.kind != BlockKind::paragraph)
            dirty.push_back(platform::paragraphRange(shown, throughEdit(block.range, change, lengthBefore, length)));
    }
    std::sort(made.begin(), made.end());
    std::sort(ended.begin(), ended.end());
    std::vector<std::tuple<qsizetype, qsizetype, int>> differing;
    std::set_symmetric_difference(made.begin(), made.end(), ended.begin(), ended.end(), std::back_inserter(differing));
    for (const auto &[location, tokenLength, kind] : differing)
        dirty.push_back(platform::paragraphRange(shown, Range(location, tokenLength)));
}

// Whether an inline node with markers, or one inside it, holds one of two carets and not the
// other, as `differs` tells for its range.
bool inlineMarkersDiffer(const std::vector<InlineNode> &nodes, const std::function<bool(Range)> &differs)
{
    return std::any_of(nodes.begin(), nodes.end(), [&](const InlineNode &node) {
        const InlineNode::Kind kind = node.kind();
        const bool marked = kind != InlineNode::Kind::text && kind != InlineNode::Kind::imageEmbed
            && kind != InlineNode::Kind::inlineLatex;
        return (marked && differs(node.range())) || inlineMarkersDiffer(node.children(), differs);
    });
}

// What the paragraph rules miss: formulas and embeds the edit ended (a deleted "$$" pairs every
// later delimiter anew), tokens that were active in the old list, the caret's old paragraph, and lines styled by their
// whole block (a quote's last line; the fences of an unclosed block, shown wherever the caret
// is in it). The blocks the ranges meet are added whole, as split after the edit and before.
void addPreEditDirtyRanges(std::vector<Range> &dirty, const QString &shown, const ParsedDocument &now,
                           const ParsedDocument &before, qsizetype lengthBefore, TextDiff change,
                           const std::set<qsizetype> &earlier, std::optional<qsizetype> caretBefore)
{
    const qsizetype length = shown.size();
    const auto moved = [&](Range range) { return throughEdit(range, change, lengthBefore, length); };
    // Where the caret was (a selection that the edit replaced leaves its markers showing there).
    if (caretBefore && *caretBefore <= lengthBefore) {
        const Range was = moved(Range(*caretBefore, 0));
        dirty.push_back(platform::paragraphRange(shown, was));
        // A heading or fence it revealed may end in the paragraph before (after a U+0085).
        for (const Range &block : NativeTextViewCoordinator::caretSensitiveBlocks(now, {was.location}))
            dirty.push_back(platform::paragraphRange(shown, block));
    }
    addChangedTokenParagraphs(dirty, shown, now, before, lengthBefore, change);
    for (const auto *group : {&before.latexTokens, &before.blockLatexTokens, &before.imageEmbedTokens}) {
        for (const MarkdownToken &token : *group)
            dirty.push_back(platform::paragraphRange(shown, moved(token.range)));
    }
    for (const qsizetype index : earlier) {
        if (index < 0 || index >= qsizetype(before.tokens.size()))
            continue;
        const MarkdownToken &token = before.tokens[size_t(index)];
        dirty.push_back(platform::paragraphRange(shown, moved(token.range)));
        for (const Range &marker : token.markerRanges)
            dirty.push_back(platform::paragraphRange(shown, moved(marker)));
    }
    const std::vector<Range> paragraphs = dirty;
    NativeTextViewCoordinator::addBlocksMeeting(dirty, now, shown);
    if (before.blocks) {
        for (const Range &block : blocksMeeting(*before.blocks, paragraphs, moved))
            dirty.push_back(platform::paragraphRange(shown, block));
    }
}

// The edit from `before`, the storage's text at edit count `countBefore`, to `shown` as the
// storage recorded it, when its record holds exactly that edit.
std::optional<TextDiff> editSince(const QString &before, std::optional<quint64> countBefore, const QString &shown,
                                  const platform::TextStorage *storage)
{
    if (!storage || !countBefore || storage->editCount() != *countBefore + 1)
        return std::nullopt;
    const platform::TextStorageEdit edit = storage->lastEdit();
    const Range range = edit.editedRange;
    if (!edit.editedCharacters() || range.isNotFound() || range.end() > shown.size()
        || before.size() + edit.changeInLength != shown.size() || range.length < edit.changeInLength)
        return std::nullopt;
    return TextDiff::ofEdit(range, shown.size());
}

bool sameText(const QString &a, const QString &b)
{
    return a.isSharedWith(b) || a == b;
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

std::optional<TextDiff> NativeTextViewCoordinator::recordedEdit(const QString &shown,
                                                               const platform::TextStorage *storage) const
{
    if (!cachedParsedText)
        return std::nullopt;
    return editSince(*cachedParsedText, cachedParsedEditCount, shown, storage);
}

const ParsedDocument &NativeTextViewCoordinator::parsedDocument(const QString &shown,
                                                                const platform::TextStorage *storage)
{
    if (cachedParsedText && cachedParsedDocument
        && (cachedParsedText->isSharedWith(shown) || *cachedParsedText == shown)) {
        if (storage)
            cachedParsedEditCount = storage->editCount();
        return *cachedParsedDocument;
    }
    // With a trusted record the parser skips comparing the texts; without one it compares them.
    const std::optional<TextDiff> recorded = recordedEdit(shown, storage);
    const QString *previous = recorded ? &*cachedParsedText : nullptr;
    const TextDiff diff = recorded.value_or(TextDiff {});
    ParsedDocument document;
    document.tokens = SharedTokenList(MarkdownTokenizer::sharedTokens(shown, previous, diff));
    // The tokenizer has just split this text: the split comes from its cache.
    document.blocks = Block::sharedBlocks(shown, nullptr, TextDiff {});
    const size_t count = document.tokens.size();
    document.codeTokens.reserve(count / 2);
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
    // Within an edit, the text change still needs the parse of the text before it.
    if (pendingPreEdit && !pendingPreEdit->document && cachedParsedText && cachedParsedDocument
        && cachedParsedText->isSharedWith(pendingPreEdit->text))
        pendingPreEdit->document = std::move(cachedParsedDocument);
    cachedParsedText = shown;
    cachedParsedDocument = std::move(document);
    cachedParsedEditCount = storage ? std::optional<quint64>(storage->editCount()) : std::nullopt;
    return *cachedParsedDocument;
}

std::set<qsizetype> NativeTextViewCoordinator::activeTokenIndicesFor(Range selection, const ParsedDocument &document,
                                                                    const QString &text, bool readOnly)
{
    const std::shared_ptr<const std::vector<MarkdownToken>> &tokens = document.tokens.shared();
    if (lastActiveTokens && lastActiveTokens->tokens == tokens && lastActiveTokens->selection == selection
        && lastActiveTokens->readOnly == readOnly && lastActiveTokens->text.isSharedWith(text))
        return lastActiveTokens->indices;
    std::set<qsizetype> indices = MarkdownTokenizer::activeTokenIndices(selection, *tokens, text, readOnly);
    lastActiveTokens = ActiveTokensAnswer {selection, tokens, text, readOnly, indices};
    return indices;
}

// ---- Restyling -------------------------------------------------------------------------------------------

void NativeTextViewCoordinator::restyle(platform::TextView &view, const std::vector<Range> &ranges,
                                        std::optional<std::vector<MarkdownToken>> tokens)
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
                          std::move(tokens), configuration);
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
        = activeTokenIndicesFor(view.selectedRange(), document, shown, !view.isEditable());
    restyle(view, ranges, std::optional<std::vector<MarkdownToken>>(document.tokens.all()));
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

void NativeTextViewCoordinator::addBlocksMeeting(std::vector<Range> &dirty, const ParsedDocument &document,
                                                 const QString &text)
{
    if (!document.blocks)
        return;
    // A block's paragraph styles reach over its whole paragraph, which can hold lines of other
    // blocks (a line separator ends a line, not a paragraph).
    for (const Range &block : blocksMeeting(*document.blocks, dirty, [](Range range) { return range; }))
        dirty.push_back(platform::paragraphRange(text, block));
}

std::vector<Range> NativeTextViewCoordinator::caretSensitiveBlocks(const ParsedDocument &document,
                                                                   std::initializer_list<qsizetype> carets)
{
    std::vector<Range> found;
    if (!document.blocks)
        return found;
    const std::vector<Block> &split = *document.blocks;
    for (const qsizetype caret : carets) {
        // The block holding the caret, and the one ending right before it.
        auto it = std::partition_point(split.begin(), split.end(),
                                       [caret](const Block &block) { return block.range.end() < caret; });
        for (int i = 0; i < 2 && it != split.end() && it->range.location <= caret; ++i, ++it) {
            const bool sensitive = it->kind == BlockKind::heading || it->kind == BlockKind::fencedCode
                || it->kind == BlockKind::blockLatex;
            if (sensitive && std::find(found.begin(), found.end(), it->range) == found.end())
                found.push_back(it->range);
        }
    }
    return found;
}

std::vector<Range> NativeTextViewCoordinator::revealChangedRanges(const ParsedDocument &document, const QString &text,
                                                                  qsizetype from, qsizetype to)
{
    std::vector<Range> changed;
    if (from == to || !document.blocks)
        return changed;
    const auto differs = [&](Range range) {
        return MarkdownASTStyler::isActiveAt(range, from, text) != MarkdownASTStyler::isActiveAt(range, to, text);
    };
    for (const Range &block : caretSensitiveBlocks(document, {from, to})) {
        if (differs(block))
            changed.push_back(platform::paragraphRange(text, block));
    }
    // Inline markers show by the construct's own range, also where a table around both carets
    // keeps every token inside it active.
    const std::vector<Block> &split = *document.blocks;
    for (const qsizetype caret : {from, to}) {
        const qsizetype start = std::max<qsizetype>(caret - 1, 0);
        for (const MarkdownToken &token : tokensOfBlocksMeeting(split, document.tokens.all(), Range(start, caret + 1 - start))) {
            if (differs(token.range))
                changed.push_back(platform::paragraphRange(text, token.range));
        }
    }
    // Quoted lines show their ">" by the line, list items their bullet or box by the item.
    for (const qsizetype caret : {from, to}) {
        auto block = std::partition_point(split.begin(), split.end(),
                                          [caret](const Block &b) { return b.range.end() <= caret; });
        // The very end of the text belongs to the last block.
        if (block == split.end() && !split.empty())
            block = std::prev(block);
        if (block == split.end() || (block->kind != BlockKind::blockquote && block->kind != BlockKind::list))
            continue;
        const platform::LineBounds line = platform::lineBounds(text, Range(caret, 0));
        if (line.start >= block->range.end())
            continue; // the empty line after the text's last terminator
        bool lineChanged = false;
        if (block->kind == BlockKind::blockquote) {
            lineChanged = differs(line.contentsRange());
        } else {
            const ListItem item = MarkdownAST::listItem(text, line.range());
            const auto shown = [&](qsizetype at) {
                if (item.checkbox)
                    return at >= item.marker.location && at <= item.checkbox->end();
                return !item.ordered && at >= item.marker.location && at < item.contentRange.location;
            };
            // The tokens of a list block can disagree with its items' own inlines (a code span
            // the token scan runs from one item into the next).
            lineChanged = shown(from) != shown(to) || inlineMarkersDiffer(item.inlines, differs);
        }
        if (lineChanged)
            changed.push_back(platform::paragraphRange(text, line.range()));
    }
    return changed;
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
    pendingPreEdit.reset();
    // A refused change leaves nothing pending: no text change follows it to consume the record,
    // and a later caret move must not take itself for part of an edit.
    const auto refuse = [this] {
        pendingEditedRange.reset();
        pendingPreEditActiveTokenIndices.reset();
        pendingPreEdit.reset();
        return false;
    };
    const QString &shown = view.string();
    if (range.isNotFound() || range.location > shown.size() || range.end() > shown.size())
        return refuse();
    const QString before = shown;
    const ParsedDocument &document = parsedDocument(before, view.textStorage());
    // Undo and redo too: what they replace was styled for the text as it is now.
    pendingPreEdit = PreEditState{*cachedParsedText, std::nullopt, cachedParsedEditCount, previousActiveTokenIndices,
                                  previousCaretLocation};
    const platform::UndoManager *undo = view.undoManager();
    if (undo && (undo->isUndoing() || undo->isRedoing())) {
        pendingPreEditActiveTokenIndices.reset();
        return true;
    }
    pendingPreEditActiveTokenIndices
        = activeTokenIndicesFor(view.selectedRange(), document, before, !view.isEditable());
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
    WikiLinkService::Conversion stored = storageTextConverter.convert(shown, view.textStorage(), wikiLinkMetadata);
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

NativeTextViewCoordinator::FenceCounts NativeTextViewCoordinator::countFences(platform::TextStorage *storage,
                                                                             const QString &shown)
{
    FenceCounts counts {previousBacktickCount, previousFenceLineCount};
    const bool hearing = storage && fenceCountedText && changesSinceFenceCount.isHearing(*storage)
        && (storage->string().isSharedWith(shown) || storage->string() == shown);
    const platform::TextStorageEdit changed = hearing ? changesSinceFenceCount.changes() : platform::TextStorageEdit {};
    const Range range = changed.editedRange;
    if (!hearing || fenceCountedText->size() + changed.changeInLength != shown.size()
        || (!range.isNotFound() && (range.location < 0 || range.end() > shown.size()))) {
        counts = countFencesIn(shown, 0, shown.size());
    } else if (!range.isNotFound()) {
        // Widen the changed span to whole backtick runs: outside it both texts hold the same
        // runs, each after the same character.
        qsizetype from = range.location;
        while (from > 0 && shown[from - 1] == u'`')
            --from;
        qsizetype to = range.end();
        while (to < shown.size() && shown[to] == u'`')
            ++to;
        const FenceCounts before = countFencesIn(*fenceCountedText, from, to - changed.changeInLength);
        const FenceCounts after = countFencesIn(shown, from, to);
        counts.runs += after.runs - before.runs;
        counts.lineStarts += after.lineStarts - before.lineStarts;
    }
    fenceCountedText = shown;
    if (storage)
        changesSinceFenceCount.restart(*storage);
    return counts;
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
    if (native)
        native->updatePlaceholderVisibility();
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
    // What should-change saw of the text before the edit, else what was parsed and styled last.
    std::optional<PreEditState> preEdit = std::exchange(pendingPreEdit, std::nullopt);
    const std::optional<qsizetype> caretBefore = preEdit ? preEdit->caret : previousCaretLocation;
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

    const FenceCounts fences = countFences(view.textStorage(), shown);
    const qsizetype oldFences = std::exchange(previousBacktickCount, fences.runs);
    const qsizetype oldFenceLines = std::exchange(previousFenceLineCount, fences.lineStarts);

    // What was styled before the edit, and where the edit moved it.
    const platform::TextStorage *storage = view.textStorage();
    const std::optional<QString> textBefore = preEdit ? std::optional<QString>(preEdit->text) : cachedParsedText;
    std::optional<TextDiff> change
        = preEdit ? editSince(preEdit->text, preEdit->editCount, shown, storage) : recordedEdit(shown, storage);
    if (!change && textBefore)
        change = TextDiff::between(*textBefore, shown);
    // The old parse leaves the cache (no copy) unless the text is still the parsed one.
    std::optional<ParsedDocument> before = preEdit ? std::move(preEdit->document) : std::nullopt;
    if (!before && textBefore && cachedParsedText && cachedParsedDocument && sameText(*cachedParsedText, *textBefore)
        && !sameText(*textBefore, shown))
        before = std::exchange(cachedParsedDocument, std::nullopt);

    const ParsedDocument &document = parsedDocument(shown, storage);
    const std::set<qsizetype> earlier = pendingPreEditActiveTokenIndices ? *pendingPreEditActiveTokenIndices
                                                                         : previousActiveTokenIndices;
    // Markers shown before the edit, in the old token list: those of the selection the edit
    // replaced, and those a selection left showing where the caret was.
    std::set<qsizetype> shownBefore = earlier;
    const std::set<qsizetype> &shownLast = preEdit ? preEdit->shownTokenIndices : previousActiveTokenIndices;
    shownBefore.insert(shownLast.begin(), shownLast.end());
    pendingPreEditActiveTokenIndices.reset();
    activeTokenIndices
        = activeTokenIndicesFor(Range(caret, 0), document, shown, !view.isEditable());
    keepOnlyImageEmbedAtCaret(document, caret, shown);
    applySpellCheckingPolicy(view, caret, document);

    // A fence can also end without a backtick going away: text joined onto its line.
    const bool wholeDocument = fences.runs != oldFences || fences.lineStarts != oldFenceLines;
    if (wholeDocument)
        dirty = {Range(0, length)};
    for (const auto *group : {&document.latexTokens, &document.blockLatexTokens, &document.imageEmbedTokens}) {
        for (const MarkdownToken &token : *group)
            dirty.push_back(platform::paragraphRange(shown, token.range));
    }
    for (const Range &range : activeTokenParagraphRanges(shown, document.tokens, activeTokenIndices, earlier))
        dirty.push_back(range);
    if (!wholeDocument && textBefore && change)
        addPreEditDirtyRanges(dirty, shown, document, before ? *before : document, textBefore->size(), *change,
                              shownBefore, caretBefore);

    // The shared list stays alive while both run, even if the parse cache is replaced meanwhile.
    const SharedTokenList tokens = document.tokens;
    restyle(view, dirty, std::optional<std::vector<MarkdownToken>>(tokens.all()));
    updateCodeBlockSelections(view, &tokens.all());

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
