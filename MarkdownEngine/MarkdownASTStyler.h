#pragma once

// The syntax-tree styler: turns the blocks of the syntax tree that meet the dirty ranges into
// styling runs (block and inline constructs, hidden markers, bare web addresses, unfinished
// links). Stateless; every operation only appends runs and never touches a text storage.

#include "MarkdownEngine/BlockNode.h"
#include "MarkdownEngine/InlineNode.h"
#include "MarkdownEngine/ListItem.h"
#include "MarkdownEngine/MarkdownEditorConfiguration.h"
#include "MarkdownEngine/MarkdownStyler.h"
#include "MarkdownEngine/StylingRun.h"
#include "platform/foundation/Range.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/ParagraphStyle.h"

#include <QString>

#include <optional>
#include <vector>

namespace md::MarkdownASTStyler {

/// The inputs of the syntax-tree styler, built once per call of `style`.
struct Ctx {
    /// The document text.
    QString ns;
    /// The base font's family name; every font of the styler is looked up by it.
    QString fontName;
    /// `fontName` at the base point size (the system font of that size when it is not installed).
    platform::Font baseFont;
    /// ceil(ascender - descender + leading) of `baseFont`.
    double baseLineHeight = 0;
    /// ceil(`paragraph.spacingFactor` x `baseLineHeight`).
    double baseParagraphSpacing = 0;
    /// The highlighter's font at the base size x `codeBlock.fontSizeScale`, rounded half away from zero.
    platform::Font codeFont;
    /// The highlighter's code-block background.
    platform::Color codeBackground;
    /// Character-wrapped lines of code at fixed line height, indented by `codeBlock.horizontalIndent`.
    platform::ParagraphStyle codeParagraphStyle;
    /// `fontName` at `markers.hiddenMarkerFontSize`: the near-invisible face of collapsed markers.
    platform::Font inlineMarkerFont;
    /// The caret's offset; -1 when the editor is read-only (nothing is active then).
    qsizetype caret = -1;
    MarkdownEditorConfiguration config = MarkdownEditorConfiguration::defaultValue();
    /// The stored id of the wiki link whose whole shown range is given; may be empty (gives nothing).
    WikiLinkIDLookup wikiLinkID;
    /// The unique dirty ranges; none when the whole document is styled.
    std::optional<std::vector<platform::Range>> scopedRanges;
};

/// The Ctx `style` builds from its arguments.
Ctx makeCtx(const QString &text, const platform::Font &baseFont, qsizetype caret,
            const MarkdownEditorConfiguration &configuration, const WikiLinkIDLookup &wikiLinkID,
            const std::optional<std::vector<platform::Range>> &scopedRanges);

/// The runs of every block of `text` that shares a unit with one of `scopedRanges` (every block
/// when none are given), followed by the hidden markers, bare web addresses and unfinished links
/// of those blocks, in that order.
StylingRuns style(const QString &text, const platform::Font &baseFont, qsizetype caret,
                  const MarkdownEditorConfiguration &configuration, const WikiLinkIDLookup &wikiLinkID,
                  const std::optional<std::vector<platform::Range>> &scopedRanges = std::nullopt);

/// True when the caret lies inside `range`, or right after its last unit when that unit is not
/// a line feed or carriage return. Never for a caret of -1.
bool isActive(platform::Range range, const Ctx &ctx);
/// `isActive` for a caret in `text` (the document the range is in).
bool isActiveAt(platform::Range range, qsizetype caret, const QString &text);

/// True when the whole document is styled or `range` shares a unit with a scoped range.
bool isInScope(platform::Range range, const Ctx &ctx);

/// The marker face with a kern of minus its size: a marker that takes no visible room.
platform::Attributes collapseAttributes(const Ctx &ctx);

/// Appends the run (`range`, `attributes`) unless `range` is empty.
void appendRun(StylingRuns &runs, platform::Range range, platform::Attributes attributes);

// ---- Block styling ------------------------------------------------------------------------------

/// The pieces of one fenced code block. The last line always counts as the closing line, except
/// for an unclosed fence whose last line does not start with backticks: that line is code.
struct CodeBlockParts {
    /// From the block's start through the backticks that open its last line.
    platform::Range fencedBlockRange;
    /// The first line with its line feed.
    platform::Range openingFenceRange;
    /// From the second line's start to the closing line's start (empty when there is none).
    platform::Range codeContentRange;
    /// The backticks that start the last line (empty when it starts with none).
    platform::Range closingFenceRange;
    /// The info text after the three opening backticks, trimmed; none when empty.
    std::optional<QString> fenceLanguage;
};

/// Appends the runs of one block: headings, quotes, list items, fenced code and rules, with the
/// inlines of paragraphs, headings, quotes and list items set in `font` (or the heading's font).
void styleBlock(const BlockNode &block, const platform::Font &font, const Ctx &ctx, StylingRuns &runs);
/// Indents, level and muted text of each quoted line of the block at `range`; the ">" markers
/// show only on the caret's line.
void styleBlockquote(platform::Range range, const Ctx &ctx, StylingRuns &runs);
/// The hanging indent of one list line and its drawn bullet or task box; nothing unless
/// `lists.helpersEnabled`.
void styleListItem(const ListItem &item, const Ctx &ctx, StylingRuns &runs);
/// The pieces of the fenced code block at `range` of `text`.
CodeBlockParts codeBlockParts(platform::Range range, const QString &text);
/// Code font, background, paragraph style and highlighter colours of a fenced code block; the
/// fences are clear unless the caret is in the block.
void styleCodeBlock(platform::Range range, const Ctx &ctx, StylingRuns &runs);
/// Appends the foreground colours of `highlighted` (positions within the code) moved to
/// `contentStart`; other attributes of the highlighter are ignored.
void copyHighlightColors(const platform::AttributedString &highlighted, qsizetype contentStart, StylingRuns &runs);
/// Hides the text of a thematic break for the rule painter, unless the caret is on it.
void styleThematicBreak(platform::Range range, const Ctx &ctx, StylingRuns &runs);

// ---- Inline styling and marker hiding ---------------------------------------------------------

/// Symbolic font traits, as bits.
enum FontTrait : unsigned {
    italicTrait = 1u << 0,
    boldTrait = 1u << 1,
};

/// `font` with `traits` added to its own.
platform::Font fontAddingTraits(unsigned traits, const platform::Font &font);
/// Code spans, emphasis, links, wiki links and strikethrough of `nodes`, set in `font`.
void styleInlines(const std::vector<InlineNode> &nodes, const platform::Font &font, const Ctx &ctx, StylingRuns &runs);
/// The colours, link and stored id of the wiki link at `range` whose name is at `name`.
void styleWikiLink(platform::Range range, platform::Range name, const MarkerRanges &markers, const Ctx &ctx,
                   StylingRuns &runs);
/// Collapses the heading and inline markers of every in-scope block whose construct is inactive.
void hideInactiveMarkers(const std::vector<BlockNode> &blocks, const Ctx &ctx, StylingRuns &runs);
/// Collapses the markers of `nodes` that are inactive; everything inside an active construct
/// (`enclosingActive`) stays visible.
void hideInlineMarkers(const std::vector<InlineNode> &nodes, const Ctx &ctx, bool enclosingActive, StylingRuns &runs);
/// The code spans (backticks included) and fenced code blocks of `blocks`, in order.
std::vector<platform::Range> codeRanges(const std::vector<BlockNode> &blocks);
/// Appends the ranges of the code spans of `nodes`, looking inside emphasis, links and strikethrough.
void collectInlineCodeRanges(const std::vector<InlineNode> &nodes, std::vector<platform::Range> &ranges);
/// The task boxes of the list items of `blocks`, in order.
std::vector<platform::Range> taskCheckboxRanges(const std::vector<BlockNode> &blocks);
/// The whole ranges of the explicit links, images, wiki links and image embeds of `blocks`, in
/// order: a bare web address inside one of them is not linked again.
std::vector<platform::Range> explicitLinkRanges(const std::vector<BlockNode> &blocks);
/// Links the bare web addresses of the scoped ranges that meet neither a code range nor an
/// explicit link.
void linkBareURLs(const Ctx &ctx, const std::vector<platform::Range> &codes,
                  const std::vector<platform::Range> &explicitLinks, StylingRuns &runs);
/// The kinds of unfinished link syntax, in the order they are coloured.
enum IncompleteLinkPattern : int {
    emptyBrackets,           ///< "[]"
    emptyWikiLink,           ///< "[[]]"
    unclosedBracket,         ///< "[" and text to a line end without "]"
    textWithoutDestination,  ///< "[text]" not followed by "("
    unclosedDestination,     ///< "[text](" and text to a line end without ")"
    emptyDestination,        ///< "[text]()"
    incompleteLinkPatternCount
};
/// The matches of `pattern` inside `region` of `text`, left to right and without overlaps, as
/// the regular expressions "\[\]", "\[\[\]\]", "\[[^\]B]*$", "\[[^\]B]+\](?!\()",
/// "\[[^\]B]+\]\([^)B]*$" and "\[[^\]B]+\]\(\)" find them, where B stands for the line
/// terminators (LF, CR, U+0085, U+2028, U+2029), anchors match at line ends and the region's
/// ends are the input's ends. No match crosses a line break, so a paragraph searched alone and
/// the whole text searched at once agree. Linear in the region's length, where a backtracking
/// search is quadratic on a long run of "[" without partners.
std::vector<platform::Range> incompleteLinkMatches(int pattern, const QString &text, platform::Range region);
/// Colours the link syntax of the scoped ranges that is not complete yet (brackets muted, the
/// rest in the incomplete-link colour), away from code ranges and task boxes.
void styleIncompleteLinks(const Ctx &ctx, const std::vector<platform::Range> &codes,
                          const std::vector<platform::Range> &boxes, StylingRuns &runs);

} // namespace md::MarkdownASTStyler
