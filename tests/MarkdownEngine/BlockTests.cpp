/*
 * Checks how a text is split into blocks, each a kind with a range counted in UTF-16 units. A
 * table of texts fixes the dialect for both Block::fullParse, which is given nothing but the text,
 * and Block::blocks, which remembers the last text it split. The later tests take fullParse as the
 * reference: after an edit, the remembered split and the incremental reparse must agree with it,
 * or the reparse must return nothing. Because that memory outlives a single call, the order of the
 * blocks calls inside a test is part of what it tests.
 */
#include "MarkdownEngine/Block.h"
#include "ParseTestSupport.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace md;
using md::testing::printable;
using platform::Range;

namespace {

using K = BlockKind;

// The expected blocks cover the text from start to end with no gaps, and a block's range takes in
// its line terminators. "# Title\nText\n" gives a heading at 0 of length 8, newline included, then
// a paragraph at 8 of length 5.
struct SplitCase {
    const char16_t *text;
    std::vector<Block> expected;
};

// The last argument is a length, not an end: b(K::paragraph, 8, 5) covers units 8 to 12.
Block b(K kind, qsizetype location, qsizetype length)
{
    return Block {kind, Range(location, length)};
}

// Many rows come in pairs on either side of a limit. Nine digits before the dot make a list, ten a
// paragraph; three spaces before ">" still make a quote, four do not, though three tabs do. "---"
// is a thematic break but "- - -" is a list. A fence with no closing line runs to the end of the
// text, so "```\ncode\n" is one block of 9, while an indented fence or one of tildes stays a
// paragraph. When adding a row, count units, not characters: a digit outside the BMP takes two.
const SplitCase splitCases[] = {
    {u"", {}},
    {u"x", {b(K::paragraph, 0, 1)}},
    {u"# Title\nText\n", {b(K::heading, 0, 8), b(K::paragraph, 8, 5)}},
    {u"#Title", {b(K::paragraph, 0, 6)}},
    {u"####### x", {b(K::paragraph, 0, 9)}},
    {u"#", {b(K::paragraph, 0, 1)}},
    {u"#\tx", {b(K::paragraph, 0, 3)}},
    {u"      # x", {b(K::heading, 0, 9)}},
    {u"    > q", {b(K::paragraph, 0, 7)}},
    {u"   > q", {b(K::blockquote, 0, 6)}},
    {u"\t\t\t> q", {b(K::blockquote, 0, 6)}},
    {u"> a\n>> b\nc", {b(K::blockquote, 0, 9), b(K::paragraph, 9, 1)}},
    {u"- a\n- b\n  more\n", {b(K::list, 0, 8), b(K::paragraph, 8, 7)}},
    {u"1) a\n2) b", {b(K::list, 0, 9)}},
    {u"3.\tx", {b(K::list, 0, 4)}},
    {u"-x", {b(K::paragraph, 0, 2)}},
    {u"1.x", {b(K::paragraph, 0, 3)}},
    {u"-", {b(K::paragraph, 0, 1)}},
    {u"1234567890. x", {b(K::paragraph, 0, 13)}},
    {u"123456789. x", {b(K::list, 0, 12)}},
    {u"\u0663. x", {b(K::list, 0, 4)}},          // Arabic-Indic digit three
    {u"\U0001D7D1. x", {b(K::list, 0, 5)}},      // a mathematical digit outside the BMP
    // Characters are grapheme clusters: a space or ">" with a combining mark is neither.
    {u"# \u0301x", {b(K::paragraph, 0, 4)}},
    {u">\u0301 q", {b(K::paragraph, 0, 4)}},
    {u"- \u0301x", {b(K::paragraph, 0, 4)}},
    {u"1. \u0301x", {b(K::paragraph, 0, 5)}},
    {u"-\t\u0301x", {b(K::list, 0, 4)}}, // a tab takes no mark
    {u"---", {b(K::thematicBreak, 0, 3)}},
    {u"- - -", {b(K::list, 0, 5)}},
    {u"--", {b(K::paragraph, 0, 2)}},
    {u"___", {b(K::thematicBreak, 0, 3)}},
    {u"***", {b(K::thematicBreak, 0, 3)}},
    {u"  ***  \n", {b(K::thematicBreak, 0, 8)}},
    {u"```\ncode\n", {b(K::fencedCode, 0, 9)}},
    {u"```\na\n```\nb", {b(K::fencedCode, 0, 10), b(K::paragraph, 10, 1)}},
    {u"  ```\nx", {b(K::paragraph, 0, 7)}},
    {u"~~~\nx", {b(K::paragraph, 0, 5)}},
    {u"$$x$$\n", {b(K::blockLatex, 0, 6)}},
    {u"$$\nx\n$$\n", {b(K::blockLatex, 0, 8)}},
    {u"$$ x\ny\n", {b(K::paragraph, 0, 7)}},
    {u"a\n$$\nx\n$$\nb", {b(K::paragraph, 0, 2), b(K::blockLatex, 2, 8), b(K::paragraph, 10, 1)}},
    {u"| a | b |\n|---|---|\n| 1 | 2 |\ntext", {b(K::table, 0, 30), b(K::paragraph, 30, 4)}},
    {u"| a |\ntext", {b(K::paragraph, 0, 10)}},
    {u"| |\n|:|\n", {b(K::table, 0, 8)}},
    {u"text\n| a |\n|---|\n", {b(K::paragraph, 0, 5), b(K::table, 5, 12)}},
    {u"a\n\n\nb", {b(K::paragraph, 0, 2), b(K::blank, 2, 2), b(K::paragraph, 4, 1)}},
    {u"a\r\nb", {b(K::paragraph, 0, 4)}},
    {u"a\r\n\r\nb", {b(K::paragraph, 0, 3), b(K::blank, 3, 2), b(K::paragraph, 5, 1)}},
    {u"a\rb\r\r", {b(K::paragraph, 0, 4), b(K::blank, 4, 1)}},
    {u"a\u2028\u2028b", {b(K::paragraph, 0, 2), b(K::blank, 2, 1), b(K::paragraph, 3, 1)}},
    {u"a\u2029\u0085b", {b(K::paragraph, 0, 2), b(K::blank, 2, 1), b(K::paragraph, 3, 1)}},
    {u"a\n\u00a0\u3000\nb", {b(K::paragraph, 0, 2), b(K::blank, 2, 3), b(K::paragraph, 5, 1)}},
    {u"para\n---\n", {b(K::paragraph, 0, 5), b(K::thematicBreak, 5, 4)}},
    {u"para\n# h\n", {b(K::paragraph, 0, 5), b(K::heading, 5, 4)}},
    {u"para\n```\nx", {b(K::paragraph, 0, 5), b(K::fencedCode, 5, 5)}},
};

TEST(BlockSplit, FullParseMatchesTheDialect)
{
    // When blocks gets a row, the last text it was given is the row before, so a split wrongly
    // carried over from an unrelated text would show up here as well.
    for (const SplitCase &c : splitCases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(Block::fullParse(text), c.expected) << printable(text);
        EXPECT_EQ(Block::blocks(text), c.expected) << printable(text);
    }
}

// The window reaches three units to each side of the edit and stops at the start of the text: an
// edit at 2 looks at [0, 5). The backticks stand at 5 to 7 and the dollars at 13 and 14, and a run
// counts when the window holds the whole of it.
TEST(BlockSplit, DelimiterWindowSeesBackticksAndDollarsNearTheEdit)
{
    const QString text = QStringLiteral("abcde``` fgh $$ ijk");
    EXPECT_FALSE(Block::delimiterWindowCheck(text, 2, 2));  // [0, 5)
    EXPECT_TRUE(Block::delimiterWindowCheck(text, 5, 5));   // [2, 8)
    EXPECT_FALSE(Block::delimiterWindowCheck(text, 0, 0));  // [0, 3)
    EXPECT_TRUE(Block::delimiterWindowCheck(text, 8, 8));   // [5, 11) holds the backticks
    EXPECT_FALSE(Block::delimiterWindowCheck(text, 9, 9));  // [6, 12): only two backticks inside
    EXPECT_TRUE(Block::delimiterWindowCheck(text, 16, 16)); // [13, 19) holds "$$"
    // The window starts at 15, just past the second dollar, and its far side reaches beyond the 19
    // units of the text.
    EXPECT_FALSE(Block::delimiterWindowCheck(text, 18, 18));
}

struct EditCase {
    const char16_t *before;
    const char16_t *after;
};

// Edits whose reparse window ends in a block that must run on, or that turn a distant line into
// a display-formula opening: the cached split must still equal a full parse.
const EditCase editCases[] = {
    {u"# | h |\n|---|\n| r1 |\n| X |\n|---|\n", u"| h |\n|---|\n| r1 |\n| X |\n|---|\n"},
    {u"x   $$\n\na\n\n$$\n", u"   $$\n\na\n\n$$\n"},
    {u"a\n# b\n", u"a\n b\n"},
    {u"para\nmore\n- x\n- y\n", u"para\nmore\n-- x\n- y\n"},
    {u"a\r", u"a\r\n"},
    {u"a\r\nb", u"a\rb"},
    {u"text\n\nmore\n", u"text\nmore\n"},
    {u"| a |\nfoo\n", u"| a |\n|-|\n"},
};

TEST(BlockSplit, CachedSplitAfterAnEditEqualsAFullParse)
{
    for (const EditCase &c : editCases) {
        const QString before = QString::fromUtf16(c.before);
        const QString after = QString::fromUtf16(c.after);
        // The result is dropped on purpose: this call makes `before` the remembered text, so that
        // the next one starts from its split.
        Block::blocks(before);
        EXPECT_EQ(Block::blocks(after), Block::fullParse(after)) << printable(before) << " -> " << printable(after);
    }
}

// An empty optional means that the old split could not be patched. Block::blocks must still return
// the right split for the same edit, which is why both are checked.
TEST(BlockSplit, IncrementalReparseGivesUpWhereTheWindowWouldRunOn)
{
    const QString tableBefore = QStringLiteral("# | h |\n|---|\n| r1 |\n| X |\n|---|\n");
    // Without "# " the first line turns from a heading into a table header, and the table then
    // swallows all the rows below, the second "|---|" included.
    const QString tableAfter = tableBefore.mid(2);
    EXPECT_FALSE(Block::incrementalReparse(tableBefore, Block::fullParse(tableBefore), tableAfter).has_value());
    // An assertion rather than an expectation, since the next line indexes the first block.
    ASSERT_EQ(Block::blocks(tableAfter).size(), 1u);
    EXPECT_EQ(Block::blocks(tableAfter)[0].kind, BlockKind::table);

    const QString formulaBefore = QStringLiteral("x   $$\n\na\n\n$$\n");
    // Dropping the "x" leaves "   $$", which opens a formula that runs across both blank lines to
    // the "$$" four lines below.
    const QString formulaAfter = formulaBefore.mid(1);
    EXPECT_FALSE(Block::incrementalReparse(formulaBefore, Block::fullParse(formulaBefore), formulaAfter).has_value());
    // The last text given to blocks was tableAfter, so the formula's old text has to be split
    // again before the edit is tried.
    Block::blocks(formulaBefore);
    const std::vector<Block> split = Block::blocks(formulaAfter);
    ASSERT_EQ(split.size(), 1u);
    EXPECT_EQ(split[0].kind, BlockKind::blockLatex);
}

TEST(BlockSplit, TypingInALongParagraphReparsesOnlyNearby)
{
    QString before;
    for (int i = 0; i < 200; ++i)
        before += QStringLiteral("# Heading %1\nSome words of a paragraph %1\nand its second line.\n\n").arg(i);
    QString after = before;
    // The letter lands about a hundred sections in, far from both ends, so there is plenty of
    // unchanged text on each side of it.
    after.insert(before.size() / 2, u'z');
    const auto incremental = Block::incrementalReparse(before, Block::fullParse(before), after);
    ASSERT_TRUE(incremental.has_value());
    EXPECT_EQ(*incremental, Block::fullParse(after));

    QString withBacktick = before;
    const qsizetype at = before.indexOf(QStringLiteral("words"));
    withBacktick.insert(at, QStringLiteral("``"));
    QString thirdBacktick = withBacktick;
    // The third backtick goes in front of the two already there, completing a run of three. The
    // run follows "Some " inside a line, yet its nearness to the edit is enough for the reparse to
    // give up.
    thirdBacktick.insert(at, u'`');
    EXPECT_FALSE(Block::incrementalReparse(withBacktick, Block::fullParse(withBacktick), thirdBacktick).has_value());
}

TEST(BlockSplit, TheCacheFollowsTheLastTextSplit)
{
    const QString first = QStringLiteral("# a\n\nb\n");
    const QString second = QStringLiteral("- x\n- y\n");
    const std::vector<Block> split = Block::blocks(first);
    EXPECT_TRUE(Block::isCached(first));
    // Equal units in other storage are the same text.
    const QString sameUnits = QStringLiteral("# a\n\n") + QStringLiteral("b\n");
    EXPECT_EQ(Block::blocks(sameUnits), split);
    Block::blocks(second);
    EXPECT_TRUE(Block::isCached(second));
    // One text is remembered at a time, so splitting the second has pushed out the first.
    EXPECT_FALSE(Block::isCached(first));
    // Two documents parsed in turn simply replace each other.
    EXPECT_EQ(Block::blocks(first), split);
    EXPECT_TRUE(Block::isCached(first));
}

} // namespace
