/*
 * Checks how a text is cut into paragraph ranges, both from scratch with reset and step by step
 * with update. The ranges are half-open pieces that join up and include their terminators. A fresh
 * split serves as the reference for the incremental one, so update must be called after each text
 * change, with the text as it is after that change.
 */
#include "platform/text/ParagraphIndex.h"

#include <gtest/gtest.h>

#include <random>

using platform::ParagraphIndex;
using platform::Range;

namespace {

std::vector<Range> paragraphsOf(const ParagraphIndex& index)
{
    std::vector<Range> ranges;
    for (qsizetype i = 0; i < index.count(); ++i)
        ranges.push_back(index.paragraphRange(i));
    return ranges;
}

} // namespace

TEST(ParagraphIndex, SplitsAtEveryParagraphTerminator)
{
    struct Case {
        QString text;
        std::vector<Range> paragraphs;
    };
    // An empty text still has one empty paragraph, but a final terminator opens no further one. CR
    // LF counts as one terminator, and U+2028 does not split: the first four characters of the
    // last case stay together up to U+2029.
    const std::vector<Case> cases{
        {QString(), {Range(0, 0)}},
        {"abc", {Range(0, 3)}},
        {"abc\n", {Range(0, 4)}},
        {"a\nb", {Range(0, 2), Range(2, 1)}},
        {"a\r\nb", {Range(0, 3), Range(3, 1)}},
        {"a\rb\n\n", {Range(0, 2), Range(2, 2), Range(4, 1)}},
        {QString::fromUtf16(u"a\u2028b\u2029c\u0085"), {Range(0, 4), Range(4, 2)}},
    };
    for (const Case& c : cases) {
        ParagraphIndex index;
        index.reset(c.text);
        EXPECT_EQ(paragraphsOf(index), c.paragraphs) << c.text.toStdString();
    }
}

TEST(ParagraphIndex, IncrementalUpdatesMatchAFreshSplit)
{
    // Random edits with terminators (CR and LF apart, to make and break CR LF pairs), checked
    // against a split from scratch after each edit.
    std::mt19937 random(7);
    const QString alphabet = QString::fromUtf16(u"ab \n\r\u2029\u2028");
    QString text = "one\ntwo\r\nthree\n";
    ParagraphIndex index;
    index.reset(text);
    for (int step = 0; step < 3000; ++step) {
        const qsizetype location = std::uniform_int_distribution<qsizetype>(0, text.size())(random);
        // The upper bound keeps the removal inside the text, and it is 0 when the location is at
        // the end.
        const qsizetype removed
            = std::uniform_int_distribution<qsizetype>(0, std::min<qsizetype>(3, text.size() - location))(random);
        QString inserted;
        const int insertedLength = std::uniform_int_distribution<int>(0, 3)(random);
        for (int i = 0; i < insertedLength; ++i)
            inserted += alphabet.at(std::uniform_int_distribution<int>(0, int(alphabet.size()) - 1)(random));
        text.replace(location, removed, inserted);
        const qsizetype countBefore = index.count();
        // The range covers the inserted characters in the new text, and the last argument is the
        // change in length: 1 inserted for 3 removed gives -2.
        const auto change = index.update(text, Range(location, inserted.size()), inserted.size() - removed);

        ParagraphIndex fresh;
        fresh.reset(text);
        ASSERT_EQ(paragraphsOf(index), paragraphsOf(fresh)) << "step " << step;
        // The reported change must account for the new total: old paragraphs minus the replaced
        // ones plus their replacements.
        ASSERT_EQ(countBefore - change.count + change.newCount, fresh.count()) << "step " << step;
    }
}

TEST(ParagraphIndex, AnEditInsideOneParagraphReplacesOnlyThatOne)
{
    ParagraphIndex index;
    QString text = "first\nsecond\nthird\n";
    index.reset(text);
    text.insert(8, "X");
    // Offset 8 lies in "second\n", which spans 6 to 13, so paragraph 1 is replaced by one
    // paragraph. The third is kept but moves from 13 to 14.
    const auto change = index.update(text, Range(8, 1), 1);
    EXPECT_EQ(change.first, 1);
    EXPECT_EQ(change.count, 1);
    EXPECT_EQ(change.newCount, 1);
    EXPECT_EQ(index.paragraphRange(2), Range(14, 6));
}
