// The inline parser checked against a literal, slow rendering of its rules: forward searches from
// every position instead of remembered ones, one opener stack walked from the top for every closer,
// the node list built recursively. Random texts over the characters that matter.
#include "MarkdownEngine/InlineParser.h"
#include "ParseTestSupport.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

using namespace md;
using md::testing::printable;
using platform::Range;
using K = InlineNode::Kind;

namespace {

// Just these four characters count as whitespace for the flanking rules; other Unicode spaces
// count as ordinary characters.
bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// The four ASCII punctuation ranges, which include the delimiters and the backslash themselves. It
// decides both the flanking of delimiter runs and which characters a backslash can escape, so \a
// is no escape.
bool isPunct(char16_t c)
{
    return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

// One found construct. What first and second hold depends on the kind: content for code and LaTeX,
// the escaped character, alt and URL for an image, text and URL for a link, name and id for a wiki
// link. Emphasis uses the markers instead, and code leaves the markers empty.
struct RefSpan {
    K kind;
    Range range, first, second;
    bool hasId = false;
    std::vector<Range> markers;
    EmphasisKind emphasisKind = EmphasisKind::italic;
};

// A run of equal delimiters. [left, right) is the part not yet used: an opener is used up from its
// right end and a closer from its left end, so the units nearest the content go first. The
// original length is kept because the rule of three looks at it even after part of the run is
// gone.
struct Run {
    char16_t c;
    qsizetype originalLength, left, right;
    bool canOpen, canClose;
    qsizetype line;
};

// Finds the spans of one text in four passes that share the found list. Call spans() once per
// object, since the passes append to that list and never clear it.
class Literal {
public:
    explicit Literal(const QString &text) : t(text), n(text.size()) {}

    // The order sets precedence, because each later pass gives way to what is already found. In
    // `\*` within backticks the code span comes first, so the backslash inside it makes no escape;
    // a link that would cut into a code span is dropped; emphasis takes only the delimiters left
    // over.
    std::vector<RefSpan> spans()
    {
        codeSpans();
        escapes();
        structuralSpans();
        emphasis();
        return found;
    }

private:
    // Zero outside the text matches no delimiter, so the look-ahead and look-behind in
    // structural() need no bounds checks of their own.
    char16_t at(qsizetype i) const { return i >= 0 && i < n ? t[i].unicode() : 0; }

    // Scans the whole list for each position. It sees only finished passes, because the passes
    // that call it add their own results afterwards.
    bool claimed(qsizetype p) const
    {
        return std::any_of(found.begin(), found.end(), [&](const RefSpan &s) { return s.range.contains(p); });
    }

    // Gives -1 at a newline as well as at the end of the text, which is what keeps brackets, LaTeX
    // and strikethrough on one line.
    qsizetype firstOnLine(qsizetype from, char16_t c) const
    {
        for (qsizetype k = from; k < n; ++k) {
            if (t[k] == u'\n')
                return -1;
            if (t[k] == c)
                return k;
        }
        return -1;
    }

    // The search begins just after the opening parenthesis, hence a depth of 1. In [a](b(c)d) it
    // starts at 4, rises to 2 at 5, falls to 1 at 7 and reaches 0 at 9, so the URL is [4,9).
    qsizetype closingParen(qsizetype from) const
    {
        int depth = 1;
        for (qsizetype k = from; k < n; ++k) {
            if (t[k] == u'\n')
                return -1;
            if (t[k] == u'(')
                ++depth;
            if (t[k] == u')' && --depth == 0)
                return k;
        }
        return -1;
    }

    // An odd number of backslashes before the backtick escapes it; with an even number they escape
    // each other and the backtick counts.
    bool escapedBacktick(qsizetype i) const
    {
        qsizetype slashes = 0;
        while (i - slashes - 1 >= 0 && t[i - slashes - 1] == u'\\')
            ++slashes;
        return slashes % 2 == 1;
    }

    void codeSpans()
    {
        for (qsizetype i = 0; i < n;) {
            // Only the backtick right after the backslash is skipped. The next one has a backtick
            // before it, so it can start a run.
            if (t[i] != u'`' || escapedBacktick(i)) {
                ++i;
                continue;
            }
            qsizetype j = i;
            while (j < n && t[j] == u'`')
                ++j;
            const qsizetype length = j - i;
            // A run that touches the end of the text has nothing after it that could close it, and
            // no later run exists either.
            if (j >= n)
                return;
            qsizetype close = -1;
            for (qsizetype k = j; k < n;) {
                if (t[k] != u'`' || escapedBacktick(k)) {
                    ++k;
                    continue;
                }
                qsizetype m = k;
                while (m < n && t[m] == u'`')
                    ++m;
                // Runs are compared at full length, so in `` a ` b `` the single backtick does not
                // close the double opener.
                if (m - k == length) {
                    close = k;
                    break;
                }
                k = m;
            }
            // The whole run is skipped, not one backtick. In `` a `b` the second backtick would
            // otherwise open a span that closes at 5; instead the code span found is [5,8).
            if (close < 0) {
                i = j;
                continue;
            }
            Range content(j, close - j);
            // One space is dropped from each side unless the content is all spaces. For `` a ` b
            // `` the content [2,9) becomes [3,8), while two spaces between single backticks stay
            // [1,3).
            if (content.length >= 2 && t[j] == u' ' && t[close - 1] == u' '
                && QStringView(t).mid(j, close - j).count(u' ') != content.length)
                content = Range(j + 1, content.length - 2);
            found.push_back(RefSpan {K::code, Range(i, close + length - i), content, {}, false, {}});
            i = close + length;
        }
    }

    // Results are collected apart, so the check for claimed positions sees code spans only.
    void escapes()
    {
        std::vector<RefSpan> escapesFound;
        // Stopping one short keeps t[i + 1] in range and leaves a backslash at the very end as
        // plain text. For an empty text the bound is -1 and the loop does not run.
        for (qsizetype i = 0; i < n - 1;) {
            if (t[i] == u'\\' && !claimed(i) && isPunct(t[i + 1].unicode())) {
                escapesFound.push_back(RefSpan {K::escape, Range(i, 2), Range(i + 1, 1), {}, false, {Range(i, 1)}});
                // Stepping over both units stops an escaped backslash from starting an escape of
                // its own.
                i += 2;
            } else {
                ++i;
            }
        }
        found.insert(found.end(), escapesFound.begin(), escapesFound.end());
    }

    // Tries the constructs that can start at i, longer openers before the shorter ones they begin
    // with. A failed branch gives up on this position instead of trying a shorter opener; the
    // caller then moves on by one, so the second bracket of a failed [[ can still start a link.
    std::optional<RefSpan> structural(qsizetype i) const
    {
        const char16_t c0 = at(i), c1 = at(i + 1), c2 = at(i + 2);
        if (c0 == u'!' && c1 == u'[' && c2 == u'[') {
            const qsizetype c = firstOnLine(i + 3, u']');
            // The first ] on the line has to be the start of ]], so a target cannot contain a
            // single ]. An empty target is accepted.
            if (c < 0 || at(c + 1) != u']')
                return std::nullopt;
            return RefSpan {K::imageEmbed, Range(i, c + 2 - i), Range(i + 3, c - i - 3), {}, false, {Range(i, 3), Range(c, 2)}};
        }
        if (c0 == u'[' && c1 == u'[') {
            const qsizetype c = i + 2 < n ? firstOnLine(i + 2, u']') : -1;
            if (c < 0 || at(c + 1) != u']')
                return std::nullopt;
            RefSpan s {K::wikiLink, Range(i, c + 2 - i), Range(i + 2, c - i - 2), {}, false, {Range(i, 2), Range(c, 2)}};
            // The index is relative to i + 2 and only the first pipe splits. In [[a|b|c]] it is 1,
            // which gives the name [2,3) and the id [4,7), with the second pipe inside the id.
            const qsizetype pipe = QStringView(t).mid(i + 2, c - i - 2).indexOf(u'|');
            if (pipe >= 0) {
                s.first = Range(i + 2, pipe);
                s.second = Range(i + 3 + pipe, c - i - 3 - pipe);
                s.hasId = true;
            }
            return s;
        }
        if (c0 == u'!' && c1 == u'[') {
            const qsizetype c = i + 2 < n ? firstOnLine(i + 2, u']') : -1;
            // Only a missing bracket is refused here, so an image may have an empty alt text,
            // unlike a link, whose text must not be empty.
            if (c < 0 || at(c + 1) != u'(')
                return std::nullopt;
            const qsizetype r = closingParen(c + 2);
            // Covers both a missing parenthesis, which is -1, and an empty URL, where the closing
            // one sits right at c + 2.
            if (r <= c + 2)
                return std::nullopt;
            return RefSpan {K::image, Range(i, r + 1 - i), Range(i + 2, c - i - 2), Range(c + 2, r - c - 2), false,
                            {Range(i, 2), Range(c, 1), Range(c + 1, 1), Range(r, 1)}};
        }
        if (c0 == u'[') {
            const qsizetype c = i + 1 < n ? firstOnLine(i + 1, u']') : -1;
            // Refuses a missing bracket and an empty label in one comparison.
            if (c <= i + 1 || at(c + 1) != u'(')
                return std::nullopt;
            const qsizetype r = closingParen(c + 2);
            if (r <= c + 2)
                return std::nullopt;
            return RefSpan {K::link, Range(i, r + 1 - i), Range(i + 1, c - i - 1), Range(c + 2, r - c - 2), false,
                            {Range(i, 1), Range(c, 1), Range(c + 1, 1), Range(r, 1)}};
        }
        if (c0 == u'$' && c1 != u'$') {
            // A dollar that follows another dollar cannot open, and the line below refuses a
            // closer followed by one, so $$x$$ stays text.
            const qsizetype c = at(i - 1) == u'$' ? -1 : firstOnLine(i + 1, u'$');
            // Plausibility is asked of the parser itself, so this comparison is about where LaTeX
            // spans begin and end; a change to that rule moves both sides together.
            if (c <= i + 1 || at(c + 1) == u'$' || !InlineParser::isPlausibleLatex(QStringView(t).mid(i + 1, c - i - 1)))
                return std::nullopt;
            return RefSpan {K::inlineLatex, Range(i, c + 1 - i), Range(i + 1, c - i - 1), {}, false, {Range(i, 1), Range(c, 1)}};
        }
        if (c0 == u'~' && c1 == u'~') {
            // Opener and closer must be exactly two tildes, and the first tilde after the opener
            // decides: in ~~a~b~~ it is the lone one at 3, so there is no strikethrough.
            const qsizetype c = at(i - 1) == u'~' ? -1 : firstOnLine(i + 2, u'~');
            if (c < 0 || c + 1 >= n || c <= i + 2 || at(c + 1) != u'~' || at(c + 2) == u'~')
                return std::nullopt;
            return RefSpan {K::strikethrough, Range(i, c + 2 - i), Range(i + 2, c - i - 2), {}, false, {Range(i, 2), Range(c, 2)}};
        }
        return std::nullopt;
    }

    void structuralSpans()
    {
        std::vector<RefSpan> structuralFound;
        for (qsizetype i = 0; i < n;) {
            std::optional<RefSpan> s;
            if (!claimed(i))
                s = structural(i);
            // A candidate that touches any code span or escape is dropped whole. In [`a`](u) the
            // link [0,8) meets the code span [1,4), so the brackets remain text.
            const bool overlaps = s && std::any_of(found.begin(), found.end(), [&](const RefSpan &c) {
                                      return c.range.intersects(s->range);
                                  });
            if (!s || overlaps) {
                ++i;
                continue;
            }
            structuralFound.push_back(*s);
            // Jumping to the end keeps structural spans from overlapping each other; what lies
            // inside a link's text is parsed later, by literalParse.
            i = s->range.end();
        }
        found.insert(found.end(), structuralFound.begin(), structuralFound.end());
    }

    // First collects all delimiter runs with their ability to open and close, then pairs them.
    // Spans are added only in the second part, so they do not affect which positions count as
    // claimed in the first.
    void emphasis()
    {
        std::vector<Run> runs;
        qsizetype line = 0;
        for (qsizetype i = 0; i < n;) {
            const char16_t c = t[i].unicode();
            // Counted before the claimed check, so that a newline inside a code span also
            // separates lines.
            if (c == u'\n')
                ++line;
            if ((c != u'*' && c != u'_') || claimed(i)) {
                ++i;
                continue;
            }
            qsizetype j = i;
            while (j < n && t[j] == c)
                ++j;
            // Both ends of the text count as whitespace, so a run at the start can open and one at
            // the end can close.
            const char16_t before = i > 0 ? t[i - 1].unicode() : u' ';
            const char16_t after = j < n ? t[j].unicode() : u' ';
            // A run followed by whitespace cannot open and one preceded by whitespace cannot
            // close, which leaves * a * as text. Next to punctuation the other side must be
            // whitespace or punctuation too.
            const bool left = !isSpace(after) && (!isPunct(after) || isSpace(before) || isPunct(before));
            const bool right = !isSpace(before) && (!isPunct(before) || isSpace(after) || isPunct(after));
            bool open = left, close = right;
            // Underscores are stricter within words: in a_b_c both runs flank on both sides with
            // letters around them, so neither opens nor closes.
            if (c == u'_') {
                open = left && (!right || isPunct(before));
                close = right && (!left || isPunct(after));
            }
            runs.push_back(Run {c, j - i, i, j, open, close, line});
            i = j;
        }
        // Holds indices into the runs that may still open, the oldest at the bottom.
        std::vector<size_t> stack;
        for (size_t k = 0; k < runs.size(); ++k) {
            Run &closer = runs[k];
            if (closer.canClose) {
                // Walking down by index stays valid after an erase at pos, because only entries
                // above it move.
                for (qsizetype pos = qsizetype(stack.size()) - 1; pos >= 0; --pos) {
                    if (closer.right == closer.left)
                        break;
                    Run &opener = runs[stack[size_t(pos)]];
                    // The other delimiter is passed over but stays on the stack, which is what
                    // lets emphases cross: "*a _b* c_" gives [0,6) and [3,9).
                    if (opener.c != closer.c)
                        continue;
                    // Lines only grow from run to run, so an opener from an earlier line can never
                    // match again and is removed for good.
                    if (opener.line != closer.line || opener.right == opener.left) {
                        stack.erase(stack.begin() + pos);
                        continue;
                    }
                    const bool both = (opener.canOpen && opener.canClose) || (closer.canOpen && closer.canClose);
                    const qsizetype sum = opener.originalLength + closer.originalLength;
                    // The rule of three: when either run could both open and close, lengths that
                    // add up to a multiple of 3 do not pair unless both are multiples themselves.
                    // In a**b* the lengths are 2 and 1, so nothing pairs, and the opener stays for
                    // later closers.
                    if (both && sum % 3 == 0 && !(opener.originalLength % 3 == 0 && closer.originalLength % 3 == 0))
                        continue;
                    // At most three units are used from each side. For ****a**** that is 3, giving
                    // [1,8) and one unused star at each end.
                    const qsizetype used = std::min({opener.right - opener.left, closer.right - closer.left, qsizetype(3)});
                    RefSpan s {K::emphasis, Range(opener.right - used, closer.left + used - (opener.right - used)), {}, {},
                               false, {Range(opener.right - used, used), Range(closer.left, used)}};
                    s.emphasisKind = used == 1 ? EmphasisKind::italic : used == 2 ? EmphasisKind::bold : EmphasisKind::boldItalic;
                    found.push_back(s);
                    opener.right -= used;
                    closer.left += used;
                    if (opener.right == opener.left)
                        stack.erase(stack.begin() + pos);
                }
            }
            // Pushed only after it has tried to close, so a run cannot pair with itself, and only
            // with units left over.
            if (closer.canOpen && closer.right > closer.left)
                stack.push_back(k);
        }
    }

    // A reference, so the string must outlive the object; literalParse uses both within one
    // expression.
    const QString &t;
    qsizetype n;
    std::vector<RefSpan> found;
};

// Nested texts are parsed from position 0, and the offset turns their ranges back into positions
// in the outermost text.
std::string span(Range r, qsizetype offset)
{
    return "[" + std::to_string(r.location + offset) + "," + std::to_string(r.end() + offset) + ")";
}

// Needed ahead of literalNodes, which calls it for the text of links and strikethroughs and is
// called by it in turn.
std::string literalParse(const QString &text, qsizetype offset);

/// The emphasis whose content holds `s` whole, the smallest of them when several overlap (of two
/// equally long ones the later); none when no emphasis holds it.
const RefSpan *innermostHolder(const RefSpan &s, const std::vector<RefSpan> &spans)
{
    const RefSpan *holder = nullptr;
    for (const RefSpan &e : spans) {
        // Holding means lying between the two markers. A crossing emphasis starts inside but ends
        // outside, so it is held by neither and both become siblings.
        const bool holds = e.kind == K::emphasis && e.range != s.range && e.markers[0].end() <= s.range.location
                           && s.range.end() <= e.markers[1].location;
        if (holds
            && (!holder || e.range.length < holder->range.length
                || (e.range.length == holder->range.length && e.range.location > holder->range.location)))
            holder = &e;
    }
    return holder;
}

/// The node list over [a, a + length) of `text` holding the spans whose innermost holder is
/// `parent` (the top level when null), built recursively.
std::string literalNodes(const QString &text, qsizetype offset, qsizetype a, qsizetype length,
                         const std::vector<RefSpan> &spans, const RefSpan *parent)
{
    std::vector<const RefSpan *> top;
    for (const RefSpan &s : spans) {
        // Parents are compared by address, so every recursive call must pass on the same vector of
        // spans.
        if (innermostHolder(s, spans) == parent)
            top.push_back(&s);
    }
    // The spans come grouped by pass, not by position, and the text gaps below can be found only
    // in order of location.
    std::stable_sort(top.begin(), top.end(),
                     [](const RefSpan *x, const RefSpan *y) { return x->range.location < y->range.location; });
    static const char *names[] = {"italic", "bold", "boldItalic"};
    std::string out;
    qsizetype cursor = a;
    auto add = [&](const std::string &piece) { out += (out.empty() ? "" : " ") + piece; };
    for (const RefSpan *s : top) {
        // Text fills only real gaps; when a sibling overlaps the one before it, the cursor is
        // already past its start.
        if (cursor < s->range.location)
            add("text" + span(Range(cursor, s->range.location - cursor), offset));
        const std::string r = span(s->range, offset);
        switch (s->kind) {
        case K::code: add("code" + r + "c" + span(s->first, offset)); break;
        case K::escape: add("esc" + r); break;
        case K::image: add("image" + r + "alt" + span(s->first, offset) + "u" + span(s->second, offset)); break;
        case K::wikiLink:
            add("wiki" + r + "n" + span(s->first, offset) + (s->hasId ? "id" + span(s->second, offset) : std::string("noid")));
            break;
        case K::imageEmbed: add("embed" + r + "t" + span(s->first, offset)); break;
        case K::inlineLatex: add("latex" + r + "c" + span(s->first, offset)); break;
        case K::link:
            // The label is parsed as a text of its own. In [*a*](u) it is *a*, which gives italic
            // [0,3), and the offset of 1 makes that [1,4).
            add("link" + r + "t" + span(s->first, offset) + "u" + span(s->second, offset) + "("
                + literalParse(text.mid(s->first.location, s->first.length), offset + s->first.location) + ")");
            break;
        case K::strikethrough:
            add("strike" + r + "m" + span(s->markers[0], offset) + span(s->markers[1], offset) + "("
                + literalParse(text.mid(s->first.location, s->first.length), offset + s->first.location) + ")");
            break;
        // Unlike a link's label, the content is not parsed again: its children are picked from the
        // same span list, with this emphasis as the parent.
        case K::emphasis:
            add(names[int(s->emphasisKind)] + r + "m" + span(s->markers[0], offset) + span(s->markers[1], offset) + "("
                + literalNodes(text, offset, s->markers[0].end(), s->markers[1].location - s->markers[0].end(), spans,
                               s)
                + ")");
            break;
        case K::text: break;
        }
        // The maximum matters when siblings overlap and the later one ends first.
        cursor = std::max(cursor, s->range.end());
    }
    if (cursor < a + length)
        add("text" + span(Range(cursor, a + length - cursor), offset));
    return out;
}

std::string literalParse(const QString &text, qsizetype offset)
{
    if (text.isEmpty())
        return "";
    return literalNodes(text, offset, 0, text.size(), Literal(text).spans(), nullptr);
}

// Renders the parser's tree in the exact format that literalNodes writes, so the two must change
// together. The offset is 0 because the ranges are used as the parser gives them.
std::string describe(const std::vector<InlineNode> &nodes)
{
    static const char *names[] = {"italic", "bold", "boldItalic"};
    std::string out;
    auto add = [&](const std::string &piece) { out += (out.empty() ? "" : " ") + piece; };
    for (const InlineNode &node : nodes) {
        const std::string r = span(node.range(), 0);
        switch (node.kind()) {
        case K::text: add("text" + r); break;
        case K::code: add("code" + r + "c" + span(node.content(), 0)); break;
        case K::escape: add("esc" + r); break;
        case K::image: add("image" + r + "alt" + span(node.alt(), 0) + "u" + span(node.url(), 0)); break;
        case K::wikiLink:
            add("wiki" + r + "n" + span(node.name(), 0) + (node.id() ? "id" + span(*node.id(), 0) : std::string("noid")));
            break;
        case K::imageEmbed: add("embed" + r + "t" + span(node.target(), 0)); break;
        case K::inlineLatex: add("latex" + r + "c" + span(node.content(), 0)); break;
        case K::link:
            add("link" + r + "t" + span(node.textRange(), 0) + "u" + span(node.url(), 0) + "(" + describe(node.children())
                + ")");
            break;
        case K::strikethrough:
            add("strike" + r + "m" + span(node.markers()[0], 0) + span(node.markers()[1], 0) + "("
                + describe(node.children()) + ")");
            break;
        case K::emphasis:
            add(names[int(node.emphasisKind())] + r + "m" + span(node.markers()[0], 0) + span(node.markers()[1], 0) + "("
                + describe(node.children()) + ")");
            break;
        }
    }
    return out;
}

/// The tokens of a node list as the tokenizer defines them: depth first, a node before its
/// children, text nodes giving none.
void flatten(const std::vector<InlineNode> &nodes, std::vector<md::testing::TokenShape> &out)
{
    using T = MarkdownTokenKind;
    for (const InlineNode &node : nodes) {
        const std::vector<Range> markers = node.markers().toVector();
        switch (node.kind()) {
        case K::text:
            break;
        case K::code:
            // The markers are what lies between the range and the content, so a stripped space
            // belongs to them: for `` a ` b `` they are [0,3) and [8,11).
            out.push_back({T::inlineCode, node.range(), node.content(),
                           {Range(node.range().location, node.content().location - node.range().location),
                            Range(node.content().end(), node.range().end() - node.content().end())}});
            break;
        case K::emphasis: {
            static const T kinds[] = {T::italic, T::bold, T::boldItalic};
            out.push_back({kinds[int(node.emphasisKind())], node.range(),
                           Range(markers[0].end(), markers[1].location - markers[0].end()), markers});
            flatten(node.children(), out);
            break;
        }
        case K::link:
            out.push_back({T::link, node.range(), node.textRange(), markers});
            flatten(node.children(), out);
            break;
        case K::strikethrough:
            out.push_back({T::strikethrough, node.range(), Range(markers[0].end(), markers[1].location - markers[0].end()),
                           markers});
            flatten(node.children(), out);
            break;
        case K::image: out.push_back({T::imageLink, node.range(), node.alt(), markers}); break;
        case K::wikiLink: out.push_back({T::wikiLink, node.range(), node.name(), markers}); break;
        case K::imageEmbed: out.push_back({T::imageEmbed, node.range(), node.target(), markers}); break;
        case K::inlineLatex: out.push_back({T::inlineLatex, node.range(), node.content(), markers}); break;
        case K::escape: out.push_back({T::backslashEscape, node.range(), node.character(), markers}); break;
        }
    }
}

/// Compares on random texts made of `pieces`; answers the node kinds that turned up.
std::set<std::string> compareOnRandomTexts(const std::vector<QString> &pieces, int maxPieces, unsigned seed)
{
    // The standard fixes the output of this engine for a given seed, and taking remainders avoids
    // the library's distributions, whose results may differ, so a failing text comes up again on
    // the next run.
    std::mt19937 rng(seed);
    std::set<std::string> kinds;
    for (int round = 0; round < 10000; ++round) {
        QString text;
        const int count = 1 + int(rng() % unsigned(maxPieces));
        for (int i = 0; i < count; ++i)
            text += pieces[rng() % pieces.size()];
        const std::vector<InlineNode> nodes = InlineParser::parse(text);
        const std::string parsed = describe(nodes);
        EXPECT_EQ(parsed, literalParse(text, 0)) << printable(text);
        // The tokenizer builds its tokens from the spans, without the tree: the same list.
        std::vector<md::testing::TokenShape> flattened;
        flatten(nodes, flattened);
        std::vector<MarkdownToken> direct;
        InlineParser::appendTokens(text, 0, direct);
        EXPECT_EQ(md::testing::shapes(direct), flattened) << printable(text);
        // Stops at the first mismatch, so that a broken rule does not print thousands of failures.
        if (::testing::Test::HasFailure())
            break;
        for (const char *kind : {"code[", "esc[", "image[", "wiki[", "embed[", "latex[", "link[", "strike[", "italic[",
                                 "bold[", "boldItalic["}) {
            // A kind counts only at the start of a node: at the front of the string, after a space
            // or after an opening parenthesis. The bracket in the name keeps bold apart from
            // boldItalic.
            if (parsed.find(std::string(" ") + kind) != std::string::npos || parsed.rfind(kind, 0) == 0
                || parsed.find(std::string("(") + kind) != std::string::npos)
                kinds.insert(kind);
        }
    }
    return kinds;
}

std::vector<QString> piecesOf(std::initializer_list<const char16_t *> list)
{
    std::vector<QString> pieces;
    for (const char16_t *piece : list)
        pieces.push_back(QString::fromUtf16(piece));
    return pieces;
}

// A small alphabet makes long and crossing runs frequent, and repeating a piece raises its share.
// The dot tests the punctuation side of flanking and the newline the limit to one line. The exact
// set shows that all three emphasis kinds turned up and nothing else did.
TEST(InlineReference, DelimiterRunsMatchTheLiteralRules)
{
    const auto kinds = compareOnRandomTexts(piecesOf({u"*", u"*", u"_", u"_", u"a", u" ", u".", u"\n", u"**"}), 20, 4242);
    EXPECT_EQ(kinds, (std::set<std::string> {"italic[", "bold[", "boldItalic["}));
}

TEST(InlineReference, AllConstructsMatchTheLiteralRules)
{
    const auto kinds = compareOnRandomTexts(
        piecesOf({u"[", u"]", u"(", u")", u"![", u"[[", u"]]", u"![[", u"`", u"``", u"\\", u"$", u"~~", u"~", u"*", u"***",
                  u"_", u"a", u"b ", u" ", u"\n", u"|", u"x^2", u"5"}),
        16, 777);
    // All kinds in the search list have to occur, or the random texts would agree without having
    // reached some construct.
    EXPECT_EQ(kinds.size(), 11u) << ::testing::PrintToString(kinds);
}

// Backtick runs of three lengths beside backslashes and brackets stress run matching, escaped
// backticks and links cut by code spans. The kinds found are not checked here, only the agreement.
TEST(InlineReference, BracketsAndBackticksMatchTheLiteralRules)
{
    compareOnRandomTexts(piecesOf({u"`", u"``", u"```", u"\\", u"[", u"]", u"(", u")", u"!", u"a", u" "}), 20, 99);
}

} // namespace
