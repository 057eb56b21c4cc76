/*
 * Checks the text rules built on QString: line and paragraph bounds, trimming, grapheme and word
 * boundaries, literal and pattern search, and comparison. Positions and ranges count UTF-16 units,
 * so a character outside the basic plane takes two and a cluster may take more. Many checks use
 * small tables of text, query and expected result, and the others call the functions directly on
 * one short string. Edge positions get particular attention: the end of the text, the middle of a
 * pair or cluster, and empty or out-of-range queries.
 */
#include "platform/foundation/StringRules.h"

#include <gtest/gtest.h>

using platform::CharacterSet;
using platform::Range;

namespace {

// Both expected ranges include the terminator that ends the line or paragraph.
struct LineCase {
    const char16_t* text;
    Range query;
    Range line;
    Range paragraph;
};

} // namespace

TEST(StringRules, LineAndParagraphRanges)
{
    const LineCase cases[] = {
        // LF, and a query on the terminator itself
        {u"ab\ncd", {0, 0}, {0, 3}, {0, 3}},
        {u"ab\ncd", {2, 0}, {0, 3}, {0, 3}},
        {u"ab\ncd", {3, 0}, {3, 2}, {3, 2}},
        {u"ab\ncd", {5, 0}, {3, 2}, {3, 2}},
        // a range ending just after a terminator does not take the next line
        {u"ab\ncd", {1, 2}, {0, 3}, {0, 3}},
        {u"ab\ncd", {1, 3}, {0, 5}, {0, 5}},
        // CR LF is one terminator, also when the query starts or ends between its halves
        {u"ab\r\ncd", {0, 0}, {0, 4}, {0, 4}},
        {u"ab\r\ncd", {2, 0}, {0, 4}, {0, 4}},
        {u"ab\r\ncd", {3, 0}, {0, 4}, {0, 4}},
        {u"ab\r\ncd", {4, 0}, {4, 2}, {4, 2}},
        {u"ab\r\ncd", {1, 2}, {0, 4}, {0, 4}},
        // a lone CR, and LF CR as two terminators
        {u"ab\rcd", {4, 0}, {3, 2}, {3, 2}},
        {u"a\n\rb", {2, 0}, {2, 1}, {2, 1}},
        // NEL and U+2029 end lines and paragraphs; U+2028 ends only lines
        {u"ab\u0085cd", {4, 0}, {3, 2}, {3, 2}},
        {u"ab\u2029cd", {0, 0}, {0, 3}, {0, 3}},
        {u"ab\u2028cd\nef", {0, 0}, {0, 3}, {0, 6}},
        {u"ab\u2028cd\nef", {4, 0}, {3, 3}, {0, 6}},
        // a text ending in a terminator: its end is an empty last line
        {u"ab\n", {3, 0}, {3, 0}, {3, 0}},
        {u"ab\n", {0, 3}, {0, 3}, {0, 3}},
        {u"ab\r\n", {4, 0}, {4, 0}, {4, 0}},
        {u"\n\n", {1, 0}, {1, 1}, {1, 1}},
        {u"", {0, 0}, {0, 0}, {0, 0}},
        // surrogate pairs are ordinary units here
        {u"\U0001F600x\n\U0001F600", {1, 0}, {0, 4}, {0, 4}},
        {u"\U0001F600x\n\U0001F600", {4, 1}, {4, 2}, {4, 2}},
        // out-of-range queries are clamped into the text
        {u"ab\ncd", {9, 4}, {3, 2}, {3, 2}},
        {u"ab\ncd", Range::none(), {3, 2}, {3, 2}},
    };
    for (const LineCase& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        // Names the failing row by its text and query, as all rows share the same two
        // expectations.
        SCOPED_TRACE(text.toUtf8().toStdString() + " @" + std::to_string(c.query.location) + "+"
                     + std::to_string(c.query.length));
        EXPECT_EQ(platform::lineRange(text, c.query), c.line);
        EXPECT_EQ(platform::paragraphRange(text, c.query), c.paragraph);
    }
}

TEST(StringRules, LineEndQueries)
{
    const QString text = u"ab\r\ncd"_qs;
    // Position 3 lies between CR and LF and still belongs to the first line.
    EXPECT_EQ(platform::lineStart(text, 3), 0);
    EXPECT_EQ(platform::lineEnd(text, 1), 4);
    EXPECT_EQ(platform::lineContentsEnd(text, 1), 2);
    // The last line has no terminator, so its contents end where the text ends, at 6.
    EXPECT_EQ(platform::lineContentsEnd(text, 5), 6);
    const platform::LineBounds b = platform::lineBounds(text, Range(0, 0));
    EXPECT_EQ(b.contentsRange(), Range(0, 2));
}

TEST(StringRules, EnumeratesLinesAndParagraphs)
{
    const QString text = u"a\r\nb\u2028c\n\nd"_qs;
    std::vector<Range> lines;
    platform::enumerateLines(text, Range(0, text.size()), [&](const platform::LineBounds& l) { lines.push_back(l.range()); });
    // U+2028 at unit 4 ends the second line, and the LF at 7 is a line of its own.
    EXPECT_EQ(lines, (std::vector<Range>{{0, 3}, {3, 2}, {5, 2}, {7, 1}, {8, 1}}));

    std::vector<Range> paragraphs;
    // Units 1 to 4 start and end inside paragraphs, yet whole paragraphs are reported. The second
    // runs past U+2028 to the LF at 6; the one starting at 7 is not reached.
    platform::enumerateParagraphs(text, Range(1, 4), [&](const platform::LineBounds& p) { paragraphs.push_back(p.range()); });
    EXPECT_EQ(paragraphs, (std::vector<Range>{{0, 3}, {3, 4}}));

    int calls = 0;
    // An empty range visits nothing, unlike lineRange(), which returns the line around an empty
    // query.
    platform::enumerateLines(text, Range(2, 0), [&](const platform::LineBounds&) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(StringRules, TrimmingSets)
{
    struct Case {
        const char16_t* text;
        CharacterSet set;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u" \t\u00A0x y\u3000\u2003", CharacterSet::whitespace, u"x y"},
        {u"\u202F\u205F\u1680x", CharacterSet::whitespace, u"x"},
        {u" x\n", CharacterSet::whitespace, u"x\n"},
        {u"\u2000\u2005\u200Ax\u2009", CharacterSet::whitespace, u"x"},
        // NEL, vertical tab, form feed and the separators are newlines, not white space
        {u"\u0085x\u000B", CharacterSet::whitespace, u"\u0085x\u000B"},
        {u"\u2028x\u2029", CharacterSet::whitespace, u"\u2028x\u2029"},
        {u"\u000B\u000Cx\u0085", CharacterSet::whitespaceAndNewline, u"x"},
        {u"\u2028 x\r\n\u0085\u2029", CharacterSet::whitespaceAndNewline, u"x"},
        {u"\n\u00A0 \t", CharacterSet::whitespaceAndNewline, u""},
        // a zero-width space is not white space
        {u"\u200Bx", CharacterSet::whitespaceAndNewline, u"\u200Bx"},
        {u" \U0001F600 ", CharacterSet::whitespaceAndNewline, u"\U0001F600"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        // Trimming works on the ends only: the space in "x y" stays, and a newline shields what
        // lies behind it when the set is whitespace alone.
        EXPECT_EQ(platform::trimmed(text, c.set), QString::fromUtf16(c.expected)) << text.toStdString();
    }
    // Looks only inside the range, units 2 to 7, but answers in whole-text offsets.
    EXPECT_EQ(platform::trimmedRange(u"ab  cd  "_qs, Range(2, 6)), Range(4, 2));
    // When everything is trimmed away, the result is an empty range at the start of the given one,
    // not Range::none().
    EXPECT_EQ(platform::trimmedRange(u"a   "_qs, Range(1, 3)), Range(1, 0));
}

TEST(StringRules, NumericCharacters)
{
    EXPECT_TRUE(platform::isNumeric(U'7'));
    EXPECT_TRUE(platform::isNumeric(U'\u0663'));  // Arabic-Indic three
    // Numeric is wider than decimal digits: a fraction counts too.
    EXPECT_TRUE(platform::isNumeric(U'\u00BD'));  // one half
    // This character needs two UTF-16 units, so the test is made on a whole code point.
    EXPECT_TRUE(platform::isNumeric(U'\U0001D7D8')); // mathematical double-struck zero
    EXPECT_FALSE(platform::isNumeric(U'a'));
    EXPECT_FALSE(platform::isNumeric(U'.'));
}

TEST(StringRules, GraphemeClusters)
{
    // e + combining acute, a flag (two regional indicators), CR LF, a family emoji with joiners
    const QString text = u"e\u0301\U0001F1E9\U0001F1EA\r\n\U0001F468\u200D\U0001F469x"_qs;
    // The family is two pairs and a joiner, 2 + 1 + 2 = 5 units; the flag is two pairs, 4 units.
    // All clusters together cover the 14 units without gaps.
    EXPECT_EQ(platform::graphemeClusterRanges(text),
              (std::vector<Range>{{0, 2}, {2, 4}, {6, 2}, {8, 5}, {13, 1}}));
    EXPECT_EQ(platform::graphemeClusterCount(text), 5);
    EXPECT_EQ(platform::graphemeClusterRange(text, 1), Range(0, 2));
    // Position 10 is the joiner in the middle of the family, and the whole cluster comes back.
    EXPECT_EQ(platform::graphemeClusterRange(text, 10), Range(8, 5));
    EXPECT_EQ(platform::graphemeClusterRange(text, 14), Range(14, 0));
    EXPECT_EQ(platform::nextGraphemeBoundary(text, 2), 6);
    EXPECT_EQ(platform::previousGraphemeBoundary(text, 6), 2);
    // At either end the functions return the position they were given, so a stepping loop must
    // test for the end itself.
    EXPECT_EQ(platform::previousGraphemeBoundary(text, 0), 0);
    EXPECT_EQ(platform::nextGraphemeBoundary(text, 14), 14);
    EXPECT_EQ(platform::graphemeClusterCount(QString()), 0);
}

TEST(StringRules, WordBoundaries)
{
    const QString text = u"hello, wide world"_qs;
    EXPECT_EQ(platform::wordRange(text, 2), Range(0, 5));
    // The comma forms a range of its own, so a returned range is not necessarily a word.
    EXPECT_EQ(platform::wordRange(text, 5), Range(5, 1));
    EXPECT_EQ(platform::wordRange(text, 9), Range(7, 4));
    EXPECT_TRUE(platform::isWordBoundary(text, 7));
    EXPECT_FALSE(platform::isWordBoundary(text, 8));
    EXPECT_EQ(platform::nextWordBoundary(text, 0), 5);
    EXPECT_EQ(platform::previousWordBoundary(text, 10), 7);
    // The end of the text gives an empty range there, as the grapheme lookup does.
    EXPECT_EQ(platform::wordRange(text, 17), Range(17, 0));
}

TEST(StringRules, LiteralSearch)
{
    const QString text = u"a-b-c-B"_qs;
    using platform::SearchOption;
    EXPECT_EQ(platform::rangeOf(text, u"-"), Range(1, 1));
    EXPECT_EQ(platform::rangeOf(text, u"-", SearchOption::backwards), Range(5, 1));
    EXPECT_EQ(platform::rangeOf(text, u"-", Range(2, 3)), Range(3, 1));
    // The range covers units 3 to 6 and leaves out the b at 2, so only the capital B can match,
    // and only when case is ignored.
    EXPECT_EQ(platform::rangeOf(text, u"b", Range(3, 4), SearchOption::caseInsensitive), Range(6, 1));
    EXPECT_EQ(platform::rangeOf(text, u"b", Range(3, 4)), Range::none());
    EXPECT_EQ(platform::rangeOf(text, u"a-", SearchOption::anchored), Range(0, 2));
    // "b-" does occur at 2, but an anchored search accepts a hit only at the start.
    EXPECT_EQ(platform::rangeOf(text, u"b-", SearchOption::anchored), Range::none());
    EXPECT_EQ(platform::rangeOf(text, u""), Range::none());
    // the needle must fit inside the range
    EXPECT_EQ(platform::rangeOf(text, u"b-c", Range(2, 2)), Range::none());
    // The two backticks left at the end are too few for a third hit.
    EXPECT_EQ(platform::occurrenceCount(u"```a```b``", u"```"), 2);
    // Hits do not overlap: after the one at 0 the count goes on at 2, giving 2 and not 3.
    EXPECT_EQ(platform::occurrenceCount(u"aaaa", u"aa"), 2);
}

TEST(StringRules, PatternSearch)
{
    EXPECT_EQ(platform::rangeOfPattern(u"x [x] y"_qs, u"\\[[ xX]\\]"_qs, Range(0, 7)), Range(2, 3));
    // The range starts at 3, behind the opening bracket, so the match at 2 is out of reach.
    EXPECT_EQ(platform::rangeOfPattern(u"x [x] y"_qs, u"\\[[ xX]\\]"_qs, Range(3, 4)), Range::none());
    // A malformed pattern gives the same answer as no match, so callers cannot tell the two apart
    // from the result.
    EXPECT_EQ(platform::rangeOfPattern(u"abc"_qs, u"(unclosed"_qs, Range(0, 3)), Range::none());
}

TEST(StringRules, UnicodeComparisons)
{
    EXPECT_TRUE(platform::canonicallyEqual(u"caf\u00E9", u"cafe\u0301"));
    EXPECT_FALSE(platform::canonicallyEqual(u"cafe", u"caf\u00E9"));
    // The sharp s folds to "ss", so strings of 6 and 7 units can be equal and a length check up
    // front would be wrong.
    EXPECT_TRUE(platform::caseInsensitiveEqual(u"Stra\u00DFe", u"STRASSE"));
    // Case and composition differ at once: each accented letter is one unit on the left and two on
    // the right.
    EXPECT_TRUE(platform::caseInsensitiveEqual(u"\u00C9t\u00E9", u"e\u0301TE\u0301"));
    EXPECT_FALSE(platform::caseInsensitiveEqual(u"Work", u"Works"));
    EXPECT_EQ(platform::caseInsensitiveCompare(u"apple", u"APPLE"), 0);
    // Comparing raw units would put the capital B before the small a and reverse this order.
    EXPECT_LT(platform::caseInsensitiveCompare(u"apple", u"Banana"), 0);
}
