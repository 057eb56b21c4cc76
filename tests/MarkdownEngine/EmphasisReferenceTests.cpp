// The emphasis pass and the node list, checked against a literal, slow rendering of their rules
// (one opener stack walked from the top for every closer; the node list built recursively) on
// random runs of delimiters, letters, spaces, punctuation and line feeds.
#include "MarkdownEngine/InlineParser.h"
#include "ParseTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace md;
using md::testing::printable;
using platform::Range;

namespace {

// The pair left and right bounds the part of the run not yet used: an opener loses characters from
// its right end and a closer from its left, so delimiters nearest the text go first.
// originalLength keeps the scanned length, which the rule of three needs even after part of the
// run is spent.
struct Run {
    char16_t c;
    qsizetype originalLength, left, right;
    bool canOpen, canClose;
    qsizetype line;
};

struct Emphasis {
    EmphasisKind kind;
    Range range, open, close;
};

bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Covers the four ASCII punctuation ranges only, which is enough because the random texts draw no
// punctuation beyond "*", "_" and ".".
bool isPunct(char16_t c)
{
    return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

std::vector<Emphasis> referenceEmphasis(const QString &text)
{
    std::vector<Run> runs;
    qsizetype line = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const char16_t c = text[i].unicode();
        if (c == u'\n')
            ++line;
        if (c != u'*' && c != u'_') {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && text[j] == c)
            ++j;
        // Both ends of the text count as a blank, so a run at the very start can open but not
        // close, and one at the very end can close but not open.
        const char16_t before = i > 0 ? text[i - 1].unicode() : u' ';
        const char16_t after = j < n ? text[j].unicode() : u' ';
        const bool left = !isSpace(after) && (!isPunct(after) || isSpace(before) || isPunct(before));
        const bool right = !isSpace(before) && (!isPunct(before) || isSpace(after) || isPunct(after));
        bool open = left, close = right;
        // An underscore run that could go both ways opens only after punctuation and closes only
        // before it. In "a_a" the run has a letter on each side, so it does neither, while "a*a"
        // could do both.
        if (c == u'_') {
            open = left && (!right || isPunct(before));
            close = right && (!left || isPunct(after));
        }
        runs.push_back(Run {c, j - i, i, j, open, close, line});
        i = j;
    }
    std::vector<Emphasis> found;
    std::vector<size_t> stack;
    for (size_t k = 0; k < runs.size(); ++k) {
        Run &closer = runs[k];
        if (closer.canClose) {
            // Walks down from the newest opener and tries each at most once per closer. In
            // "****a****" three characters pair on each side, giving [1,8), and the walk then
            // moves on, so the single characters left over are not paired with each other. Openers
            // of the other character are passed over but stay on the stack, which lets spans
            // cross.
            for (qsizetype pos = qsizetype(stack.size()) - 1; pos >= 0; --pos) {
                if (closer.right == closer.left)
                    break;
                Run &opener = runs[stack[size_t(pos)]];
                if (opener.c != closer.c)
                    continue;
                // An opener never matches across a line feed. Erasing at pos is fine in this loop
                // because the walk only goes down, so the positions still to visit do not shift.
                if (opener.line != closer.line || opener.right == opener.left) {
                    stack.erase(stack.begin() + pos);
                    continue;
                }
                // The rule of three uses the lengths as scanned. In "*a**a*" the middle run can
                // open and close, and 1 + 2 is divisible by 3, so it pairs with neither neighbour;
                // the outer stars then match each other as [0,6).
                const bool both = (opener.canOpen && opener.canClose) || (closer.canOpen && closer.canClose);
                const qsizetype sum = opener.originalLength + closer.originalLength;
                if (both && sum % 3 == 0 && !(opener.originalLength % 3 == 0 && closer.originalLength % 3 == 0))
                    continue;
                const qsizetype used = std::min({opener.right - opener.left, closer.right - closer.left, qsizetype(3)});
                const EmphasisKind kind = used == 1 ? EmphasisKind::italic : used == 2 ? EmphasisKind::bold : EmphasisKind::boldItalic;
                // For "**a**" the opener ends at 2, the closer starts at 3 and two characters are
                // used: the range is [0,5), with [0,2) and [3,5) as its delimiters.
                found.push_back(Emphasis {kind, Range(opener.right - used, closer.left + used - (opener.right - used)),
                                          Range(opener.right - used, used), Range(closer.left, used)});
                opener.right -= used;
                closer.left += used;
                if (opener.right == opener.left)
                    stack.erase(stack.begin() + pos);
            }
        }
        // A run becomes an opener only after it has tried to close, and only with what that left
        // of it, so it can never match itself.
        if (closer.canOpen && closer.right > closer.left)
            stack.push_back(k);
    }
    return found;
}

std::string span(Range r)
{
    return "[" + std::to_string(r.location) + "," + std::to_string(r.end()) + ")";
}

// Renders the window from a over length characters: the outermost spans in it, the gaps between
// them as text, and each span's inside by a recursive call with the same full list.
std::string referenceNodes(qsizetype a, qsizetype length, const std::vector<Emphasis> &spans)
{
    std::vector<const Emphasis *> inRange;
    for (const Emphasis &e : spans) {
        if (e.range.location >= a && e.range.end() <= a + length)
            inRange.push_back(&e);
    }
    std::vector<const Emphasis *> top;
    for (const Emphasis *s : inRange) {
        // Being nested means lying wholly between another span's delimiters. In "*a _b* c_" the
        // spans [0,6) and [3,9) cross, so neither is inside the other and both are listed at this
        // level.
        const bool inside = std::any_of(inRange.begin(), inRange.end(), [&](const Emphasis *e) {
            return e->range != s->range && e->open.end() <= s->range.location && s->range.end() <= e->close.location;
        });
        if (!inside)
            top.push_back(s);
    }
    std::stable_sort(top.begin(), top.end(),
                     [](const Emphasis *x, const Emphasis *y) { return x->range.location < y->range.location; });
    static const char *names[] = {"italic", "bold", "boldItalic"};
    std::string out;
    qsizetype cursor = a;
    auto add = [&](const std::string &piece) { out += (out.empty() ? "" : " ") + piece; };
    for (const Emphasis *s : top) {
        if (cursor < s->range.location)
            add("text" + span(Range(cursor, s->range.location - cursor)));
        add(names[int(s->kind)] + span(s->range) + "("
            + referenceNodes(s->open.end(), s->close.location - s->open.end(), spans) + ")");
        cursor = std::max(cursor, s->range.end());
    }
    if (cursor < a + length)
        add("text" + span(Range(cursor, a + length - cursor)));
    return out;
}

// Writes the parser's tree in exactly the form referenceNodes uses, so that a plain string
// comparison checks kinds, ranges and nesting at once.
std::string describe(const std::vector<InlineNode> &nodes)
{
    static const char *names[] = {"italic", "bold", "boldItalic"};
    std::string out;
    for (const InlineNode &node : nodes) {
        std::string piece = node.kind() == InlineNode::Kind::text
                                ? "text" + span(node.range())
                                : names[int(node.emphasisKind())] + span(node.range()) + "(" + describe(node.children()) + ")";
        out += (out.empty() ? "" : " ") + piece;
    }
    return out;
}

TEST(EmphasisReference, RandomDelimiterTextsMatchTheLiteralRules)
{
    // Stars, underscores and letters appear twice to make them twice as likely as the rest. The
    // modulus below leaves out the literal's closing null character.
    const char16_t alphabet[] = u"**__a a.\n";
    std::mt19937 rng(4242);
    int withEmphasis = 0;
    for (int round = 0; round < 20000; ++round) {
        QString text;
        const int length = 1 + int(rng() % 24);
        for (int i = 0; i < length; ++i)
            text += QChar(alphabet[rng() % (std::size(alphabet) - 1)]);
        const std::vector<Emphasis> expected = referenceEmphasis(text);
        withEmphasis += !expected.empty();
        ASSERT_EQ(describe(InlineParser::parse(text)), referenceNodes(0, text.size(), expected)) << printable(text);
    }
    // Guards against a test that passes on plain text alone: more than a quarter of the 20000
    // texts must contain emphasis.
    EXPECT_GT(withEmphasis, 5000);
}

} // namespace
