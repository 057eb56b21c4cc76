/*
 * Checks the questions asked of a token list once the text is parsed: what a range touches,
 * whether an offset is in code or a formula, which tokens a caret or selection activates, and what
 * surrounds or labels a token. Tokens built by hand pin down the boundaries, and tokens from the
 * tokenizer check the same rules on sample text. Active tokens are reported as indices into the
 * token list, so an index means something only together with the list it was computed from.
 */
#include "MarkdownEngine/MarkdownAttributeKeys.h"
#include "MarkdownEngine/MarkdownTokenizer.h"
#include "ParseTestSupport.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace md;
using platform::Range;

namespace {

// The content is the whole range and there are no markers, which is enough for queries that look
// at the range alone.
MarkdownToken token(MarkdownTokenKind kind, Range range)
{
    MarkdownToken t;
    t.kind = kind;
    t.range = range;
    t.contentRange = range;
    return t;
}

TEST(TokenQueries, IntersectsAndContainsCountBothEnds)
{
    // The three tokens cover 2 to 5, 5 to 8 and 6 to 8, so offset 5 is the end of the first, the
    // start of the second and outside the third.
    const std::vector<MarkdownToken> before {token(MarkdownTokenKind::bold, Range(2, 3))};
    const std::vector<MarkdownToken> after {token(MarkdownTokenKind::bold, Range(5, 3))};
    const std::vector<MarkdownToken> later {token(MarkdownTokenKind::bold, Range(6, 2))};
    EXPECT_TRUE(MarkdownToken::anyIntersects(Range(5, 0), before));
    EXPECT_TRUE(MarkdownToken::anyIntersects(Range(5, 0), after));
    // A range with a length needs a shared unit. Units 5 to 6 lie past the first token, though a
    // bare caret at 5 touches it.
    EXPECT_FALSE(MarkdownToken::anyIntersects(Range(5, 1), before));
    EXPECT_TRUE(MarkdownToken::anyIntersects(Range(5, 1), after));
    EXPECT_FALSE(MarkdownToken::anyIntersects(Range(5, 0), {}));
    EXPECT_TRUE(MarkdownToken::anyContains(5, before));
    EXPECT_TRUE(MarkdownToken::anyContains(5, after));
    EXPECT_FALSE(MarkdownToken::anyContains(5, later));
}

TEST(TokenQueries, InsideCodeAndLatex)
{
    // The code span covers 2 to 8, the formula 11 to 16, and the fenced block starts at 19, so 24
    // is within "block".
    const QString text = QStringLiteral("a `code` b $x^2$ c\n```\nblock\n```\n");
    EXPECT_TRUE(MarkdownTokenizer::isInsideCode(Range(4, 0), text));
    EXPECT_TRUE(MarkdownTokenizer::isInsideCode(Range(8, 0), text)); // right after the span
    EXPECT_FALSE(MarkdownTokenizer::isInsideCode(Range(9, 0), text));
    EXPECT_TRUE(MarkdownTokenizer::isInsideCode(Range(24, 2), text));
    EXPECT_TRUE(MarkdownTokenizer::isInsideLatex(12, text));
    EXPECT_FALSE(MarkdownTokenizer::isInsideLatex(4, text));
}

// Returns token indices despite its name; the kinds are appended to the optional vector. The set
// iterates in ascending order, so the kinds follow token order.
std::set<qsizetype> activeKinds(const QString &text, Range selection, std::vector<MarkdownTokenKind> *kinds = nullptr,
                                bool readOnly = false)
{
    const std::vector<MarkdownToken> tokens = MarkdownTokenizer::tokens(text);
    const std::set<qsizetype> active = MarkdownTokenizer::activeTokenIndices(selection, tokens, text, readOnly);
    if (kinds) {
        for (qsizetype i : active)
            kinds->push_back(tokens[size_t(i)].kind);
    }
    return active;
}

TEST(TokenQueries, ActiveTokensNearTheCaret)
{
    const QString emphasis = QStringLiteral("*a* b");
    EXPECT_EQ(activeKinds(emphasis, Range(0, 0)), std::set<qsizetype> {0});
    // The emphasis covers 0 to 3. A caret right after the closing asterisk still activates it, one
    // unit further on does not.
    EXPECT_EQ(activeKinds(emphasis, Range(3, 0)), std::set<qsizetype> {0});
    EXPECT_TRUE(activeKinds(emphasis, Range(4, 0)).empty());
    EXPECT_TRUE(activeKinds(emphasis, Range(0, 0), nullptr, true).empty());

    // A code block is active from its fence through right after its closing backticks.
    const QString fence = QStringLiteral("```\nx\n```\nafter");
    EXPECT_EQ(activeKinds(fence, Range(7, 0)), std::set<qsizetype> {0});
    EXPECT_EQ(activeKinds(fence, Range(9, 0)), std::set<qsizetype> {0});
    EXPECT_TRUE(activeKinds(fence, Range(10, 0)).empty());
    // The second line has no quote marker and adds no token, so the quote ends at 3 and the caret
    // there still touches it.
    const QString quote = QStringLiteral("> a\nb");
    EXPECT_EQ(MarkdownTokenizer::tokens(quote).size(), 1u);
    EXPECT_EQ(activeKinds(quote, Range(3, 0)), std::set<qsizetype> {0});

    // A selection activates the formula it overlaps, not the emphasis it does not start in.
    const QString mixed = QStringLiteral("x $a^2$ y **b**");
    std::vector<MarkdownTokenKind> kinds;
    // The selection covers 1 to 11. It takes in the whole formula at 2 to 7 and also the first
    // asterisk of the bold text at 10, which is not enough to activate that.
    activeKinds(mixed, Range(1, 10), &kinds);
    EXPECT_EQ(kinds, std::vector<MarkdownTokenKind> {MarkdownTokenKind::inlineLatex});

    // The caret in a table shows every marker inside it.
    const QString table = QStringLiteral("| *a* | `b` |\n|---|---|\n| [l](u) | c |\n");
    std::vector<MarkdownTokenKind> inTable;
    // Offset 30 is inside the link's destination in the last row, yet the emphasis and the code
    // span in the header row become active as well.
    activeKinds(table, Range(30, 0), &inTable);
    EXPECT_EQ(inTable, (std::vector<MarkdownTokenKind> {MarkdownTokenKind::table, MarkdownTokenKind::italic,
                                                         MarkdownTokenKind::inlineCode, MarkdownTokenKind::link}));
}

TEST(TokenQueries, ActiveTokenEndingInALineFeed)
{
    // A table token ends at the line end; a quote token too. Build a token that ends just after a
    // line feed by hand: the caret at its end, the next line's start, does not activate it.
    const QString text = QStringLiteral("ab\ncd");
    const std::vector<MarkdownToken> tokens {token(MarkdownTokenKind::codeBlock, Range(0, 3))};
    EXPECT_TRUE(MarkdownTokenizer::activeTokenIndices(Range(3, 0), tokens, text, false).empty());
    // At 2 the caret is still before the line feed, on the token's own line.
    EXPECT_EQ(MarkdownTokenizer::activeTokenIndices(Range(2, 0), tokens, text, false), std::set<qsizetype> {0});
}

TEST(TokenQueries, EmptyParagraphRange)
{
    const QString alone = QStringLiteral("![a](b)\nnext");
    // The answer covers the whole paragraph with its line feed: 7 units of image and one more make
    // 8.
    EXPECT_EQ(emptyParagraphRange(alone, Range(0, 7)), Range(0, 8));
    EXPECT_EQ(emptyParagraphRange(QStringLiteral("see ![a](b)"), Range(4, 7)), std::nullopt);
    // Blanks around the image do not count as content, the no-break space included: 2 + 7 + 1
    // units and the line feed make 11.
    EXPECT_EQ(emptyParagraphRange(QStringLiteral(" \t![a](b)\u00a0\n"), Range(2, 7)), Range(0, 11));
    // A line separator does not end a paragraph, so the "a" before it shares the paragraph with
    // the image.
    EXPECT_EQ(emptyParagraphRange(QStringLiteral("a\u2028![a](b)"), Range(2, 7)), std::nullopt);
}

TEST(TokenQueries, CodeBlockLanguage)
{
    const auto language = [](const QString &text) {
        const std::vector<MarkdownToken> tokens = MarkdownTokenizer::tokens(text);
        return tokens.empty() ? std::nullopt
                              : MarkdownToken::codeBlockLanguage(tokens[0].kind, tokens[0].markerRanges, text);
    };
    EXPECT_EQ(language(QStringLiteral("```js\nx\n```")), QStringLiteral("js"));
    EXPECT_EQ(language(QStringLiteral("``` py \r\nx\n```")), QStringLiteral("py"));
    EXPECT_EQ(language(QStringLiteral("```\nx\n```")), std::nullopt);
    EXPECT_EQ(language(QStringLiteral("```  \nx\n```")), std::nullopt);
    // The language is read from the first marker, the opening fence line, and only for code
    // blocks. The second call passes a marker of 9 units for a text of 6 and has to get no answer
    // instead of a read past the end.
    EXPECT_EQ(MarkdownToken::codeBlockLanguage(MarkdownTokenKind::table, {Range(0, 6)}, QStringLiteral("```js\n")),
              std::nullopt);
    EXPECT_EQ(MarkdownToken::codeBlockLanguage(MarkdownTokenKind::codeBlock, {Range(0, 9)}, QStringLiteral("```js\n")),
              std::nullopt);
}

TEST(TokenQueries, AttributeKeys)
{
    EXPECT_EQ(AttributeKey::nodeLinkID(), QStringLiteral("NodeLinkID"));
    EXPECT_EQ(AttributeKey::taskCheckbox(), QStringLiteral("TaskCheckbox"));
    // Equal addresses show that the key is one stored string, not a new one per call.
    EXPECT_EQ(&AttributeKey::nodeLinkID(), &AttributeKey::nodeLinkID());
}

} // namespace
