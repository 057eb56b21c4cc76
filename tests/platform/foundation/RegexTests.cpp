/*
 * Pins down how Regex searches behave: where matches and groups lie, how a region limits a search,
 * what the options change, and how a search reports its end. Ranges are a location and a length in
 * UTF-16 units, counted from the start of the whole text even when only a region is searched. A
 * search hands matches to a callback or collects them, and a RegexSearchEnd value tells a finished
 * search from one that was stopped, timed out or failed. Most patterns are function-local statics,
 * compiled once and then reused by several searches.
 */
#include "platform/foundation/Regex.h"

#include <gtest/gtest.h>

#include <thread>

using platform::Range;
using platform::Regex;
using platform::RegexSearchEnd;

namespace {

// Keeps only range 0 of each match, the whole match, so that tests can compare plain lists.
std::vector<Range> wholeMatches(const Regex& re, const QString& text, Range range)
{
    std::vector<Range> out;
    for (const platform::RegexMatch& m : re.matches(text, range))
        out.push_back(m.range());
    return out;
}

} // namespace

TEST(Regex, GroupsAsRanges)
{
    static const Regex re(u"(\\d+)(?:\\.(\\d+))?(x)?");
    const QString text = u"v 12.5 and 7"_qs;
    const std::vector<platform::RegexMatch> all = re.matches(text);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(re.captureGroupCount(), 3);
    // One more than the three groups, since index 0 is the whole match. For "12.5" at unit 2 that
    // is {2, 4}, with "12" at {2, 2} and "5" at {5, 1}.
    EXPECT_EQ(all[0].numberOfRanges(), 4);
    EXPECT_EQ(all[0].range(), Range(2, 4));
    EXPECT_EQ(all[0].range(1), Range(2, 2));
    EXPECT_EQ(all[0].range(2), Range(5, 1));
    EXPECT_EQ(all[0].range(3), Range::none()); // did not take part
    EXPECT_EQ(all[1].range(2), Range::none());
    EXPECT_EQ(all[1].range(9), Range::none()); // no such group
}

TEST(Regex, RegionsBoundTheSearchAndItsAnchors)
{
    static const Regex re(u"^ab");
    const QString text = u"xxab ab"_qs;
    // Without a region ^ fits only at unit 0, which holds an x.
    EXPECT_FALSE(re.hasMatch(text));
    // a region's start counts as the start of input, and ranges stay whole-text offsets
    EXPECT_EQ(wholeMatches(re, text, Range(2, 5)), (std::vector<Range>{{2, 2}}));
    static const Regex word(u"ab");
    // The region covers units 3 to 6 and so cuts the first "ab" in half; only the one at 5 is
    // left.
    EXPECT_EQ(wholeMatches(word, text, Range(3, 4)), (std::vector<Range>{{5, 2}}));
    // out-of-range regions are clamped
    EXPECT_EQ(wholeMatches(word, text, Range(5, 100)), (std::vector<Range>{{5, 2}}));
    // A "none" region finds nothing; it does not fall back to searching the whole text.
    EXPECT_TRUE(wholeMatches(word, text, Range::none()).empty());
}

TEST(Regex, RegionEdgesAnchorButHideTheTextBeyondThem)
{
    struct Case {
        const char16_t* pattern;
        const char16_t* text;
        Range region;
        Range match; // none: no match
    };
    // In the first case the region holds units 1 and 2 of "xab cd", so $ fits at 3 although a
    // space follows there. In the look-ahead case the c sits at unit 2, just outside {0, 2}, and
    // the match fails.
    const Case cases[] = {
        // anchoring bounds: the region's end counts as the end of input
        {u"ab$", u"xab cd", {1, 2}, {1, 2}},
        {u"\\Aab\\z", u"xabx", {1, 2}, {1, 2}},
        // opaque bounds: look-ahead and \b cannot see past the region's edges
        {u"ab(?=c)", u"abc", {0, 2}, Range::none()},
        {u"\\bab", u"xab", {1, 2}, {1, 2}},
        {u"ab\\b", u"abc", {0, 2}, {0, 2}},
        // a match may not run past the region's end
        {u"a+", u"aaaa", {0, 2}, {0, 2}},
    };
    for (const Case& c : cases) {
        const Regex re(QString::fromUtf16(c.pattern));
        const QString text = QString::fromUtf16(c.text);
        const std::optional<platform::RegexMatch> m = re.firstMatch(text, c.region);
        // A missing match is turned into Range::none(), so one comparison serves both outcomes.
        EXPECT_EQ(m ? m->range() : Range::none(), c.match) << re.pattern().toStdString();
    }
}

TEST(Regex, Options)
{
    const QString lines = u"one\ntwo\r\nthree"_qs;
    static const Regex plain(u"^\\w+$");
    static const Regex multi(u"^\\w+$", Regex::anchorsMatchLines);
    EXPECT_TRUE(wholeMatches(plain, lines, Range(0, lines.size())).empty());
    // "two" ends before the CR at 7 and "three" starts after the LF at 9, so neither half of CR LF
    // gets into a match.
    EXPECT_EQ(wholeMatches(multi, lines, Range(0, lines.size())), (std::vector<Range>{{0, 3}, {4, 3}, {9, 5}}));

    static const Regex sensitive(u"abc");
    static const Regex insensitive(u"abc", Regex::caseInsensitive);
    EXPECT_FALSE(sensitive.hasMatch(u"xABC"_qs));
    EXPECT_EQ(insensitive.firstMatch(u"xABC"_qs)->range(), Range(1, 3));

    static const Regex dot(u"a.b");
    static const Regex dotAll(u"a.b", Regex::dotMatchesLineSeparators);
    EXPECT_FALSE(dot.hasMatch(u"a\nb"_qs));
    EXPECT_TRUE(dotAll.hasMatch(u"a\nb"_qs));

    static const Regex both(u"^X.Y$", Regex::anchorsMatchLines | Regex::dotMatchesLineSeparators | Regex::caseInsensitive);
    // Needs all three options: ^ after the first newline, x for X, and the dot taking the newline
    // at 3. The match covers units 2 to 4.
    EXPECT_EQ(both.firstMatch(u"q\nx\ny\nz"_qs)->range(), Range(2, 3));
}

TEST(Regex, EmptyMatchesAdvanceAndSurrogatesCountAsTwo)
{
    static const Regex re(u"x*");
    // The empty matches lie at 0, 3 and 4. After each one the search must move on by itself, or it
    // would find the same place forever.
    EXPECT_EQ(re.numberOfMatches(u"axxb"_qs, Range(0, 4)), 4); // "", "xx", "", ""
    static const Regex emoji(u".");
    EXPECT_EQ(wholeMatches(emoji, u"\U0001F600a"_qs, Range(0, 3)), (std::vector<Range>{{0, 2}, {2, 1}}));
}

TEST(Regex, EnumerationStopsAndNests)
{
    static const Regex re(u"\\w+");
    const QString text = u"alpha beta gamma"_qs;
    std::vector<Range> seen;
    const RegexSearchEnd end = re.enumerateMatches(text, Range(0, text.size()), [&](const platform::RegexMatch& m) {
        // a nested search with the same pattern on other text must not disturb the outer one
        EXPECT_TRUE(re.hasMatch(u"inner"_qs));
        seen.push_back(m.range());
        // False on the second match, which ends the search before "gamma" at 11.
        return seen.size() < 2;
    });
    EXPECT_EQ(end, RegexSearchEnd::stopped);
    EXPECT_EQ(seen, (std::vector<Range>{{0, 5}, {6, 4}}));
}

TEST(Regex, TextReplacedDuringEnumerationIsNotReadFreed)
{
    static const Regex re(u"\\w+");
    QString text = u"alpha beta gamma"_qs;
    std::vector<Range> seen;
    re.enumerateMatches(text, Range(0, text.size()), [&](const platform::RegexMatch& m) {
        // The later ranges still describe the old text, although the new one has only four units.
        // The search therefore has to hold its own reference to the buffer.
        text = QString(4, u'z'); // drops the buffer the search started on
        seen.push_back(m.range());
        return true;
    });
    EXPECT_EQ(seen, (std::vector<Range>{{0, 5}, {6, 4}, {11, 5}}));
}

TEST(Regex, BadPatternsAreRejectedAtRunTime)
{
    QString error;
    // compile() returns an empty optional and fills in the message, which suits patterns known
    // only at run time; the constructor ends the process instead.
    EXPECT_FALSE(Regex::compile(u"(a", Regex::none, &error).has_value());
    EXPECT_FALSE(error.isEmpty());
    const std::optional<Regex> good = Regex::compile(u"a+");
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(good->firstMatch(u"baa"_qs)->range(), Range(1, 2));
}

TEST(RegexDeathTest, BadConstantPatternStopsWithItsText)
{
    // The second argument is itself a pattern, matched against the child process's error output,
    // hence the escaped bracket.
    EXPECT_DEATH({ Regex re(u"[unclosed"); }, "\\[unclosed");
}

TEST(Regex, TimeLimitEndsCatastrophicSearchesCleanly)
{
    static const Regex re(u"(a+)+b");
    // "ab" matches at once. The 40 trailing a's have no b after them, and the nested + can split
    // them in exponentially many ways before giving up.
    QString text = u"ab "_qs + QString(40, u'a');
    // Starts with the opposite of the expected value, so the check proves that the search wrote
    // it.
    RegexSearchEnd end = RegexSearchEnd::completed;
    const std::vector<platform::RegexMatch> found = re.matches(text, Range(0, text.size()), Regex::Limit{5}, &end);
    EXPECT_EQ(end, RegexSearchEnd::timedOut);
    ASSERT_EQ(found.size(), 1u); // the match before the timeout stands
    EXPECT_EQ(found[0].range(), Range(0, 2));

    // the same pattern without the pathological tail completes, and the limit does not stick
    RegexSearchEnd quick = RegexSearchEnd::timedOut;
    EXPECT_TRUE(re.firstMatch(u"aab"_qs, Range(0, 3), {}, &quick).has_value());
    EXPECT_EQ(quick, RegexSearchEnd::completed);
}

TEST(Regex, SearchesIcuGivesUpOnAreNotReportedAsComplete)
{
    // each repetition of the group keeps a backtracking frame: a long enough run exhausts ICU's stack
    static const Regex re(u"(a|b)*c");
    // The long tail does match the pattern because of its final c, so reporting a completed search
    // with one match would be a wrong answer.
    const QString text = u"ac "_qs + QString(2'000'000, u'a') + u"c"_qs;
    RegexSearchEnd end = RegexSearchEnd::completed;
    const std::vector<platform::RegexMatch> found = re.matches(text, Range(0, text.size()), {}, &end);
    EXPECT_EQ(end, RegexSearchEnd::failed);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].range(), Range(0, 2));
    // Starts past "ac ", so there is no earlier match and the end value alone tells failure from
    // absence.
    re.firstMatch(text, Range(3, text.size() - 3), {}, &end);
    EXPECT_EQ(end, RegexSearchEnd::failed);
}

TEST(Regex, SharedAcrossThreads)
{
    static const Regex re(u"(\\d)(\\d)");
    std::vector<std::thread> threads;
    // Workers only count successes; the expectation runs on the test's thread after the joins, for
    // 4 threads times 200 rounds.
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            const QString text = u"12 34 56"_qs;
            for (int i = 0; i < 200; ++i)
                if (re.matches(text).size() == 3 && re.firstMatch(text, Range(3, 5))->range(2) == Range(4, 1))
                    ++good;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(good.load(), 800);
}
