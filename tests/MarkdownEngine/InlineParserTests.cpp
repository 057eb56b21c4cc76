/*
 * Checks the inline parser against hand-written tables of short texts. A parse result is turned
 * into one compact string by a pair of mutually recursive helpers, so a whole tree, with its
 * ranges and children, is compared in a single string equality. The same table of texts also feeds
 * a check that top-level nodes leave no gap. A further test parses one sample at two positions to
 * check that shifting nodes moves their ranges, and the last ones call the LaTeX and number
 * predicates directly.
 */
#include "MarkdownEngine/InlineParser.h"
#include "ParseTestSupport.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace md;
using md::testing::printable;
using platform::Range;

namespace {

// Half-open form, so an empty range at 2 prints as [2,2) and adjacent nodes share a bound.
std::string span(Range r)
{
    return "[" + std::to_string(r.location) + "," + std::to_string(r.end()) + ")";
}

// Declared ahead because a node renders its children through the list overload, which in turn
// renders each node.
std::string describe(const std::vector<InlineNode> &nodes);

// Containers put their children in parentheses after their own ranges: *a* becomes
// italic[0,3)m[0,1)[2,3)(text[1,2)). The spelling is the format of the expected strings below, so
// a change here needs the same change in the table.
std::string describe(const InlineNode &node)
{
    using Kind = InlineNode::Kind;
    switch (node.kind()) {
    case Kind::text:
        return "text" + span(node.range());
    case Kind::code:
        return "code" + span(node.range()) + "c" + span(node.content());
    case Kind::emphasis: {
        // Indexed by the integer value of the emphasis kind, so the order must follow the
        // enumerators.
        static const char *names[] = {"italic", "bold", "boldItalic"};
        return names[int(node.emphasisKind())] + span(node.range()) + "m" + span(node.markers()[0])
               + span(node.markers()[1]) + "(" + describe(node.children()) + ")";
    }
    case Kind::link:
        return "link" + span(node.range()) + "t" + span(node.textRange()) + "u" + span(node.url()) + "("
               + describe(node.children()) + ")";
    case Kind::image:
        return "image" + span(node.range()) + "alt" + span(node.alt()) + "u" + span(node.url());
    case Kind::wikiLink:
        // A wiki link without a pipe has no id at all; "noid" keeps that apart from an id that is
        // present but empty, and the optional is dereferenced only when it is set.
        return "wiki" + span(node.range()) + "n" + span(node.name())
               + (node.id() ? "id" + span(*node.id()) : std::string("noid"));
    case Kind::imageEmbed:
        return "embed" + span(node.range()) + "t" + span(node.target());
    case Kind::strikethrough:
        return "strike" + span(node.range()) + "m" + span(node.markers()[0]) + span(node.markers()[1]) + "("
               + describe(node.children()) + ")";
    case Kind::inlineLatex:
        return "latex" + span(node.range()) + "c" + span(node.content());
    case Kind::escape:
        return "esc" + span(node.range());
    }
    // Reached only by a kind that no case handles; the switch has no default, so compilers can
    // warn when an enumerator is left out.
    return "?";
}

// Siblings are joined by one space, and an empty list gives an empty string, which is what the
// empty text expects.
std::string describe(const std::vector<InlineNode> &nodes)
{
    std::string out;
    for (const InlineNode &node : nodes)
        out += (out.empty() ? "" : " ") + describe(node);
    return out;
}

struct InlineCase {
    const char16_t *text;
    const char *expected;
};

// Backticks and backslashes are written as escapes of the C++ literal: ` and \\.
const InlineCase inlineCases[] = {
    {u"", ""},
    {u"plain", "text[0,5)"},
    // code spans
    {u"`a`", "code[0,3)c[1,2)"},
    {u"`` a ` b ``", "code[0,11)c[3,8)"},
    {u"` `", "code[0,3)c[1,2)"},
    {u"`  `", "code[0,4)c[1,3)"},
    {u"`` a `b`", "text[0,5) code[5,8)c[6,7)"},
    {u"```", "text[0,3)"},
    {u"a `b", "text[0,4)"},
    {u"\\`a`", "esc[0,2) text[2,4)"},
    {u"\\\\`a`", "esc[0,2) code[2,5)c[3,4)"},
    {u"\\a", "text[0,2)"},
    {u"a\\", "text[0,2)"},
    {u"`a\\`", "text[0,2) esc[2,4)"},
    {u"`\\*`", "code[0,4)c[1,3)"},
    // wiki links and embeds
    {u"[[Note|abc]]", "wiki[0,12)n[2,6)id[7,10)"},
    {u"[[Note]]", "wiki[0,8)n[2,6)noid"},
    {u"[[a|b|c]]", "wiki[0,9)n[2,3)id[4,7)"},
    {u"[[]]", "wiki[0,4)n[2,2)noid"},
    {u"[[a\n]]", "text[0,6)"},
    {u"[[a]", "text[0,4)"},
    {u"![[pic.png|u|200]]", "embed[0,18)t[3,16)"},
    {u"![[]]", "embed[0,5)t[3,3)"},
    {u"[[a\\_b]]", "text[0,3) esc[3,5) text[5,8)"},
    // links and images
    {u"[t](u)", "link[0,6)t[1,2)u[4,5)(text[1,2))"},
    {u"[](u)", "text[0,5)"},
    {u"![](u)", "image[0,6)alt[2,2)u[4,5)"},
    {u"[a]()", "text[0,5)"},
    {u"[a](b(c)d)", "link[0,10)t[1,2)u[4,9)(text[1,2))"},
    {u"[a](b\n)", "text[0,7)"},
    {u"[a [b](c)](d)", "link[0,9)t[1,5)u[7,8)(text[1,5)) text[9,13)"},
    {u"[*a*](u)", "link[0,8)t[1,4)u[6,7)(italic[1,4)m[1,2)[3,4)(text[2,3)))"},
    {u"[`a`](u)", "text[0,1) code[1,4)c[2,3) text[4,8)"},
    // strikethrough
    {u"~~a~~", "strike[0,5)m[0,2)[3,5)(text[2,3))"},
    {u"~~a~b~~", "text[0,7)"},
    {u"~~~a~~", "text[0,6)"},
    {u"~~a~~~", "text[0,6)"},
    {u"~~`a`~~", "text[0,2) code[2,5)c[3,4) text[5,7)"},
    // inline LaTeX
    {u"$x^2$", "latex[0,5)c[1,4)"},
    {u"$12$", "text[0,4)"},
    {u"$1,000.50$", "text[0,10)"},
    {u"$abc$", "latex[0,5)c[1,4)"},
    {u"$abcd$", "text[0,6)"},
    {u"$\u00e9$", "text[0,3)"},
    {u"costs $5 and $10", "text[0,16)"},
    {u"$$x$$", "text[0,5)"},
    {u"$\\{x\\}$", "text[0,1) esc[1,3) text[3,4) esc[4,6) text[6,7)"},
    {u"$a\nb$", "text[0,5)"},
    // emphasis
    {u"*a*", "italic[0,3)m[0,1)[2,3)(text[1,2))"},
    {u"**a**", "bold[0,5)m[0,2)[3,5)(text[2,3))"},
    {u"***a***", "boldItalic[0,7)m[0,3)[4,7)(text[3,4))"},
    {u"**a*", "text[0,1) italic[1,4)m[1,2)[3,4)(text[2,3))"},
    {u"a_b_c", "text[0,5)"},
    {u"a*b*c", "text[0,1) italic[1,4)m[1,2)[3,4)(text[2,3)) text[4,5)"},
    {u"_a_", "italic[0,3)m[0,1)[2,3)(text[1,2))"},
    {u"*a\nb*", "text[0,5)"},
    {u"*a _b* c_", "italic[0,6)m[0,1)[5,6)(text[1,5)) italic[3,9)m[3,4)[8,9)(text[4,8))"},
    // A code span that both crossing emphases hold is a child of the smaller one only.
    {u"*a _`c`* bb_", "italic[0,8)m[0,1)[7,8)(text[1,4) code[4,7)c[5,6)) italic[3,12)m[3,4)[11,12)(text[4,11))"},
    {u"*a `b` c*", "italic[0,9)m[0,1)[8,9)(text[1,3) code[3,6)c[4,5) text[6,8))"},
    {u"****a****", "text[0,1) boldItalic[1,8)m[1,4)[5,8)(text[4,5)) text[8,9)"},
    {u"* a *", "text[0,5)"},
    {u"*a **b** c*", "italic[0,11)m[0,1)[10,11)(text[1,3) bold[3,8)m[3,5)[6,8)(text[5,6)) text[8,10))"},
    {u"a**b*", "text[0,5)"}, // the rule of three,
    {u"*a**b*", "italic[0,6)m[0,1)[5,6)(text[1,5))"},
    {u"\\*a*", "esc[0,2) text[2,4)"},
    {u"*[a](b)*", "italic[0,8)m[0,1)[7,8)(link[1,7)t[2,3)u[5,6)(text[2,3)))"},
    {u"\u00e9*a*\u00e9", "text[0,1) italic[1,4)m[1,2)[3,4)(text[2,3)) text[4,5)"},
};

TEST(InlineParser, ParsesTheDialect)
{
    for (const InlineCase &c : inlineCases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(describe(InlineParser::parse(text)), c.expected) << printable(text);
    }
}

// Siblings may overlap but must not leave a gap. For "*a _b* c_" the nodes are [0,6) and [3,9):
// the cursor goes from 0 to 6, the second node starts at 3, which is not past 6, and the cursor
// ends at 9, the text's size.
TEST(InlineParser, NodesCoverTheWholeText)
{
    for (const InlineCase &c : inlineCases) {
        const QString text = QString::fromUtf16(c.text);
        qsizetype cursor = 0;
        for (const InlineNode &node : InlineParser::parse(text)) {
            EXPECT_LE(node.range().location, cursor) << printable(text);
            // The maximum keeps the cursor from moving back when an overlapping node ends before
            // an earlier one.
            cursor = std::max(cursor, node.range().end());
        }
        EXPECT_EQ(cursor, text.size()) << printable(text);
    }
}

TEST(InlineParser, ShiftedMovesEveryRange)
{
    // Every variant and field: a link inside an emphasis, a wiki link with and without an id,
    // code, an escape, LaTeX, an image, an embed and a strikethrough holding a link.
    const QString sample = QStringLiteral("*[a](b)* [[n|i]] [[m]] `c` \\* $x^2$ ![p](q) ![[e|1]] ~~[d](f)~~");
    const qsizetype offset = 100;
    // The space after the padding matters: a * followed by punctuation such as [ opens emphasis
    // only after whitespace or punctuation, so with an x right before it the padded text would
    // parse differently from the sample.
    const QString padded = QString(offset, u'x') + QStringLiteral(" ") + sample;
    std::vector<InlineNode> expected = InlineParser::parse(padded);
    // The erase below is right only if the padding became a node of its own, so this must stop the
    // test otherwise.
    ASSERT_EQ(expected.front().kind(), InlineNode::Kind::text);
    expected.erase(expected.begin()); // the padding's own text node
    const std::vector<InlineNode> nodes = InlineParser::parse(sample);
    // Fatal on purpose, since the loop indexes both lists with the same counter.
    ASSERT_EQ(nodes.size(), expected.size());
    // The sample starts after 100 padding units and one space, hence a shift of 101.
    for (size_t i = 0; i < nodes.size(); ++i)
        EXPECT_TRUE(nodes[i].shifted(offset + 1) == expected[i]) << describe(nodes[i]) << " vs " << describe(expected[i]);
    // Shifting in place and as a copy agree, and the copy leaves the original alone.
    InlineNode inPlace = nodes.front();
    // The first node is the emphasis that holds a link, so the comparison also covers ranges of
    // nested children.
    inPlace.shift(offset + 1);
    EXPECT_TRUE(inPlace == nodes.front().shifted(offset + 1));
    EXPECT_FALSE(inPlace == nodes.front());
}

struct LatexCase {
    const char16_t *content;
    bool plausible;
};

// Pairs on either side of a limit: three letters pass and four fail, and with a lone = five
// one-letter words before it pass while six fail. Numbers are rejected even with a sign, grouping
// or a trailing point.
const LatexCase latexCases[] = {
    {u"x", true},         {u"abc", true},     {u"abcd", false},   {u"\u00e9", false},
    {u"5", false},        {u"-3", false},     {u"1,000", false},  {u"1,000.50", false},
    {u".5", false},        {u"5.", false},     {u"1,00", false},   {u"5 and", false},
    {u"  x  ", true},     {u" ", false},      {u"+", true},       {u"x^2", true},
    {u"a b c d e =", true},                   {u"a b c d e f =", false},
    {u"\\frac{a}{b}", true},
};

TEST(InlineParser, LatexPlausibility)
{
    for (const LatexCase &c : latexCases) {
        const QString content = QString::fromUtf16(c.content);
        EXPECT_EQ(InlineParser::isPlausibleLatex(content), c.plausible) << printable(content);
    }
    // Word limits by symbol count: 40 words with two symbols, 120 with three or more.
    QString words;
    // Builds 39 words, so that the formula appended next is the 40th.
    for (int i = 0; i < 39; ++i)
        words += QStringLiteral("w ");
    EXPECT_TRUE(InlineParser::isPlausibleLatex(words + QStringLiteral("a=b+c")));
    // One more word makes 41, over the limit for the two symbols = and +.
    EXPECT_FALSE(InlineParser::isPlausibleLatex(words + QStringLiteral("w a=b+c")));
    // The same 41 words pass once a third symbol, the minus, raises the limit.
    EXPECT_TRUE(InlineParser::isPlausibleLatex(words + QStringLiteral("w a=b+c-d")));
}

// Commas must separate groups of exactly three digits, a second decimal point is refused, and a
// sign without digits is no number.
TEST(InlineParser, NumberLiterals)
{
    EXPECT_TRUE(InlineParser::isNumberLiteral(u"5"));
    EXPECT_TRUE(InlineParser::isNumberLiteral(u"1,000,000"));
    EXPECT_FALSE(InlineParser::isNumberLiteral(u"-"));
    EXPECT_FALSE(InlineParser::isNumberLiteral(u"1,0000"));
    EXPECT_FALSE(InlineParser::isNumberLiteral(u"1.5.2"));
}

} // namespace
