#include "MarkdownEngine/MarkdownTokenizer.h"
#include "ParseTestSupport.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <random>

using namespace md;
using md::testing::printable;
using md::testing::shapes;

namespace {

// Lines built from the dialect's constructs, and the near misses around them.
const char16_t *const lineFragments[] = {
    u"# Heading", u"###### six", u"####### seven", u"  ## indented", u"#no space", u"> quote", u">> nested",
    u"   > three", u"    > four", u"- item", u"* star item", u"+ plus", u"1. first", u"12) twelfth",
    u"- [ ] task", u"- [x] done", u"  - nested", u"\u0663. arabic", u"```", u"```js", u"  ```", u"$$",
    u"$$ x = y $$", u"$$ open", u"| a | b |", u"|---|---|", u"| :-: |", u"|x|", u"---", u"***", u"___",
    u"- - -", u"", u"   ", u"\t", u"\u00a0", u"text *em* and **bold**", u"`code` and ``more``",
    u"[link](url) ![img](p.png)", u"[[Wiki|id]] and ![[pic|200]]", u"~~strike~~", u"$x^2$ costs $5",
    u"\\* escaped", u"_a_ b_c_d", u"a*b*c", u"***x*** **y*", u"plain words", u"\U0001F600 emoji *e*",
    u"unclosed `tick", u"[half", u"*a _b* c_",
};

const char16_t *const terminators[] = {u"\n", u"\n", u"\n", u"\n", u"\n", u"\r\n", u"\r", u"\u2028", u"\u0085", u"\u2029"};

const char16_t editUnits[] = u"`$# \n|-*_>[]()~x\r1.\\!:";

QString randomDocument(std::mt19937 &rng)
{
    std::uniform_int_distribution<int> lineCount(1, 24);
    std::uniform_int_distribution<size_t> fragment(0, std::size(lineFragments) - 1);
    std::uniform_int_distribution<size_t> terminator(0, std::size(terminators) - 1);
    QString text;
    const int lines = lineCount(rng);
    for (int i = 0; i < lines; ++i) {
        text += QString::fromUtf16(lineFragments[fragment(rng)]);
        if (i + 1 < lines || rng() % 2 == 0)
            text += QString::fromUtf16(terminators[terminator(rng)]);
    }
    return text;
}

/// A random small edit of `text`; `editedRange` receives the changed span in the new text, as a
/// text storage's edit record would give it.
QString randomEdit(const QString &text, std::mt19937 &rng, platform::Range &editedRange)
{
    QString edited = text;
    const qsizetype at = qsizetype(rng() % (text.size() + 1));
    const qsizetype removed = std::min<qsizetype>(qsizetype(rng() % 4), text.size() - at);
    edited.remove(at, removed);
    const int inserted = int(rng() % 4);
    QString insertion;
    for (int i = 0; i < inserted; ++i)
        insertion += QChar(editUnits[rng() % (std::size(editUnits) - 1)]);
    edited.insert(at, insertion);
    editedRange = platform::Range(at, insertion.size());
    return edited;
}

/// Tokens computed without any cache: every block of `split` scanned afresh.
std::vector<MarkdownToken> referenceTokens(const QString &text, const std::vector<Block> &split)
{
    std::vector<MarkdownToken> tokens;
    for (const Block &block : split) {
        const std::vector<MarkdownToken> blockTokens =
            MarkdownTokenizer::scanBlock(block.kind, QStringView(text).mid(block.range.location, block.range.length));
        // Every token has marker units of its own, so a block never yields more tokens than units.
        EXPECT_LE(blockTokens.size(), size_t(block.range.length)) << printable(text);
        for (const MarkdownToken &token : blockTokens)
            tokens.push_back(token.shifted(block.range.location));
    }
    return tokens;
}

TEST(IncrementalParsing, CachedSplitAndTokensEqualAFullParseAfterRandomEdits)
{
    std::mt19937 rng(20261218);
    int incrementalSplits = 0;
    int incrementalTokenLists = 0;
    for (int document = 0; document < 3000; ++document) {
        QString text = randomDocument(rng);
        std::vector<Block> split = Block::fullParse(text);
        std::vector<MarkdownToken> tokens = referenceTokens(text, split);
        MarkdownTokenizer::tokens(text);
        for (int edit = 0; edit < 3; ++edit) {
            platform::Range editedRange;
            const QString edited = randomEdit(text, rng, editedRange);
            const std::vector<Block> fullSplit = Block::fullParse(edited);
            const std::vector<MarkdownToken> fullTokens = referenceTokens(edited, fullSplit);
            const auto why = [&] { return printable(text) + "  ->  " + printable(edited); };

            // Each incremental step on its own, from the right previous state...
            if (const auto reparsed = Block::incrementalReparse(text, split, edited)) {
                ++incrementalSplits;
                ASSERT_EQ(*reparsed, fullSplit) << why();
            }
            if (const auto retokenized =
                    MarkdownTokenizer::incrementalTokenization(text, split, tokens, edited, fullSplit)) {
                ++incrementalTokenLists;
                ASSERT_EQ(shapes(*retokenized), shapes(fullTokens)) << why();
            }
            // ...and the entry points with their caches: every other edit told by its record,
            // which may cover more than the edit changed (a record of a wider span).
            if (edit % 2 == 0) {
                ASSERT_EQ(shapes(MarkdownTokenizer::tokens(edited)), shapes(fullTokens)) << why();
            } else {
                const qsizetype before = std::min<qsizetype>(qsizetype(rng() % 3), editedRange.location);
                const qsizetype after = std::min<qsizetype>(qsizetype(rng() % 3), edited.size() - editedRange.end());
                const platform::Range recorded(editedRange.location - before, editedRange.length + before + after);
                ASSERT_EQ(shapes(MarkdownTokenizer::tokens(edited, text, TextDiff::ofEdit(recorded, edited.size()))),
                          shapes(fullTokens))
                    << why();
            }
            ASSERT_EQ(Block::blocks(edited), fullSplit) << why();

            text = edited;
            split = fullSplit;
            tokens = fullTokens;
        }
    }
    // The property is only worth something if the incremental paths were actually taken.
    EXPECT_GT(incrementalSplits, 1000);
    EXPECT_GT(incrementalTokenLists, 1000);
}

} // namespace
