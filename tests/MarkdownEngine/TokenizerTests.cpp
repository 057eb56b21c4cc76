/*
 * Pins the exact tokens of many short samples, then checks that the faster ways of getting tokens
 * agree with a full pass. A full tokenization over a fresh block parse is the reference for edited
 * texts and reused blocks, and a direct block scan is the one for the block cache. The tokenizer
 * remembers the text it tokenized last and keeps a bounded cache of blocks between calls, so in
 * several tests the order of the calls is part of the setup.
 */
#include "MarkdownEngine/MarkdownTokenizer.h"
#include "ParseTestSupport.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace md;
using md::testing::printable;
using md::testing::shapes;
using md::testing::TokenShape;
using platform::Range;
using T = MarkdownTokenKind;

namespace {

struct TokenCase {
    const char16_t *text;
    // Each shape gives the kind, the whole range, the content range and the marker ranges, as
    // location and length. "# Title" is 0,7 with content 2,5 and two markers, the hash sign and
    // the space.
    std::vector<TokenShape> expected;
};

// An enclosing token comes before those nested in it, and an empty list means that the text yields
// no token. An unclosed fence yields nothing, not even the emphasis inside it. Line breaks stay
// outside headings and quotes, so after "> a\r\n" the second quote starts at 5. A wiki link's
// content stops at the pipe, while an image embed's content keeps it: "[[n|i]]" gives 2,1 and
// "![[p|1]]" gives 3,3.
const TokenCase tokenCases[] = {
    {u"# Title\n", {{T::heading, {0, 7}, {2, 5}, {{0, 1}, {1, 1}}}}},
    {u"##  Two\n", {{T::heading, {0, 7}, {4, 3}, {{0, 2}, {2, 1}}}}},
    {u"## \n", {{T::heading, {0, 3}, {3, 0}, {{0, 2}, {2, 1}}}}},
    {u"#\n", {}},
    {u"####### x", {}},
    {u"   ## x", {{T::heading, {3, 4}, {6, 1}, {{3, 2}, {5, 1}}}}},
    {u"# *a*", {{T::heading, {0, 5}, {2, 3}, {{0, 1}, {1, 1}}}, {T::italic, {2, 3}, {3, 1}, {{2, 1}, {4, 1}}}}},
    {u"```js\nx\n```rest",
     {{T::codeBlock, {0, 11}, {6, 2}, {{0, 6}, {8, 3}}}}},
    {u"```js\r\nx\r\n```\r\n", {{T::codeBlock, {0, 13}, {7, 3}, {{0, 7}, {10, 3}}}}},
    {u"```\n*a*\n", {}},
    {u"> > a\n>b\n",
     {{T::blockquote, {0, 5}, {4, 1}, {{0, 4}}}, {T::blockquote, {6, 2}, {7, 1}, {{6, 1}}}}},
    {u"> a\r\n>\tb", {{T::blockquote, {0, 3}, {2, 1}, {{0, 2}}}, {T::blockquote, {5, 3}, {7, 1}, {{5, 2}}}}},
    {u"| a |\n|---|\n| 1 |\n", {{T::table, {0, 17}, {0, 17}, {}}}},
    {u"||\n|-|\n", {}},
    {u"$$x$$", {{T::blockLatex, {0, 5}, {2, 1}, {{0, 2}, {3, 2}}}}},
    {u"$$$$", {}},
    {u"$$a$$ $$b$$",
     {{T::blockLatex, {0, 5}, {2, 1}, {{0, 2}, {3, 2}}}, {T::blockLatex, {6, 5}, {8, 1}, {{6, 2}, {9, 2}}}}},
    {u"$$\nx\n$$\n", {{T::blockLatex, {0, 7}, {2, 3}, {{0, 2}, {5, 2}}}}},
    {u"a *b* c", {{T::italic, {2, 3}, {3, 1}, {{2, 1}, {4, 1}}}}},
    {u"**b**", {{T::bold, {0, 5}, {2, 1}, {{0, 2}, {3, 2}}}}},
    {u"***b***", {{T::boldItalic, {0, 7}, {3, 1}, {{0, 3}, {4, 3}}}}},
    {u"[*a*](u)",
     {{T::link, {0, 8}, {1, 3}, {{0, 1}, {4, 1}, {5, 1}, {7, 1}}}, {T::italic, {1, 3}, {2, 1}, {{1, 1}, {3, 1}}}}},
    {u"~~[a](b)~~",
     {{T::strikethrough, {0, 10}, {2, 6}, {{0, 2}, {8, 2}}}, {T::link, {2, 6}, {3, 1}, {{2, 1}, {4, 1}, {5, 1}, {7, 1}}}}},
    {u"` a `", {{T::inlineCode, {0, 5}, {2, 1}, {{0, 2}, {3, 2}}}}},
    {u"![a](b)", {{T::imageLink, {0, 7}, {2, 1}, {{0, 2}, {3, 1}, {4, 1}, {6, 1}}}}},
    {u"[[n|i]]", {{T::wikiLink, {0, 7}, {2, 1}, {{0, 2}, {5, 2}}}}},
    {u"![[p|1]]", {{T::imageEmbed, {0, 8}, {3, 3}, {{0, 3}, {6, 2}}}}},
    {u"$x^2$", {{T::inlineLatex, {0, 5}, {1, 3}, {{0, 1}, {4, 1}}}}},
    {u"\\*", {{T::backslashEscape, {0, 2}, {1, 1}, {{0, 1}}}}},
    {u"# a\n\n*b*",
     {{T::heading, {0, 3}, {2, 1}, {{0, 1}, {1, 1}}}, {T::italic, {5, 3}, {6, 1}, {{5, 1}, {7, 1}}}}},
    // surrogate pairs count two units
    {u"\U0001F600 *a*", {{T::italic, {3, 3}, {4, 1}, {{3, 1}, {5, 1}}}}},
};

TEST(Tokenizer, TokensOfTheDialect)
{
    for (const TokenCase &c : tokenCases) {
        const QString text = QString::fromUtf16(c.text);
        // The same samples go through both entry points: this one may build on the sample before
        // it, the next starts from a fresh block parse.
        EXPECT_EQ(shapes(MarkdownTokenizer::tokens(text)), c.expected) << printable(text);
        EXPECT_EQ(shapes(MarkdownTokenizer::fullTokenization(Block::fullParse(text), text)), c.expected)
            << printable(text);
    }
}

TEST(Tokenizer, AnEditInOneParagraphMovesLaterTokens)
{
    QString before;
    for (int i = 0; i < 50; ++i)
        before += QStringLiteral("Para *%1* with `code` and [l](u).\n\n").arg(i);
    const std::vector<MarkdownToken> old = MarkdownTokenizer::tokens(before);
    QString after = before;
    // The letter goes in front of a paragraph's first word, where no token starts, so the edit
    // adds and removes none. Tokens before it must stay put and those after it must move by
    // exactly one unit.
    const qsizetype at = before.indexOf(QStringLiteral("Para *20*"));
    after.insert(at, u'x');
    const std::vector<MarkdownToken> updated = MarkdownTokenizer::tokens(after);
    EXPECT_EQ(shapes(updated), shapes(MarkdownTokenizer::fullTokenization(Block::fullParse(after), after)));
    // Stops here on a mismatch, since the loop indexes both lists with one counter.
    ASSERT_EQ(updated.size(), old.size());
    for (size_t i = 0; i < old.size(); ++i) {
        if (old[i].range.location < at)
            EXPECT_EQ(updated[i].range, old[i].range);
        else
            EXPECT_EQ(updated[i].range.location, old[i].range.location + 1);
    }
}

TEST(Tokenizer, AnEditRecordIsTrustedOnlyAgainstTheTextTokenizedLast)
{
    const QString first = QStringLiteral("# Title\n\nSome *words* here.\n");
    // The result is dropped on purpose. The call makes this the text tokenized last, which the
    // edit record below is measured against.
    MarkdownTokenizer::tokens(first);
    QString second = first;
    second.insert(second.indexOf(u'*'), QStringLiteral("`c` "));
    const auto full = [](const QString &text) {
        return shapes(MarkdownTokenizer::fullTokenization(Block::fullParse(text), text));
    };
    // The record of the insertion, against the text tokenized last.
    const Range inserted(first.indexOf(u'*'), 4);
    EXPECT_EQ(shapes(MarkdownTokenizer::tokens(second, first, TextDiff::ofEdit(inserted, second.size()))), full(second));
    // A record against some other text (equal units, not the cached ones) is not used, so a
    // wrong one changes nothing.
    const QString other(first.constData(), first.size());
    QString third = second;
    // The heading gains a hash sign at the very front, which changes its markers and moves the
    // tokens after it by one unit.
    third.replace(0, 1, QStringLiteral("##"));
    EXPECT_EQ(shapes(MarkdownTokenizer::tokens(third, other, TextDiff {third.size() - 1, 0})), full(third));
}

TEST(Tokenizer, IncrementalPathFallsBackWhenReusedBlocksChanged)
{
    // The edit touches only the last paragraph, but the block before it is not the one the
    // previous tokens were made for (a paragraph then, a table now): its table token must not be
    // dropped, so the tokenizer has to start over.
    const QString previous = QStringLiteral("| a |\n|---|\n\nx\n");
    const QString current = QStringLiteral("| a |\n|---|\n\ny\n");
    // The split agrees with the text in its offsets: 12 units of table lines, a blank line at 12
    // and the last paragraph at 13. Only the kind of the first block is out of date.
    const std::vector<Block> staleSplit = {Block {BlockKind::paragraph, Range(0, 12)},
                                           Block {BlockKind::blank, Range(12, 1)},
                                           Block {BlockKind::paragraph, Range(13, 2)}};
    const std::vector<MarkdownToken> staleTokens = MarkdownTokenizer::fullTokenization(
        {Block {BlockKind::fencedCode, Range(0, 12)}, staleSplit[1], staleSplit[2]}, previous);
    // An empty result is the signal to start over with a full pass.
    EXPECT_FALSE(MarkdownTokenizer::incrementalTokenization(previous, staleSplit, staleTokens, current,
                                                            Block::fullParse(current))
                     .has_value());

    // With the true split only the last paragraph differs, so the earlier tokens may be reused and
    // the result must equal a full pass.
    const std::vector<Block> rightSplit = Block::fullParse(previous);
    const auto reused = MarkdownTokenizer::incrementalTokenization(
        previous, rightSplit, MarkdownTokenizer::fullTokenization(rightSplit, previous), current, Block::fullParse(current));
    ASSERT_TRUE(reused.has_value());
    EXPECT_EQ(shapes(*reused), shapes(MarkdownTokenizer::fullTokenization(Block::fullParse(current), current)));
}

TEST(Tokenizer, BlockCacheAnswersKnownTextsAndEvictsTheOldestAtItsBound)
{
    const qsizetype capacity = MarkdownTokenizer::blockCacheCapacity;
    // As many distinct texts as the cache can hold push out whatever earlier tests left behind, so
    // the rest starts from a known state.
    for (qsizetype i = 0; i < capacity; ++i)
        MarkdownTokenizer::blockTokens(BlockKind::paragraph, QStringLiteral("flood %1\n").arg(i));
    EXPECT_EQ(MarkdownTokenizer::blockCacheSize(), capacity);

    // The marker goes in newest, then becomes the oldest as capacity - 1 others follow.
    const QString marker = QStringLiteral("marker block *x*\n");
    MarkdownTokenizer::blockTokens(BlockKind::paragraph, marker);
    // The cache was full, so taking in the marker had to push out the oldest text.
    EXPECT_FALSE(MarkdownTokenizer::blockCacheContains(QStringLiteral("flood 0\n")));
    // This second request finds the marker cached, and the answer must equal a scan that bypasses
    // the cache.
    EXPECT_EQ(shapes(MarkdownTokenizer::blockTokens(BlockKind::paragraph, marker)),
              shapes(MarkdownTokenizer::scanBlock(BlockKind::paragraph, marker)));
    for (qsizetype i = 0; i < capacity - 1; ++i)
        MarkdownTokenizer::blockTokens(BlockKind::paragraph, QStringLiteral("fill %1\n").arg(i));
    EXPECT_TRUE(MarkdownTokenizer::blockCacheContains(marker));
    EXPECT_EQ(MarkdownTokenizer::blockCacheSize(), capacity);

    // The marker and capacity - 1 fillers fill the cache exactly, so a single further text evicts
    // the marker and no filler.
    MarkdownTokenizer::blockTokens(BlockKind::paragraph, QStringLiteral("one more\n"));
    EXPECT_FALSE(MarkdownTokenizer::blockCacheContains(marker));
    EXPECT_EQ(MarkdownTokenizer::blockCacheSize(), capacity);
    // Evicting thousands of texts loses none of those that remain.
    qsizetype found = 0;
    for (qsizetype i = 0; i < capacity - 1; ++i)
        found += MarkdownTokenizer::blockCacheContains(QStringLiteral("fill %1\n").arg(i)) ? 1 : 0;
    EXPECT_EQ(found, capacity - 1);
    // The newest of the flood texts was still older than the marker, so it must be gone too.
    EXPECT_FALSE(MarkdownTokenizer::blockCacheContains(QStringLiteral("flood %1\n").arg(capacity - 1)));
}

} // namespace
