/*
 * Checks the tree that MarkdownAST builds, first line by line and then for whole documents. The
 * first two tests pass one line to headingNode or listItem and compare the result, field by field,
 * with a table of cases. The last test runs parse on a nested list and a mixed document, then on a
 * selection of ranges. Expected ranges are a start and a length in UTF-16 units of the parsed
 * string.
 */
#include "MarkdownEngine/MarkdownAST.h"
#include "ParseTestSupport.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace md;
using md::testing::printable;
using platform::Range;

namespace {

TEST(MarkdownAST, HeadingNodes)
{
    struct Case {
        const char16_t *text;
        int level;
        Range marker;
        std::vector<InlineNode> inlines;
    };
    // The marker takes the space after the hashes, so "## " has marker (0, 3) and no inlines, but
    // a tab is left to the text: "#\tx" gives marker (0, 1) and text (1, 2). Closing hashes stay
    // in the text, as in "A ##"; line breaks do not.
    const Case cases[] = {
        {u"# Title", 1, Range(0, 2), {InlineNode::text(Range(2, 5))}},
        {u"# Title\n", 1, Range(0, 2), {InlineNode::text(Range(2, 5))}},
        {u"# Title\r\n", 1, Range(0, 2), {InlineNode::text(Range(2, 5))}},
        {u"  ## A ##", 2, Range(2, 3), {InlineNode::text(Range(5, 4))}},
        {u"## ", 2, Range(0, 3), {}},
        {u"#\tx", 1, Range(0, 1), {InlineNode::text(Range(1, 2))}},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const BlockNode node = MarkdownAST::headingNode(text, Range(0, text.size()));
        EXPECT_EQ(node.kind, BlockNode::Kind::heading);
        EXPECT_EQ(node.level, c.level) << printable(text);
        EXPECT_EQ(node.range, Range(0, text.size()));
        EXPECT_EQ(node.markers, std::vector<Range> {c.marker}) << printable(text);
        EXPECT_TRUE(node.inlines == c.inlines) << printable(text);
    }
}

TEST(MarkdownAST, ListItems)
{
    struct Case {
        const char16_t *line;
        Range marker;
        bool ordered;
        // Empty for bullets; an ordered item has a value even when none of its digits are ASCII,
        // and that value is 0.
        std::optional<int> number;
        std::optional<Range> checkbox;
        bool checked;
        // Counted in characters, so one tab is 1.
        int indent;
        Range content;
    };
    // In "- [x] done\n" the checkbox is units 2 to 4, and the content starts at 6, past the space,
    // and stops before the break. "- [y] a" has no checkbox, so its brackets belong to the content
    // (2, 5).
    const Case cases[] = {
        {u"- [x] done\n", Range(0, 1), false, std::nullopt, Range(2, 3), true, 0, Range(6, 4)},
        {u"12. item", Range(0, 3), true, 12, std::nullopt, false, 0, Range(4, 4)},
        {u"  * [ ] a", Range(2, 1), false, std::nullopt, Range(4, 3), false, 2, Range(8, 1)},
        {u"- [X] a", Range(0, 1), false, std::nullopt, Range(2, 3), true, 0, Range(6, 1)},
        {u"- [y] a", Range(0, 1), false, std::nullopt, std::nullopt, false, 0, Range(2, 5)},
        {u"\t- a", Range(1, 1), false, std::nullopt, std::nullopt, false, 1, Range(3, 1)},
        {u"3)\tx\r\n", Range(0, 2), true, 3, std::nullopt, false, 0, Range(3, 1)},
        {u"- [ ]", Range(0, 1), false, std::nullopt, Range(2, 3), false, 0, Range(5, 0)},
        {u"- [ \n", Range(0, 1), false, std::nullopt, std::nullopt, false, 0, Range(2, 2)},
        {u"- ", Range(0, 1), false, std::nullopt, std::nullopt, false, 0, Range(2, 0)},
        // Numbers in other digits: the marker covers the whole number and its ".", never half
        // of a surrogate pair; the value counts ASCII digits only.
        {u"\u0663\u0664. x", Range(0, 3), true, 0, std::nullopt, false, 0, Range(4, 1)},
        {u"\U0001D7D1. x", Range(0, 3), true, 0, std::nullopt, false, 0, Range(4, 1)},
        {u"\U0001D7D1\U0001D7D2) x", Range(0, 5), true, 0, std::nullopt, false, 0, Range(6, 1)},
    };
    for (const Case &c : cases) {
        const QString line = QString::fromUtf16(c.line);
        const ListItem item = MarkdownAST::listItem(line, Range(0, line.size()));
        EXPECT_EQ(item.range, Range(0, line.size()));
        EXPECT_EQ(item.marker, c.marker) << printable(line);
        EXPECT_EQ(item.ordered, c.ordered) << printable(line);
        EXPECT_EQ(item.number, c.number) << printable(line);
        EXPECT_EQ(item.checkbox, c.checkbox) << printable(line);
        EXPECT_EQ(item.checked, c.checked) << printable(line);
        EXPECT_EQ(item.indent, c.indent) << printable(line);
        EXPECT_EQ(item.contentRange, c.content) << printable(line);
    }
}

TEST(MarkdownAST, OneItemPerListLineAndNodesPerBlock)
{
    // Both items land in one list node, and the nesting shows in their indent. The second line
    // starts at 4, and its range keeps the two spaces before the hyphen.
    const QString list = QStringLiteral("- a\n  - b");
    const std::vector<BlockNode> nodes = MarkdownAST::parse(list);
    ASSERT_EQ(nodes.size(), 1u);
    ASSERT_EQ(nodes[0].items.size(), 2u);
    EXPECT_EQ(nodes[0].items[0].indent, 0);
    EXPECT_EQ(nodes[0].items[1].indent, 2);
    EXPECT_EQ(nodes[0].items[1].range, Range(4, 5));

    const QString doc = QStringLiteral("# h\n\npara `c` x\n\n```\ncode\n```\n> q\n---\n");
    const std::vector<BlockNode> all = MarkdownAST::parse(doc);
    std::vector<BlockNode::Kind> kinds;
    for (const BlockNode &node : all)
        kinds.push_back(node.kind);
    using K = BlockNode::Kind;
    // The "---" directly below the quote line ends the quote and becomes a block of its own.
    EXPECT_EQ(kinds, (std::vector<K> {K::heading, K::blank, K::paragraph, K::blank, K::codeBlock, K::blockquote,
                                      K::thematicBreak}));

    // Ranges select the blocks they share a unit with; an empty range selects nothing.
    EXPECT_TRUE(MarkdownAST::parse(doc, std::vector<Range> {Range(0, 0)}).empty());
    // Unit 6 lies inside the paragraph, which starts at 5 and has 11 units with its break, so the
    // whole block comes back and not just the selected unit.
    const std::vector<BlockNode> selected = MarkdownAST::parse(doc, std::vector<Range> {Range(6, 1)});
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].kind, K::paragraph);
    EXPECT_EQ(selected[0].range, Range(5, 11));
    // Inlines are in document positions: the code span of the paragraph starts at 10.
    ASSERT_EQ(selected[0].inlines.size(), 3u);
    EXPECT_EQ(selected[0].inlines[1].kind(), InlineNode::Kind::code);
    EXPECT_EQ(selected[0].inlines[1].range(), Range(10, 3));
}

} // namespace
