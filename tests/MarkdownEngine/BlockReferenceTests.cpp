// The block split checked against a literal, slow rendering of its line rules on random
// documents: lines by the platform's line rule, every rule evaluated afresh on trimmed copies,
// the closing "$$" searched from every opening.
#include "MarkdownEngine/Block.h"
#include "ParseTestSupport.h"
#include "platform/foundation/StringRules.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <random>

using namespace md;
using md::testing::printable;
using platform::Range;

namespace {

// The text is cut once into lines, and three vectors indexed by line number keep each line's text,
// its characters and its offset in the document. Every rule below is a function of a line number
// that reads these vectors and remembers nothing, so rules can be asked in any order and
// repeatedly.
class LiteralSplit {
public:
    explicit LiteralSplit(const QString &text)
    {
        // Each line begins where the previous one ended, so a line's text includes its line break.
        // An empty text gives no lines and thus no blocks, and a break at the very end does not
        // add an empty last line.
        for (qsizetype at = 0; at < text.size();) {
            const Range line = platform::lineRange(text, at);
            lines.push_back(text.mid(line.location, line.length));
            starts.push_back(line.location);
            std::vector<QString> chars;
            for (const Range &c : platform::graphemeClusterRanges(lines.back()))
                chars.push_back(lines.back().mid(c.location, c.length));
            clusters.push_back(std::move(chars));
            at = line.end();
        }
    }

    // Walks the lines once, letting the first matching rule choose the kind and then extending
    // `last` over the lines that belong to the block. `last` never falls below `i`, so each round
    // consumes at least one line.
    std::vector<Block> blocks() const
    {
        std::vector<Block> result;
        const qsizetype count = qsizetype(lines.size());
        for (qsizetype i = 0; i < count;) {
            qsizetype last = i;
            BlockKind kind = BlockKind::paragraph;
            if (blank(i)) {
                kind = BlockKind::blank;
                while (last + 1 < count && blank(last + 1))
                    ++last;
            } else if (fence(i)) {
                kind = BlockKind::fencedCode;
                // An unclosed fence runs to the end of the document, so that is the starting value
                // and a closing line only shortens it. Lines in between are not tested against
                // other rules: "# " inside a fence stays code.
                last = count - 1;
                for (qsizetype k = i + 1; k < count; ++k) {
                    if (fence(k)) {
                        last = k;
                        break;
                    }
                }
            } else if (thematicBreak(i)) {
                kind = BlockKind::thematicBreak;
            } else if (heading(i)) {
                kind = BlockKind::heading;
            } else if (quote(i)) {
                kind = BlockKind::blockquote;
                while (last + 1 < count && quote(last + 1))
                    ++last;
            } else if (list(i)) {
                kind = BlockKind::list;
                while (last + 1 < count && list(last + 1))
                    ++last;
            } else if (startsTable(i)) {
                kind = BlockKind::table;
                // The delimiter row is known to exist because `startsTable` looked at line i + 1,
                // so the search for further rows starts after it.
                last = i + 1;
                while (last + 1 < count && tableRow(last + 1))
                    ++last;
            } else if (formulaOpening(i) && closing(i) >= 0) {
                // An opening without a closing "$$" falls through to the paragraph branch. The
                // closing line may be the opening line itself, as in "$$x$$".
                kind = BlockKind::blockLatex;
                last = closing(i);
            } else {
                // The first line is taken without a test, and the paragraph then grows until a
                // line that could start another block.
                while (last + 1 < count && !interrupts(last + 1))
                    ++last;
            }
            const qsizetype start = starts[size_t(i)];
            // The end includes the last line's break, so consecutive blocks cover the text with no
            // gap between them.
            const qsizetype end = starts[size_t(last)] + lines[size_t(last)].size();
            result.push_back(Block {kind, Range(start, end - start)});
            i = last + 1;
        }
        return result;
    }

private:
    QString trimmed(qsizetype i) const { return platform::trimmed(lines[size_t(i)]); }
    bool blank(qsizetype i) const { return trimmed(i).isEmpty(); }
    // Tested on the untrimmed line: a blank before the backticks means no fence. Anything may
    // follow them, so "```sh" closes a block as well as opening one.
    bool fence(qsizetype i) const { return lines[size_t(i)].startsWith(QStringLiteral("```")); }
    bool thematicBreak(qsizetype i) const
    {
        const QString t = trimmed(i);
        // The count comes first because it guarantees that `t[0]` exists.
        if (platform::graphemeClusterCount(t) < 3 || !(t[0] == u'-' || t[0] == u'*' || t[0] == u'_'))
            return false;
        // Whole characters are compared: in "---" followed by U+0301 the last one is a hyphen with
        // an accent, so the line is no break.
        for (const Range &c : platform::graphemeClusterRanges(t)) {
            if (t.mid(c.location, c.length) != t.left(1))
                return false;
        }
        return true;
    }
    /// The line's characters: its grapheme clusters, each as a string.
    const std::vector<QString> &characters(qsizetype i) const { return clusters[size_t(i)]; }
    // A position past the end matches nothing, which lets the scanning loops below run without
    // bounds checks of their own.
    static bool is(const std::vector<QString> &chars, size_t p, std::initializer_list<const char16_t *> any)
    {
        if (p >= chars.size())
            return false;
        for (const char16_t *one : any) {
            if (chars[p] == QString::fromUtf16(one))
                return true;
        }
        return false;
    }
    bool heading(qsizetype i) const
    {
        const std::vector<QString> &c = characters(i);
        size_t p = 0;
        while (is(c, p, {u" ", u"\t"}))
            ++p;
        size_t h = p;
        while (is(c, h, {u"#"}))
            ++h;
        // One to six hashes and then a space are needed. "####### " counts seven and fails, and a
        // tab after the hashes does not count as the space.
        return h - p >= 1 && h - p <= 6 && is(c, h, {u" "});
    }
    bool quote(qsizetype i) const
    {
        const std::vector<QString> &c = characters(i);
        size_t p = 0;
        // At most three blanks are skipped. With "    >" the scan stops at the fourth blank, which
        // is not ">", so the line is no quote.
        while (p < 3 && is(c, p, {u" ", u"\t"}))
            ++p;
        return is(c, p, {u">"});
    }
    bool list(qsizetype i) const
    {
        const std::vector<QString> &c = characters(i);
        size_t p = 0;
        while (is(c, p, {u" ", u"\t"}))
            ++p;
        size_t after = 0;
        if (is(c, p, {u"-", u"*", u"+"})) {
            after = p + 1;
        } else {
            size_t k = p;
            // A digit must be a character of exactly one code point. U+1D7D1 takes two UTF-16
            // units and passes, while "1" with a combining accent fails.
            const auto numeric = [&](size_t at) {
                return at < c.size() && platform::codePointLength(c[at], 0) == c[at].size()
                       && platform::isNumeric(platform::codePointAt(c[at], 0));
            };
            while (numeric(k))
                ++k;
            // One to nine digits and then "." or ")". For "1. " p is 0 and k is 1, so the blank is
            // looked for at index 2.
            if (k - p < 1 || k - p > 9 || !is(c, k, {u".", u")"}))
                return false;
            after = k + 1;
        }
        return is(c, after, {u" ", u"\t"});
    }
    bool tableRow(qsizetype i) const
    {
        const QString t = trimmed(i);
        const std::vector<Range> clusters = platform::graphemeClusterRanges(t);
        return clusters.size() >= 3 && t.mid(clusters.front().location, clusters.front().length) == QStringLiteral("|")
               && t.mid(clusters.back().location, clusters.back().length) == QStringLiteral("|");
    }
    bool delimiterRow(qsizetype i) const
    {
        if (!tableRow(i))
            return false;
        // Dropping one unit at each end removes exactly the two pipes, since `tableRow` has shown
        // that both outer characters are a bare "|".
        const QString inner = trimmed(i).mid(1).chopped(1);
        if (inner.isEmpty())
            return false;
        for (QChar c : inner) {
            if (c != u'-' && c != u':' && c != u'|' && c != u' ' && c != u'\t')
                return false;
        }
        return true;
    }
    bool startsTable(qsizetype i) const
    {
        return tableRow(i) && i + 1 < qsizetype(lines.size()) && delimiterRow(i + 1);
    }
    bool formulaOpening(qsizetype i) const { return trimmed(i).startsWith(QStringLiteral("$$")); }
    // Looks past the opening "$$" on its own line first, so "$$$" does not close itself but "$$$$"
    // does. On later lines "$$" counts at any position; -1 means there is none.
    qsizetype closing(qsizetype i) const
    {
        if (trimmed(i).mid(2).contains(QStringLiteral("$$")))
            return i;
        for (qsizetype k = i + 1; k < qsizetype(lines.size()); ++k) {
            if (lines[size_t(k)].contains(QStringLiteral("$$")))
                return k;
        }
        return -1;
    }
    // Must name the same conditions as the branches in `blocks()`; a kind added there but not here
    // would be swallowed by a preceding paragraph.
    bool interrupts(qsizetype i) const
    {
        return blank(i) || fence(i) || thematicBreak(i) || heading(i) || quote(i) || list(i) || startsTable(i)
               || (formulaOpening(i) && closing(i) >= 0);
    }

    std::vector<QString> lines;
    std::vector<std::vector<QString>> clusters;
    std::vector<qsizetype> starts;
};

TEST(BlockReference, FullParseMatchesTheLiteralLineRules)
{
    // The pieces are fragments that become block starts only in combination. U+0301 merges with
    // the character before it, and "\r" followed by "\n" becomes a single break.
    const char16_t *pieces[] = {u"# ", u"#", u"####### ", u"> ", u"    >", u"- ", u"-", u"1. ", u"\u0663) ",
                                u"\U0001D7D1. ", u"```", u"``", u"$$", u"$", u"|", u"| a |", u"|---|", u"|:|",
                                u"---", u"***", u"_", u"a", u"b c", u" ", u"\t", u"\u00a0", u"\u0301", u"\n", u"\n",
                                u"\n", u"\r\n", u"\r", u"\u2028", u"\u2029", u"\u0085"};
    // The fixed seed and the plain remainders give the same documents on every run, so a failure
    // can be reproduced.
    std::mt19937 rng(31337);
    for (int round = 0; round < 10000; ++round) {
        QString text;
        const int count = 1 + int(rng() % 30);
        for (int i = 0; i < count; ++i)
            text += QString::fromUtf16(pieces[rng() % std::size(pieces)]);
        ASSERT_EQ(Block::fullParse(text), LiteralSplit(text).blocks()) << printable(text);
    }
}

} // namespace
