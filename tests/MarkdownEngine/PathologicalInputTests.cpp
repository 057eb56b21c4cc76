// Inputs that make naive Markdown parsers quadratic or recurse without bound. Each must finish
// quickly and without exhausting the stack; the growth itself is measured in bench/.
#include "MarkdownEngine/InlineParser.h"
#include "MarkdownEngine/MarkdownAST.h"
#include "MarkdownEngine/MarkdownTokenizer.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace md;
using platform::Range;

namespace {

QString repeated(const QString &piece, int times)
{
    QString text;
    text.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

/// The deepest chain of emphasis nodes, walked without recursion.
int emphasisDepth(const std::vector<InlineNode> &nodes)
{
    int deepest = 0;
    std::vector<std::pair<const InlineNode *, int>> work;
    for (const InlineNode &node : nodes)
        work.emplace_back(&node, node.kind() == InlineNode::Kind::emphasis ? 1 : 0);
    while (!work.empty()) {
        auto [node, depth] = work.back();
        work.pop_back();
        deepest = std::max(deepest, depth);
        for (const InlineNode &child : node->children())
            work.emplace_back(&child, depth + (child.kind() == InlineNode::Kind::emphasis ? 1 : 0));
    }
    return deepest;
}

TEST(PathologicalInput, OpeningBracketsStayText)
{
    for (const QString &piece : {QStringLiteral("["), QStringLiteral("![[")}) {
        const QString text = repeated(piece, 100000);
        const std::vector<InlineNode> nodes = InlineParser::parse(text);
        ASSERT_EQ(nodes.size(), 1u);
        EXPECT_EQ(nodes[0].kind(), InlineNode::Kind::text);
        EXPECT_TRUE(MarkdownTokenizer::tokens(text).empty());
    }
    // Unclosed link destinations and formulas on one line.
    EXPECT_EQ(InlineParser::parse(repeated(QStringLiteral("[a]((("), 30000)).size(), 1u);
    EXPECT_EQ(InlineParser::parse(repeated(QStringLiteral("$5 "), 30000)).size(), 1u);
}

TEST(PathologicalInput, DeeplyNestedEmphasis)
{
    const int depth = 50000;
    QString text;
    for (int i = 0; i < depth; ++i)
        text += (i % 2 ? QStringLiteral("*x ") : QStringLiteral("_x "));
    for (int i = depth - 1; i >= 0; --i)
        text += (i % 2 ? QStringLiteral("x* ") : QStringLiteral("x_ "));
    const std::vector<InlineNode> nodes = InlineParser::parse(text);
    EXPECT_EQ(emphasisDepth(nodes), depth);

    // Copies, comparisons and shifts of the deep tree walk it without recursion too.
    std::vector<InlineNode> copy = nodes;
    EXPECT_TRUE(copy == nodes);
    copy.front().shift(1);
    EXPECT_FALSE(copy == nodes);

    const std::vector<MarkdownToken> tokens = MarkdownTokenizer::tokens(text);
    EXPECT_EQ(tokens.size(), size_t(depth));
    EXPECT_EQ(MarkdownAST::parse(text).size(), 1u);

    // Two emphases that overlap without nesting, innermost: the nesting can no longer be read
    // off one stack, and must still not cost a walk over every enclosing emphasis.
    // (A nest of half the depth: bench/ shows the growth.)
    const qsizetype quarter = text.size() / 4;
    const QString crossed = text.mid(quarter, quarter) + QStringLiteral("*a _b* c_ ") + text.mid(2 * quarter, quarter);
    const std::vector<InlineNode> crossedNodes = InlineParser::parse(crossed);
    EXPECT_EQ(emphasisDepth(crossedNodes), depth / 2 + 1);
    EXPECT_EQ(MarkdownTokenizer::tokens(crossed).size(), size_t(depth / 2 + 2));

    // Openers that the rule of three passes over, again and again: every "**" between letters
    // passes over all the single "*" openers, and the "**" pair up into bolds.
    const auto countOf = [](const std::vector<MarkdownToken> &list, MarkdownTokenKind kind) {
        return std::count_if(list.begin(), list.end(), [&](const MarkdownToken &t) { return t.kind == kind; });
    };
    const QString passedOver = repeated(QStringLiteral(" *a"), 25000) + repeated(QStringLiteral("a**a"), 25000);
    const std::vector<MarkdownToken> passedOverTokens = MarkdownTokenizer::tokens(passedOver);
    EXPECT_EQ(countOf(passedOverTokens, MarkdownTokenKind::bold), 12500);
    EXPECT_EQ(passedOverTokens.size(), 12500u);
    // Alternating single delimiters that can all open and close: every one of them is used.
    const QString runs = repeated(QStringLiteral("*_"), 25000) + QStringLiteral("a") + repeated(QStringLiteral("_*"), 25000);
    EXPECT_EQ(countOf(MarkdownTokenizer::tokens(runs), MarkdownTokenKind::italic), 50000);
}

/// All nodes of a list and of their descendants, text nodes left out, counted without recursion.
size_t constructCount(const std::vector<InlineNode> &nodes)
{
    size_t count = 0;
    std::vector<const InlineNode *> work;
    for (const InlineNode &node : nodes)
        work.push_back(&node);
    while (!work.empty()) {
        const InlineNode *node = work.back();
        work.pop_back();
        count += node->kind() == InlineNode::Kind::text ? 0 : 1;
        for (const InlineNode &child : node->children())
            work.push_back(&child);
    }
    return count;
}

TEST(PathologicalInput, CrossingEmphasesShareNoNodes)
{
    // Runs that can all open and close, each closer pairing with several openers: the emphases
    // cross in a long chain, and each construct inside several of them must still appear once.
    for (const QString &piece : {QStringLiteral(".") + QString(90, u'_'), QStringLiteral("a") + QString(60, u'*')}) {
        for (int copies : {24, 40}) {
            const QString text = repeated(piece, copies);
            const std::vector<MarkdownToken> tokens = MarkdownTokenizer::tokens(text);
            EXPECT_LE(tokens.size(), size_t(text.size())) << copies;
            std::set<std::pair<qsizetype, qsizetype>> ranges;
            for (const MarkdownToken &token : tokens)
                ranges.insert({token.range.location, token.range.length});
            EXPECT_EQ(ranges.size(), tokens.size()) << "a construct gave two tokens";
            EXPECT_EQ(constructCount(InlineParser::parse(text)), tokens.size());
            EXPECT_GT(tokens.size(), size_t(copies));
        }
    }
}

TEST(PathologicalInput, BacktickRunsOfEveryLength)
{
    QString text;
    for (int length = 1; length <= 2000; ++length)
        text += QString(length, u'`') + u'a';
    // No run has a partner of its own length, so there is no code span at all.
    const std::vector<InlineNode> nodes = InlineParser::parse(text);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].kind(), InlineNode::Kind::text);
    // The same runs twice over: the first single backtick pairs with its twin, and the code span
    // swallows every run between them; the later runs find no partner.
    const std::vector<InlineNode> paired = InlineParser::parse(text + text);
    ASSERT_EQ(paired.size(), 2u);
    EXPECT_EQ(paired[0].kind(), InlineNode::Kind::code);
    EXPECT_EQ(paired[0].range(), Range(0, text.size() + 1));
    EXPECT_EQ(paired[1].kind(), InlineNode::Kind::text);
}

TEST(PathologicalInput, DeeplyNestedQuotes)
{
    const QString line = QString(10000, u'>') + QStringLiteral(" deep *quote*\n");
    const std::vector<MarkdownToken> tokens = MarkdownTokenizer::tokens(line + line);
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[0].kind, MarkdownTokenKind::blockquote);
    EXPECT_EQ(tokens[0].markerRanges[0], Range(0, 10001));
    const std::vector<BlockNode> nodes = MarkdownAST::parse(line + line);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].kind, BlockNode::Kind::blockquote);
}

TEST(PathologicalInput, FiveMegabyteSingleLine)
{
    const QString piece = QStringLiteral("Some words of running prose, *one emphasis*, a [link](url) and `code`. ");
    const QString text = repeated(piece, int(5 * 1024 * 1024 / piece.size()));
    const std::vector<Block> blocks = Block::blocks(text);
    ASSERT_EQ(blocks.size(), 1u);
    const std::vector<MarkdownToken> tokens = MarkdownTokenizer::tokens(text);
    EXPECT_EQ(tokens.size(), size_t(text.size() / piece.size()) * 3);
    QString edited = text;
    edited.insert(text.size() / 2, u'z');
    EXPECT_EQ(MarkdownTokenizer::tokens(edited).size(), tokens.size());
}

TEST(PathologicalInput, ManyFormulaOpenings)
{
    // Every opening closes on the next one; a lone last one stays a paragraph.
    const QString text = repeated(QStringLiteral("$$ a\n"), 50001);
    const std::vector<Block> blocks = Block::fullParse(text);
    ASSERT_EQ(blocks.size(), 25001u);
    EXPECT_EQ(blocks.front().kind, BlockKind::blockLatex);
    EXPECT_EQ(blocks.back().kind, BlockKind::paragraph);
}

} // namespace
