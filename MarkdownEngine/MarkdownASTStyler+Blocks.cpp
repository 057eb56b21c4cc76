/*
 * Turns block nodes into attribute runs, all appended to one shared list. `styleBlock` chooses by
 * kind and appends the runs of the block itself before those of its inline nodes. The caret in
 * `ctx` decides how markers look: away from it, quote marks, bullets, task boxes, fences and rules
 * are made clear, and near it they stay readable. Clear markers remain in the text, so no offset
 * changes.
 */
#include "MarkdownEngine/MarkdownASTStyler.h"

#include "MarkdownEngine/MarkdownAttributeKeys.h"
#include "MarkdownEngine/MarkdownListHandler.h"
#include "MarkdownEngine/ParseText.h"
#include "MarkdownEngine/RenderingAttributeKeys.h"
#include "platform/foundation/StringRules.h"

#include <cmath>

namespace md::MarkdownASTStyler {

using platform::Attributes;
using platform::Color;
using platform::Font;
using platform::ParagraphStyle;
using platform::Range;
namespace Name = platform::AttributeName;

namespace {

/// `range`'s length without the line terminators at its end.
qsizetype lengthWithoutLineBreak(const QString &text, Range range)
{
    // Never goes before the start, so a range of nothing but terminators gives 0.
    qsizetype end = range.end();
    while (end > range.location && parsetext::isLineTerminatorUnit(text[end - 1].unicode()))
        --end;
    return end - range.location;
}

// The paragraph style goes on the whole paragraph, the font on the heading alone. Inline nodes are
// given the heading font as their base instead of the body font.
void styleHeading(const BlockNode &heading, const Ctx &ctx, StylingRuns &runs)
{
    const HeadingStyle &headings = ctx.config.headings;
    const double size = headings.fontMultiplier(heading.level) * ctx.baseFont.pointSize();
    // The base font already is the face of `fontName` (or the system face standing in for it),
    // so resizing it spares a search of the installed families per heading.
    const Font headingFont = fontAddingTraits(boldTrait, ctx.baseFont.withSize(size));

    ParagraphStyle style;
    // Equal minimum and maximum fix the line height, whatever fonts the inline nodes bring in. A
    // font line height of 23.4 gives 24 + 1 = 25.
    style.minimumLineHeight = std::ceil(headingFont.lineHeight()) + 1;
    style.maximumLineHeight = style.minimumLineHeight;
    // The spacing is in ems of the heading's own size: 0.5 at 24 points gives 12.
    style.paragraphSpacingBefore = headingFont.pointSize() * headings.topSpacingEmForLevel(heading.level);
    style.paragraphSpacing = ctx.baseParagraphSpacing;

    appendRun(runs, platform::paragraphRange(ctx.ns, heading.range), {{Name::paragraphStyle, style}});
    appendRun(runs, heading.range, {{Name::font, headingFont}});
    for (const Range &marker : heading.markers)
        appendRun(runs, marker, {{Name::foregroundColor, ctx.config.theme.headingMarker}});
    styleInlines(heading.inlines, headingFont, ctx, runs);
}

/// One line of a block quote; `blockEnd` tells the last line, which keeps the paragraph spacing.
void styleQuotedLine(const platform::LineBounds &line, qsizetype blockEnd, const Ctx &ctx, StylingRuns &runs)
{
    const QString &text = ctx.ns;
    qsizetype p = line.start;
    while (p < line.end && p - line.start < 3 && parsetext::isSpaceOrTab(text[p].unicode()))
        ++p;
    // Each ">" may be followed by one blank, which counts as part of the markers. For "> > a" the
    // depth is 2 and `q` ends at 4, on the "a".
    qsizetype q = p;
    int depth = 0;
    while (q < line.end && text[q] == u'>') {
        ++depth;
        ++q;
        if (q < line.end && parsetext::isSpaceOrTab(text[q].unicode()))
            ++q;
    }
    if (depth == 0)
        return; // four blanks in, or a continuation line: not quoted

    // The whole terminator goes, so that a CR LF line ends where an LF line does.
    const qsizetype e = std::max(line.contentsEnd, q);
    const Range lineText(line.start, e - line.start);
    const Range markers(p, q - p);
    // `e` is never before `q`, so a line of markers alone gives an empty range, not a negative
    // one.
    const Range content(q, e - q);

    ParagraphStyle style;
    // Each level adds 18 after a fixed 9, so depth 2 is indented by 45. Both indents are the same,
    // which keeps wrapped lines under the first.
    style.firstLineHeadIndent = depth * 18 + 9;
    style.headIndent = style.firstLineHeadIndent;
    style.minimumLineHeight = ctx.baseLineHeight;
    style.maximumLineHeight = ctx.baseLineHeight;
    // Only the line that reaches the end of the block gets the spacing; the lines before it stay
    // close together.
    style.paragraphSpacing = blockEnd <= line.end ? ctx.baseParagraphSpacing : 0;
    style.paragraphSpacingBefore = 0;

    const MarkdownEditorTheme &theme = ctx.config.theme;
    appendRun(runs, platform::paragraphRange(text, lineText), {{Name::paragraphStyle, style}});
    appendRun(runs, content, {{Name::foregroundColor, theme.mutedText}});
    if (isActive(lineText, ctx))
        appendRun(runs, markers, {{Name::foregroundColor, theme.mutedText}});
    else
        appendRun(runs, markers, {{Name::foregroundColor, Color::clear()}, {Name::font, ctx.inlineMarkerFont}});
    appendRun(runs, lineText, {{AttributeKey::blockquoteLevel(), depth}});
}

} // namespace

// `font` is the base for the inline nodes of paragraphs, quotes and lists; a heading works out its
// own. List items are styled one by one, each item's line before its text.
void styleBlock(const BlockNode &block, const Font &font, const Ctx &ctx, StylingRuns &runs)
{
    switch (block.kind) {
    case BlockNode::Kind::paragraph:
        styleInlines(block.inlines, font, ctx, runs);
        break;
    case BlockNode::Kind::heading:
        styleHeading(block, ctx, runs);
        break;
    case BlockNode::Kind::blockquote:
        styleBlockquote(block.range, ctx, runs);
        styleInlines(block.inlines, font, ctx, runs);
        break;
    case BlockNode::Kind::list:
        for (const ListItem &item : block.items) {
            styleListItem(item, ctx, runs);
            styleInlines(item.inlines, font, ctx, runs);
        }
        break;
    case BlockNode::Kind::codeBlock:
        styleCodeBlock(block.range, ctx, runs);
        break;
    case BlockNode::Kind::thematicBreak:
        styleThematicBreak(block.range, ctx, runs);
        break;
    case BlockNode::Kind::blockLatex:
    case BlockNode::Kind::table:
    case BlockNode::Kind::blank:
        break; // the LaTeX and table passes draw these
    }
}

void styleBlockquote(Range range, const Ctx &ctx, StylingRuns &runs)
{
    platform::enumerateLines(ctx.ns, range, [&](const platform::LineBounds &line) {
        styleQuotedLine(line, range.end(), ctx, runs);
    });
}

// With the helpers off the item gets no runs here, but `styleBlock` still styles its inline nodes.
// Otherwise the paragraph style is appended first, before the caret is looked at, so the indents
// do not jump when the caret enters the marker.
void styleListItem(const ListItem &item, const Ctx &ctx, StylingRuns &runs)
{
    const ListStyle &lists = ctx.config.lists;
    if (!lists.helpersEnabled)
        return;
    const QString &text = ctx.ns;
    const qsizetype start = item.range.location;
    const int level = MarkdownListHandler::indentLevel(QStringView(text).mid(start, item.marker.location - start));
    // Measured from the marker to the content, so the blank after the marker and a task box with
    // its blank are included.
    const double markerWidth =
        ctx.baseFont.width(text.mid(item.marker.location, item.contentRange.location - item.marker.location));
    const double indent = lists.indentPerLevel;
    double boxSpacing = 0;
    if (item.checkbox && !item.checked) {
        const CheckboxStyle &box = ctx.config.checkbox;
        // The larger of the two wins: a fraction of 0.2 at 16 points gives 3.2, rounded up to 4,
        // and a minimum of 6 would raise that to 6.
        boxSpacing = std::max(std::ceil(box.extraSpacingPerFontPointFraction * ctx.baseFont.pointSize()),
                              box.minimumExtraSpacing);
    }

    ParagraphStyle style;
    style.minimumLineHeight = ctx.baseLineHeight + lists.extraLineHeight;
    style.maximumLineHeight = style.minimumLineHeight;
    style.lineSpacing = 0;
    style.paragraphSpacing = ctx.baseParagraphSpacing;
    style.paragraphSpacingBefore = 0;
    // Without explicit stops, the default interval applies to every tab, so a leading tab moves by
    // one indent step.
    style.tabStops = {};
    style.defaultTabInterval = indent;
    style.firstLineHeadIndent = indent;
    // Wrapped lines start further in than the first line, whose leading blanks and marker take up
    // room as text. With an indent of 20, level 1 and a marker width of 14, this is 20 + 20 + 14 =
    // 54.
    style.headIndent = indent + level * indent + markerWidth + boxSpacing;
    appendRun(runs, Range(start, lengthWithoutLineBreak(text, item.range)), {{Name::paragraphStyle, style}});

    const Color clear = Color::clear();
    if (item.checkbox) {
        const Range box = *item.checkbox;
        const qsizetype caret = ctx.caret;
        // The end is included: for "- [x] a" at 0, carets 0 to 5 show the marker and box as typed.
        // Returning here also leaves out the strikethrough of a checked item.
        if (caret >= item.marker.location && caret <= box.end())
            return; // the caret is on the marker or the box: both show as typed
        appendRun(runs, item.marker, {{Name::foregroundColor, clear}});
        appendRun(runs, Range(item.marker.end(), box.location - item.marker.end()), {{Name::foregroundColor, clear}});
        // The attribute's value is the checked state, so both kinds of box are marked, not just
        // the checked ones.
        appendRun(runs, box, {{AttributeKey::taskCheckbox(), item.checked}, {Name::foregroundColor, clear}});
        if (item.checked)
            appendRun(runs, Range(box.end(), item.range.end() - box.end()),
                      {{Name::strikethroughStyle, qint64(platform::UnderlineStyle::single)},
                       {Name::strikethroughColor, ctx.config.theme.strikethroughColor}});
        // Keeps a task item from also being marked as a bullet below.
        return;
    }
    // The content start is not included, unlike the box end above: in "- a" a caret at 2 is
    // already in the text, and the bullet is marked. Numbers of ordered items stay visible either
    // way.
    const bool caretOnMarker = ctx.caret >= item.marker.location && ctx.caret < item.contentRange.location;
    if (!item.ordered && !caretOnMarker)
        appendRun(runs, item.marker, {{AttributeKey::bulletListMarker(), true}, {Name::foregroundColor, clear}});
}

// Splits a fenced block into its fences and code. "```cpp", "int a;" and "```" on three lines from
// 0 give the opening fence (0, 7) with its line break, the code (7, 7), the closing fence (14, 3)
// and the whole (0, 17).
CodeBlockParts codeBlockParts(Range range, const QString &text)
{
    const qsizetype s = range.location;
    const qsizetype end = range.end();
    const parsetext::LineSpan first = parsetext::lineFrom(QStringView(text).utf16(), text.size(), s);
    const qsizetype f = std::min(first.end, end);
    // Asks from the last unit, not from `end`: a line break closing the block belongs to its last
    // line, while `end` would already be on the next one.
    const qsizetype lastLineStart = platform::lineStart(text, std::max(end - 1, s));

    CodeBlockParts parts;
    parts.openingFenceRange = Range(s, f - s);
    // Only a later line that starts with three backticks closes the block; without one the block
    // runs to its end and its last line is code like the others.
    const bool closed = lastLineStart >= f && end - lastLineStart >= 3 && text[lastLineStart] == u'`'
        && text[lastLineStart + 1] == u'`' && text[lastLineStart + 2] == u'`';
    if (closed) {
        // A closing fence may be longer than three backticks and is taken whole. What follows it
        // on the line stays outside the fenced range.
        qsizetype c = lastLineStart;
        while (c < end && text[c] == u'`')
            ++c;
        parts.closingFenceRange = Range(lastLineStart, c - lastLineStart);
        parts.codeContentRange = Range(f, std::max<qsizetype>(lastLineStart - f, 0));
        parts.fencedBlockRange = Range(s, c - s);
    } else {
        // An empty range at the end stands for the absent fence, so callers can append a run for
        // it without asking whether the block was closed.
        parts.closingFenceRange = Range(end, 0);
        parts.codeContentRange = Range(f, end - f);
        parts.fencedBlockRange = Range(s, end - s);
    }
    // The language needs at least one unit after the three backticks; if only blanks are there, it
    // stays unset.
    if (f - s >= 4) {
        const QString language = platform::trimmed(QStringView(text).mid(s + 3, f - s - 3));
        if (!language.isEmpty())
            parts.fenceLanguage = language;
    }
    return parts;
}

// The highlighted text counts from 0, so each range is moved to where the code starts: (0, 3) with
// the code at 7 becomes (7, 3). Only colors are taken over; fonts and other attributes of the
// highlighter are dropped.
void copyHighlightColors(const platform::AttributedString &highlighted, qsizetype contentStart, StylingRuns &runs)
{
    const auto copy = [&](const platform::AttributeValue &value, Range range, bool &) {
        if (const std::optional<Color> color = value.colorValue())
            appendRun(runs, range.shifted(contentStart), {{Name::foregroundColor, *color}});
    };
    highlighted.enumerateAttribute(Name::foregroundColor, Range(0, highlighted.length()), copy);
}

// The look of the whole block is appended first, then the syntax colors, then the fences. When the
// highlighter returns nothing, the code keeps just the block's look.
void styleCodeBlock(Range range, const Ctx &ctx, StylingRuns &runs)
{
    const CodeBlockParts parts = codeBlockParts(range, ctx.ns);
    appendRun(runs, parts.fencedBlockRange,
              {{Name::font, ctx.codeFont},
               {Name::backgroundColor, ctx.codeBackground},
               {Name::paragraphStyle, ctx.codeParagraphStyle}});
    appendRun(runs, parts.fencedBlockRange, {{Name::spellingState, 0}});

    const QString code = ctx.ns.mid(parts.codeContentRange.location, parts.codeContentRange.length);
    if (!code.isEmpty()) {
        const std::optional<platform::AttributedString> highlighted =
            ctx.config.services.syntaxHighlighter->highlight(code, parts.fenceLanguage);
        if (highlighted)
            copyHighlightColors(*highlighted, parts.codeContentRange.location, runs);
    }

    // Activity is tested for the whole block, so a caret in the code shows the fences too.
    const Color fenceColor = isActive(range, ctx) ? ctx.config.theme.mutedText : Color::clear();
    const Attributes fence {{Name::foregroundColor, fenceColor}, {Name::font, ctx.codeFont}};
    appendRun(runs, parts.openingFenceRange, fence);
    appendRun(runs, parts.closingFenceRange, fence);
}

void styleThematicBreak(Range range, const Ctx &ctx, StylingRuns &runs)
{
    if (range.length <= 0)
        return;
    const qsizetype t = lengthWithoutLineBreak(ctx.ns, range);
    if (t == 0)
        return;
    // Both ends count: for "---" at 10, carets 10 to 13 leave the line without any run from here.
    if (ctx.caret >= range.location && ctx.caret <= range.location + t)
        return; // the caret is on the rule: it shows as typed
    const Range rule(range.location, t);
    appendRun(runs, rule, {{Name::foregroundColor, Color::clear()}, {AttributeKey::thematicBreak(), true}});
    appendRun(runs, rule, {{Name::paragraphStyle, ParagraphStyle()}});
}

} // namespace md::MarkdownASTStyler
