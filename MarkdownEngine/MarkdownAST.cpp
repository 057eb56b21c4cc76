/*
 * Turns the flat block split of a text into tree nodes. `parse` splits the text, marks the blocks
 * wanted and hands each to `blockNode`, which fills in simple kinds itself and passes headings and
 * lists on to their own functions. Text inside a block goes through `inlinesAt`, so the ranges in
 * the finished tree count from the start of the document. No state is kept between calls.
 */
#include "MarkdownEngine/MarkdownAST.h"

#include "MarkdownEngine/InlineParser.h"
#include "MarkdownEngine/ParseText.h"
#include "platform/foundation/StringRules.h"

namespace md {

using platform::Range;
using namespace parsetext;

namespace {

// The inline parser sees only the slice and counts from its start, so each node is moved by `from`
// to become a document range.
std::vector<InlineNode> inlinesAt(const QString &text, qsizetype from, qsizetype to)
{
    std::vector<InlineNode> nodes = InlineParser::parse(QStringView(text).mid(from, to - from));
    for (InlineNode &node : nodes)
        node.shift(from);
    return nodes;
}

/// `end` less any trailing carriage returns and line feeds, not before `from`.
qsizetype withoutLineBreak(const QString &text, qsizetype from, qsizetype end)
{
    while (end > from && (text[end - 1] == u'\n' || text[end - 1] == u'\r'))
        --end;
    return end;
}

} // namespace

// Takes the block to be a heading without checking it. Blanks before the hashes belong to no
// marker, while the spaces after them do: "## Title" at 0 gives level 2, the marker (0, 3) and
// inlines over [3, 8).
BlockNode MarkdownAST::headingNode(const QString &text, Range range)
{
    const qsizetype s = range.location;
    const qsizetype e = range.end();
    qsizetype p = s;
    while (p < e && isSpaceOrTab(text[p].unicode()))
        ++p;
    qsizetype hashesEnd = p;
    while (hashesEnd < e && text[hashesEnd] == u'#')
        ++hashesEnd;
    qsizetype q = hashesEnd;
    while (q < e && text[q] == u' ')
        ++q;
    const qsizetype contentEnd = withoutLineBreak(text, q, e);
    BlockNode node;
    node.kind = BlockNode::Kind::heading;
    node.level = int(hashesEnd - p);
    node.range = range;
    node.markers = {Range(p, q - p)};
    node.inlines = inlinesAt(text, q, contentEnd);
    return node;
}

// Walks the line once from left to right, `t` being the end of what has been read. For "- [x]
// Milk" at 0 the marker is (0, 1), the box (2, 3) and the content (6, 4). A line that starts with
// no bullet is taken as ordered, so the caller must pass only list lines.
ListItem MarkdownAST::listItem(const QString &text, Range line)
{
    const qsizetype s = line.location;
    const qsizetype e = line.end();
    ListItem item;
    item.range = line;
    qsizetype p = s;
    while (p < e && isSpaceOrTab(text[p].unicode()))
        ++p;
    item.indent = int(p - s);
    qsizetype t = p;
    if (p < e && (text[p] == u'-' || text[p] == u'*' || text[p] == u'+')) {
        item.marker = Range(p, 1);
        t = p + 1;
    } else {
        item.ordered = true;
        // Nine digits at most keep the value within an `int`. Only ASCII digits count, so a number
        // written in other digits gives 0, though its marker is still measured below.
        int number = 0;
        for (qsizetype k = p; k < e && k - p < 9 && isAsciiDigit(text[k].unicode()); ++k)
            number = number * 10 + (text[k].unicode() - u'0');
        item.number = number;
        // The marker is the whole number, in whatever digits, and the unit after it: a number in
        // digits outside the BMP is never cut inside a surrogate pair.
        qsizetype numberEnd = p;
        for (int digits = 0; numberEnd < e && digits < 9; ++digits) {
            const char32_t c = platform::codePointAt(text, numberEnd);
            if (!platform::isNumeric(c))
                break;
            numberEnd += platform::codePointLength(text, numberEnd);
        }
        const qsizetype markerEnd = numberEnd < e ? numberEnd + platform::codePointLength(text, numberEnd) : e;
        item.marker = Range(p, std::min(markerEnd, e) - p);
        t = item.marker.end();
    }
    if (t < e && isSpaceOrTab(text[t].unicode()))
        ++t;
    // The bound on `t + 2` keeps all three reads inside the line. No blank is required after the
    // box; if there is one, it is left out of the content.
    if (t + 2 < e && text[t] == u'[' && text[t + 2] == u']'
        && (text[t + 1] == u' ' || text[t + 1] == u'x' || text[t + 1] == u'X')) {
        item.checkbox = Range(t, 3);
        item.checked = text[t + 1] != u' ';
        t += 3;
        if (t < e && isSpaceOrTab(text[t].unicode()))
            ++t;
    }
    const qsizetype contentEnd = withoutLineBreak(text, t, e);
    item.contentRange = Range(t, std::max<qsizetype>(contentEnd - t, 0));
    item.inlines = inlinesAt(text, t, std::max(contentEnd, t));
    return item;
}

BlockNode MarkdownAST::listNode(const QString &text, Range range)
{
    BlockNode node;
    node.kind = BlockNode::Kind::list;
    node.range = range;
    const qsizetype end = range.end();
    for (qsizetype position = range.location; position < end;) {
        const LineSpan line = lineFrom(QStringView(text).utf16(), text.size(), position);
        const qsizetype lineEnd = std::min(line.end, end);
        node.items.push_back(listItem(text, Range(position, lineEnd - position)));
        // A line that does not move the position forward would repeat forever.
        if (lineEnd <= position)
            break;
        position = lineEnd;
    }
    return node;
}

// Code, LaTeX, table, rule and blank nodes carry only their kind and range; whoever uses them
// reads the text again. Inlines of paragraphs and quotes cover the whole block, line breaks and
// ">" marks included.
BlockNode MarkdownAST::blockNode(const QString &text, const Block &block)
{
    BlockNode node;
    node.range = block.range;
    switch (block.kind) {
    case BlockKind::paragraph:
    case BlockKind::blockquote:
        node.kind = block.kind == BlockKind::paragraph ? BlockNode::Kind::paragraph : BlockNode::Kind::blockquote;
        node.inlines = inlinesAt(text, block.range.location, block.range.end());
        return node;
    case BlockKind::heading:
        return headingNode(text, block.range);
    case BlockKind::list:
        return listNode(text, block.range);
    case BlockKind::fencedCode:
        node.kind = BlockNode::Kind::codeBlock;
        return node;
    case BlockKind::blockLatex:
        node.kind = BlockNode::Kind::blockLatex;
        return node;
    case BlockKind::table:
        node.kind = BlockNode::Kind::table;
        return node;
    case BlockKind::thematicBreak:
        node.kind = BlockNode::Kind::thematicBreak;
        return node;
    case BlockKind::blank:
        node.kind = BlockNode::Kind::blank;
        return node;
    }
    return node;
}

std::vector<BlockNode> MarkdownAST::parse(const QString &text, const std::optional<std::vector<Range>> &ranges)
{
    const std::vector<Block> blocks = Block::blocks(text);
    // One flag per block, so a block touched by several ranges still gives one node, and the nodes
    // keep document order whatever the order of the ranges.
    std::vector<bool> selected(blocks.size(), !ranges.has_value());
    if (ranges) {
        for (const Range &range : *ranges) {
            if (range.length <= 0 || range.isNotFound())
                continue;
            // Finds the first block ending after the range's start, which relies on the blocks
            // being in order. With blocks [0, 5) and [5, 9), the range (5, 2) skips the first, as
            // it ends at 5, and selects the second; (3, 4) selects both.
            auto it = std::upper_bound(blocks.begin(), blocks.end(), range.location,
                                       [](qsizetype pos, const Block &b) { return pos < b.range.end(); });
            for (; it != blocks.end() && it->range.location < range.end(); ++it) {
                if (it->range.length > 0)
                    selected[size_t(it - blocks.begin())] = true;
            }
        }
    }
    std::vector<BlockNode> nodes;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (selected[i])
            nodes.push_back(blockNode(text, blocks[i]));
    }
    return nodes;
}

} // namespace md
