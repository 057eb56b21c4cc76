#include "MarkdownEngine/MarkdownTokenizer.h"
#include "ParseTestSupport.h"
#include "QtPrinters.h"
#include "RandomDocuments.h"

#include <gtest/gtest.h>

#include <random>

using namespace md;
using md::testing::printable;
using md::testing::randomDocument;
using md::testing::randomEdit;
using md::testing::shapes;

namespace {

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
