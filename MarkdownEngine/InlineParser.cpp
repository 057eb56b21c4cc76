#include "MarkdownEngine/InlineParser.h"

#include "MarkdownEngine/ParseText.h"
#include "platform/foundation/StringRules.h"

#include <algorithm>
#include <array>
#include <memory>
#include <type_traits>
#include <limits>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace md {

using platform::Range;
using namespace parsetext;

namespace {

// ---- Spans ---------------------------------------------------------------------------------

/// One construct found by a pass. `first` and `second` hold the variant's own ranges (content,
/// text, alt, name, target or character; url or id); an emphasis keeps its two delimiters in
/// `markers`.
struct Span {
    enum class Kind : quint8 { code, emphasis, link, image, wikiLink, imageEmbed, strikethrough, inlineLatex, escape };
    Kind kind = Kind::code;
    EmphasisKind emphasisKind = EmphasisKind::italic;
    bool hasId = false;
    Range range;
    Range first;
    Range second;
    MarkerRanges markers;

    qsizetype start() const { return range.location; }
    qsizetype end() const { return range.end(); }
    /// The emphasis content: from the end of the opening delimiters to the closing ones.
    qsizetype contentStart() const { return markers[0].end(); }
    qsizetype contentEnd() const { return markers[1].location; }
};

/// Ranges claimed by earlier passes, sorted by location and pairwise disjoint.
class Claims {
public:
    /// Works in `storage`, which it empties first (its capacity is reused).
    explicit Claims(std::vector<Range> &storage) : ranges(storage) { ranges.clear(); }

    /// Adds the ranges of spans[from..]: one pass's spans, found in order.
    void add(const std::vector<Span> &spans, size_t from)
    {
        const size_t middle = ranges.size();
        for (size_t i = from; i < spans.size(); ++i)
            ranges.push_back(spans[i].range);
        std::inplace_merge(ranges.begin(), ranges.begin() + qsizetype(middle), ranges.end(),
                           [](const Range &a, const Range &b) { return a.location < b.location; });
        cursor = 0;
    }

    /// Whether `p` lies in a claimed range; `p` must not decrease between calls (until `add`).
    bool containsForward(qsizetype p)
    {
        while (cursor < ranges.size() && ranges[cursor].end() <= p)
            ++cursor;
        return cursor < ranges.size() && ranges[cursor].location <= p;
    }

    bool overlaps(Range r) const
    {
        auto it = std::upper_bound(ranges.begin(), ranges.end(), r.location,
                                   [](qsizetype pos, const Range &c) { return pos < c.end(); });
        return it != ranges.end() && it->location < r.end() && r.length > 0;
    }

private:
    std::vector<Range> &ranges;
    size_t cursor = 0;
};

/// The first position at or after a start that holds one unit, remembered between calls so that
/// scans from nearby, mostly increasing starts cost linear time in total.
class NextUnit {
public:
    NextUnit(const char16_t *units, qsizetype length, char16_t wanted)
        : u(units), n(length), c(wanted), from(length), found(length)
    {
    }

    qsizetype operator()(qsizetype i)
    {
        if (i >= from && i <= found)
            return found;
        const qsizetype limit = i < from ? from : n;
        qsizetype k = i;
        while (k < limit && u[k] != c)
            ++k;
        if (k == limit && i < from) {
            from = i;
            return found;
        }
        from = i;
        found = k;
        return k;
    }

private:
    const char16_t *u;
    qsizetype n;
    char16_t c;
    qsizetype from;
    qsizetype found;
};

// ---- Trigger characters ----------------------------------------------------------------------

// Each pass only stops at a few ASCII characters; a table of them lets a pass skip plain text
// quickly, and a pass whose characters do not occur at all is not run.
enum Trigger : quint8 {
    backtickTrigger = 1 << 0,
    backslashTrigger = 1 << 1,
    structuralTrigger = 1 << 2, ///< "!", "[", "$", "~"
    delimiterTrigger = 1 << 3,  ///< "*", "_"
    lineFeedTrigger = 1 << 4,
};

constexpr std::array<quint8, 128> triggerTable = [] {
    std::array<quint8, 128> table {};
    table[size_t('`')] = backtickTrigger;
    table[size_t('\\')] = backslashTrigger;
    for (char c : {'!', '[', '$', '~'})
        table[size_t(c)] = structuralTrigger;
    table[size_t('*')] = delimiterTrigger;
    table[size_t('_')] = delimiterTrigger;
    table[size_t('\n')] = lineFeedTrigger;
    return table;
}();

inline quint8 triggerOf(char16_t c)
{
    return c < 128 ? triggerTable[c] : 0;
}

/// A run of one trigger character: [position, position + length).
struct TriggerEntry {
    qsizetype position;
    qsizetype length;
    char16_t character;
    quint8 trigger;
};

/// The positions of every trigger character of a text, found in one vectorised pass and kept as
/// runs of one character, so that each parsing pass walks these few runs instead of every unit.
class TriggerIndex {
public:
    /// Indexes the text into `storage`, which it empties first (its capacity is reused).
    TriggerIndex(const char16_t *u, qsizetype n, std::vector<TriggerEntry> &storage) : entries(storage), length(n)
    {
        entries.clear();
        qsizetype i = 0;
#if defined(__SSE2__)
        const __m128i wanted[] = {_mm_set1_epi16('`'), _mm_set1_epi16('\\'), _mm_set1_epi16('!'),
                                  _mm_set1_epi16('['), _mm_set1_epi16('$'),  _mm_set1_epi16('~'),
                                  _mm_set1_epi16('*'), _mm_set1_epi16('_'),  _mm_set1_epi16('\n')};
        for (; i + 8 <= n; i += 8) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(u + i));
            __m128i hit = _mm_cmpeq_epi16(units, wanted[0]);
            for (int w = 1; w < 9; ++w)
                hit = _mm_or_si128(hit, _mm_cmpeq_epi16(units, wanted[w]));
            unsigned bits = unsigned(_mm_movemask_epi8(hit));
            while (bits) {
                const int bit = __builtin_ctz(bits);
                record(u, i + bit / 2);
                bits &= ~(3u << bit);
            }
        }
#endif
        for (; i < n; ++i) {
            if (triggerOf(u[i]))
                record(u, i);
        }
    }

    /// Which trigger classes occur at all.
    quint8 present() const { return classes; }
    /// Number of trigger characters; every span holds at least two of them, or one escape.
    qsizetype count() const { return characters; }

    /// Walks the positions of one pass; queries must not go backwards.
    class Cursor {
    public:
        Cursor(const TriggerIndex &index, quint8 mask) : index(index), mask(mask) {}

        /// The first position at or after `i` holding a character of the pass, or the length.
        qsizetype next(qsizetype i)
        {
            const std::vector<TriggerEntry> &entries = index.entries;
            while (k < entries.size()
                   && (entries[k].position + entries[k].length <= i || !(entries[k].trigger & mask)))
                ++k;
            return k < entries.size() ? std::max(entries[k].position, i) : index.length;
        }

    private:
        const TriggerIndex &index;
        quint8 mask;
        size_t k = 0;
    };

private:
    void record(const char16_t *u, qsizetype i)
    {
        ++characters;
        if (!entries.empty()) {
            TriggerEntry &last = entries.back();
            if (last.position + last.length == i && last.character == u[i]) {
                ++last.length;
                return;
            }
        }
        const quint8 trigger = triggerOf(u[i]);
        entries.push_back(TriggerEntry {i, 1, u[i], trigger});
        classes |= trigger;
    }

    std::vector<TriggerEntry> &entries;
    qsizetype length;
    qsizetype characters = 0;
    quint8 classes = 0;
};

// ---- Pass 1: code spans ----------------------------------------------------------------------

Range trimmedCodeContent(const char16_t *u, Range content)
{
    if (content.length < 2 || u[content.location] != u' ' || u[content.end() - 1] != u' ')
        return content;
    for (qsizetype i = content.location; i < content.end(); ++i) {
        if (u[i] != u' ')
            return Range(content.location + 1, content.length - 2);
    }
    return content;
}

void codeSpans(const char16_t *u, qsizetype n, const TriggerIndex &triggers, std::vector<Span> &out)
{
    // The backtick runs the scan can stop at: a run whose first backtick is escaped by an odd
    // number of backslashes starts one unit later. Pairing each run with the next run of the
    // same length replaces the forward search, so that many unclosed runs stay linear.
    struct Run {
        qsizetype start;
        qsizetype length;
    };
    std::vector<Run> runs;
    TriggerIndex::Cursor backticks(triggers, backtickTrigger);
    for (qsizetype i = backticks.next(0); i < n; i = backticks.next(i)) {
        qsizetype j = i;
        while (j < n && u[j] == u'`')
            ++j;
        qsizetype slashes = 0;
        while (i - slashes - 1 >= 0 && u[i - slashes - 1] == u'\\')
            ++slashes;
        const qsizetype start = (slashes % 2 == 1) ? i + 1 : i;
        if (start < j)
            runs.push_back(Run {start, j - start});
        i = j;
    }
    if (runs.empty())
        return;
    std::vector<qsizetype> nextSame(runs.size(), -1);
    // The later run of each length seen so far: short runs in an array, long ones in a map.
    std::array<qsizetype, 16> lastShort;
    lastShort.fill(-1);
    std::unordered_map<qsizetype, qsizetype> lastLong;
    for (qsizetype k = qsizetype(runs.size()) - 1; k >= 0; --k) {
        const qsizetype length = runs[size_t(k)].length;
        if (length < qsizetype(lastShort.size())) {
            nextSame[size_t(k)] = lastShort[size_t(length)];
            lastShort[size_t(length)] = k;
            continue;
        }
        auto it = lastLong.find(length);
        if (it != lastLong.end()) {
            nextSame[size_t(k)] = it->second;
            it->second = k;
        } else {
            lastLong.emplace(length, k);
        }
    }
    for (qsizetype k = 0; k < qsizetype(runs.size());) {
        const Run &open = runs[size_t(k)];
        const qsizetype j = open.start + open.length;
        if (j >= n)
            break;
        const qsizetype close = nextSame[size_t(k)];
        if (close < 0) {
            ++k;
            continue;
        }
        const Run &closing = runs[size_t(close)];
        Span span;
        span.kind = Span::Kind::code;
        span.range = Range(open.start, closing.start + closing.length - open.start);
        span.first = trimmedCodeContent(u, Range(j, closing.start - j));
        out.push_back(span);
        k = close + 1;
    }
}

// ---- Pass 2: escapes -------------------------------------------------------------------------

void escapes(const char16_t *u, qsizetype n, const TriggerIndex &triggers, Claims &claims, std::vector<Span> &out)
{
    TriggerIndex::Cursor backslashes(triggers, backslashTrigger);
    for (qsizetype i = backslashes.next(0); i < n - 1; i = backslashes.next(i)) {
        if (!claims.containsForward(i) && isAsciiPunctuation(u[i + 1])) {
            Span span;
            span.kind = Span::Kind::escape;
            span.range = Range(i, 2);
            span.first = Range(i + 1, 1);
            span.markers = {Range(i, 1)};
            out.push_back(span);
            i += 2;
        } else {
            ++i;
        }
    }
}

// ---- Pass 3: structural spans ----------------------------------------------------------------

class StructuralReader {
public:
    StructuralReader(const char16_t *units, qsizetype length)
        : u(units), n(length), nextBracket(units, length, u']'), nextPipe(units, length, u'|'),
          nextLineFeed(units, length, u'\n'), nextDollar(units, length, u'$'), nextTilde(units, length, u'~')
    {
    }

    bool at(qsizetype i, Span &span)
    {
        const char16_t c0 = u[i];
        if (c0 != u'!' && c0 != u'[' && c0 != u'$' && c0 != u'~')
            return false;
        const char16_t c1 = i + 1 < n ? u[i + 1] : 0;
        const char16_t c2 = i + 2 < n ? u[i + 2] : 0;
        span = Span {};
        if (c0 == u'!' && c1 == u'[' && c2 == u'[')
            return imageEmbedSpan(i, span);
        if (c0 == u'[' && c1 == u'[')
            return wikiLinkSpan(i, span);
        if (c0 == u'!' && c1 == u'[')
            return imageSpan(i, span);
        if (c0 == u'[')
            return linkSpan(i, span);
        if (c0 == u'$' && c1 != u'$')
            return inlineLatexSpan(i, span);
        if (c0 == u'~' && c1 == u'~')
            return strikethroughSpan(i, span);
        return false;
    }

private:
    /// The first unit `c` from `from` on the same line; -1 when a line feed or the end comes first.
    qsizetype onLine(NextUnit &next, qsizetype from)
    {
        if (from >= n)
            return -1;
        const qsizetype k = next(from);
        if (k >= n || nextLineFeed(from) < k)
            return -1;
        return k;
    }

    /// The first "]" of a "]]" from `from` on the same line; -1 when the first "]" is alone.
    qsizetype closingDoubleBracket(qsizetype from)
    {
        const qsizetype c = onLine(nextBracket, from);
        if (c < 0 || c + 1 >= n || u[c + 1] != u']')
            return -1;
        return c;
    }

    /// The ")" that closes the "(" at `open` (nesting counted, on the same line), or -1.
    qsizetype closingParenthesis(qsizetype open)
    {
        // Which ")" closes a "(" depends only on the text after it, so one stack-matching sweep
        // from the asked "(" to its line's end answers every later "(" of that line too. The
        // readers ask at positions that do not go backwards, which keeps the sweeps linear.
        if (open < matchedFrom || open >= matchedTo)
            matchParenthesesFrom(open);
        auto it = std::lower_bound(openings.begin(), openings.end(), open,
                                   [](const std::pair<qsizetype, qsizetype> &e, qsizetype pos) { return e.first < pos; });
        return (it != openings.end() && it->first == open) ? it->second : -1;
    }

    void matchParenthesesFrom(qsizetype from)
    {
        openings.clear();
        std::vector<size_t> stack;
        qsizetype i = from;
        for (; i < n && u[i] != u'\n'; ++i) {
            const char16_t c = u[i];
            if (c == u'(') {
                stack.push_back(openings.size());
                openings.emplace_back(i, -1);
            } else if (c == u')' && !stack.empty()) {
                openings[stack.back()].second = i;
                stack.pop_back();
            }
        }
        matchedFrom = from;
        matchedTo = i;
    }

    bool imageEmbedSpan(qsizetype i, Span &span)
    {
        const qsizetype c = closingDoubleBracket(i + 3);
        if (c < 0)
            return false;
        span.kind = Span::Kind::imageEmbed;
        span.range = Range(i, c + 2 - i);
        span.first = Range(i + 3, c - i - 3);
        span.markers = {Range(i, 3), Range(c, 2)};
        return true;
    }

    bool wikiLinkSpan(qsizetype i, Span &span)
    {
        if (i + 2 >= n)
            return false;
        const qsizetype c = onLine(nextBracket, i + 2);
        if (c < 0 || c + 1 >= n || u[c + 1] != u']')
            return false;
        const qsizetype pipe = nextPipe(i + 2);
        span.kind = Span::Kind::wikiLink;
        span.range = Range(i, c + 2 - i);
        span.markers = {Range(i, 2), Range(c, 2)};
        if (pipe < c) {
            span.first = Range(i + 2, pipe - i - 2);
            span.second = Range(pipe + 1, c - pipe - 1);
            span.hasId = true;
        } else {
            span.first = Range(i + 2, c - i - 2);
        }
        return true;
    }

    /// Shared tail of links and images: "(" right after the "]" at c, a closing ")" and a
    /// non-empty destination; answers the ")" or -1.
    qsizetype destinationEnd(qsizetype c)
    {
        if (c + 1 >= n || u[c + 1] != u'(')
            return -1;
        const qsizetype r = closingParenthesis(c + 1);
        return r > c + 2 ? r : -1;
    }

    bool imageSpan(qsizetype i, Span &span)
    {
        if (i + 2 >= n)
            return false;
        const qsizetype c = onLine(nextBracket, i + 2);
        if (c < 0)
            return false;
        const qsizetype r = destinationEnd(c);
        if (r < 0)
            return false;
        span.kind = Span::Kind::image;
        span.range = Range(i, r + 1 - i);
        span.first = Range(i + 2, c - i - 2);
        span.second = Range(c + 2, r - c - 2);
        span.markers = {Range(i, 2), Range(c, 1), Range(c + 1, 1), Range(r, 1)};
        return true;
    }

    bool linkSpan(qsizetype i, Span &span)
    {
        if (i + 1 >= n)
            return false;
        const qsizetype c = onLine(nextBracket, i + 1);
        if (c <= i + 1)
            return false;
        const qsizetype r = destinationEnd(c);
        if (r < 0)
            return false;
        span.kind = Span::Kind::link;
        span.range = Range(i, r + 1 - i);
        span.first = Range(i + 1, c - i - 1);
        span.second = Range(c + 2, r - c - 2);
        span.markers = {Range(i, 1), Range(c, 1), Range(c + 1, 1), Range(r, 1)};
        return true;
    }

    bool inlineLatexSpan(qsizetype i, Span &span)
    {
        if (i > 0 && u[i - 1] == u'$')
            return false;
        const qsizetype c = onLine(nextDollar, i + 1);
        if (c <= i + 1)
            return false;
        if (c + 1 < n && u[c + 1] == u'$')
            return false;
        if (!InlineParser::isPlausibleLatex(QStringView(u + i + 1, c - i - 1)))
            return false;
        span.kind = Span::Kind::inlineLatex;
        span.range = Range(i, c + 1 - i);
        span.first = Range(i + 1, c - i - 1);
        span.markers = {Range(i, 1), Range(c, 1)};
        return true;
    }

    bool strikethroughSpan(qsizetype i, Span &span)
    {
        if (i > 0 && u[i - 1] == u'~')
            return false;
        const qsizetype c = onLine(nextTilde, i + 2);
        if (c < 0 || c + 1 >= n || c <= i + 2 || u[c + 1] != u'~')
            return false;
        if (c + 2 < n && u[c + 2] == u'~')
            return false;
        span.kind = Span::Kind::strikethrough;
        span.range = Range(i, c + 2 - i);
        span.first = Range(i + 2, c - i - 2);
        span.markers = {Range(i, 2), Range(c, 2)};
        return true;
    }

    const char16_t *u;
    qsizetype n;
    NextUnit nextBracket;
    NextUnit nextPipe;
    NextUnit nextLineFeed;
    NextUnit nextDollar;
    NextUnit nextTilde;
    qsizetype matchedFrom = 0;
    qsizetype matchedTo = 0;
    std::vector<std::pair<qsizetype, qsizetype>> openings;
};

void structuralSpans(const char16_t *u, qsizetype n, const TriggerIndex &triggers, Claims &claims,
                     std::vector<Span> &out)
{
    StructuralReader reader(u, n);
    Span span;
    TriggerIndex::Cursor openings(triggers, structuralTrigger);
    for (qsizetype i = openings.next(0); i < n; i = openings.next(i)) {
        if (claims.containsForward(i)) {
            ++i;
            continue;
        }
        if (!reader.at(i, span) || claims.overlaps(span.range)) {
            ++i;
            continue;
        }
        out.push_back(span);
        i = span.end();
    }
}

// ---- Pass 4: emphasis ------------------------------------------------------------------------

struct DelimRun {
    char16_t character;
    qsizetype originalLength;
    qsizetype leftEdge;
    qsizetype rightEdge;
    bool canOpen;
    bool canClose;
    qsizetype lineIdx;
};

bool isDelimiterWhitespace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

void delimiterRuns(const char16_t *u, qsizetype n, const TriggerIndex &triggers, Claims &claims,
                   std::vector<DelimRun> &runs)
{
    runs.clear();
    qsizetype line = 0;
    TriggerIndex::Cursor delimiters(triggers, delimiterTrigger | lineFeedTrigger);
    for (qsizetype i = delimiters.next(0); i < n; i = delimiters.next(i)) {
        const char16_t c = u[i];
        if (c == u'\n') {
            ++line;
            ++i;
            continue;
        }
        if ((c != u'*' && c != u'_') || claims.containsForward(i)) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && u[j] == c)
            ++j;
        const char16_t before = i > 0 ? u[i - 1] : u' ';
        const char16_t after = j < n ? u[j] : u' ';
        const bool beforeSpace = isDelimiterWhitespace(before);
        const bool afterSpace = isDelimiterWhitespace(after);
        const bool beforePunct = isAsciiPunctuation(before);
        const bool afterPunct = isAsciiPunctuation(after);
        const bool left = !afterSpace && (!afterPunct || beforeSpace || beforePunct);
        const bool right = !beforeSpace && (!beforePunct || afterSpace || afterPunct);
        bool canOpen = left;
        bool canClose = right;
        if (c == u'_') {
            canOpen = left && (!right || beforePunct);
            canClose = right && (!left || afterPunct);
        }
        runs.push_back(DelimRun {c, j - i, i, j, canOpen, canClose, line});
        i = j;
    }
}

/// Matches closers with openers. Semantically a walk down one opener stack per closer, passing
/// over openers of the other character and those the rule of three rules out; kept linear by
/// holding the openers in one stack per character and per class (both-flanking or not, length
/// modulo 3), since whether an opener is passed over depends on its class alone. Emphasis never
/// spans a line feed, so the stacks are emptied at each new line.
class EmphasisMatcher {
public:
    EmphasisMatcher(std::vector<DelimRun> &delimiterRuns, std::vector<qsizetype> &links)
        : runs(delimiterRuns), below(links)
    {
        below.assign(runs.size(), -1);
        tops.fill(-1);
    }

    void run(std::vector<Span> &out)
    {
        qsizetype currentLine = -1;
        for (qsizetype k = 0; k < qsizetype(runs.size()); ++k) {
            DelimRun &run = runs[size_t(k)];
            if (run.lineIdx != currentLine) {
                tops.fill(-1);
                currentLine = run.lineIdx;
            }
            if (run.canClose)
                matchCloser(k, out);
            if (run.canOpen && run.rightEdge > run.leftEdge) {
                const int stack = stackOf(run);
                below[size_t(k)] = tops[size_t(stack)];
                tops[size_t(stack)] = k;
            }
        }
    }

private:
    static constexpr int classCount = 6;

    static int classOf(const DelimRun &run)
    {
        return (run.canOpen && run.canClose ? 3 : 0) + int(run.originalLength % 3);
    }

    static int stackOf(const DelimRun &run)
    {
        return (run.character == u'*' ? 0 : classCount) + classOf(run);
    }

    /// The rule of three for an opener of class `openerClass` against `closer`.
    static bool passesOver(int openerClass, const DelimRun &closer)
    {
        const bool openerBoth = openerClass >= 3;
        const qsizetype openerMod = openerClass % 3;
        const bool closerBoth = closer.canOpen && closer.canClose;
        const qsizetype closerMod = closer.originalLength % 3;
        return (openerBoth || closerBoth) && (openerMod + closerMod) % 3 == 0 && !(openerMod == 0 && closerMod == 0);
    }

    void matchCloser(qsizetype closerIndex, std::vector<Span> &out)
    {
        DelimRun &closer = runs[size_t(closerIndex)];
        const int base = closer.character == u'*' ? 0 : classCount;
        std::array<qsizetype, classCount> cursor {};
        std::array<qsizetype, classCount> above {};
        for (int c = 0; c < classCount; ++c) {
            cursor[size_t(c)] = passesOver(c, closer) ? -1 : tops[size_t(base + c)];
            above[size_t(c)] = -1;
        }
        while (closer.rightEdge > closer.leftEdge) {
            int best = -1;
            for (int c = 0; c < classCount; ++c) {
                if (cursor[size_t(c)] >= 0 && (best < 0 || cursor[size_t(c)] > cursor[size_t(best)]))
                    best = c;
            }
            if (best < 0)
                return;
            const qsizetype openerIndex = cursor[size_t(best)];
            DelimRun &opener = runs[size_t(openerIndex)];
            const qsizetype used = std::min({opener.rightEdge - opener.leftEdge, closer.rightEdge - closer.leftEdge,
                                             qsizetype(3)});
            Span span;
            span.kind = Span::Kind::emphasis;
            span.emphasisKind = used == 1 ? EmphasisKind::italic : used == 2 ? EmphasisKind::bold : EmphasisKind::boldItalic;
            span.range = Range(opener.rightEdge - used, closer.leftEdge + used - (opener.rightEdge - used));
            span.markers = {Range(opener.rightEdge - used, used), Range(closer.leftEdge, used)};
            out.push_back(span);
            opener.rightEdge -= used;
            closer.leftEdge += used;
            const qsizetype next = below[size_t(openerIndex)];
            if (opener.rightEdge == opener.leftEdge) {
                if (above[size_t(best)] < 0)
                    tops[size_t(base + best)] = next;
                else
                    below[size_t(above[size_t(best)])] = next;
            } else {
                above[size_t(best)] = openerIndex;
            }
            cursor[size_t(best)] = next;
        }
    }

    std::vector<DelimRun> &runs;
    std::vector<qsizetype> &below;
    std::array<qsizetype, 2 * classCount> tops {};
};

// ---- Building the node list ------------------------------------------------------------------

/// The spans of one text and the nesting the node list gives them: which spans are top-level
/// nodes and which are children of each emphasis, each list in order of start.
struct SpanForest {
    std::vector<Span> spans;
    std::vector<qsizetype> order; ///< span indices, stably sorted by start
    std::vector<qsizetype> roots;
    size_t firstEmphasis = 0;                     ///< emphases are spans[firstEmphasis..]
    std::vector<std::vector<qsizetype>> children; ///< per emphasis

    std::vector<qsizetype> &childrenOf(qsizetype emphasis) { return children[size_t(emphasis) - firstEmphasis]; }
    const std::vector<qsizetype> &childrenOf(qsizetype emphasis) const
    {
        return children[size_t(emphasis) - firstEmphasis];
    }
};

/// Working buffers of one parse, reused from parse to parse on the same thread so that the many
/// small blocks of a document cost no allocations. A link's text is parsed while its outer parse
/// is still under way, so there is one set per nesting level.
struct Scratch {
    SpanForest forest;
    std::vector<TriggerEntry> triggers;
    std::vector<Range> claims;
    std::vector<DelimRun> runs;
    std::vector<qsizetype> below;
    std::vector<qsizetype> open;

    /// Drops buffers a huge text made huge, so that one large note does not pin its memory.
    void trim()
    {
        constexpr size_t keep = 1 << 14;
        auto release = [](auto &v) {
            if (v.capacity() > keep)
                std::decay_t<decltype(v)>().swap(v);
        };
        release(forest.spans);
        release(forest.order);
        release(forest.roots);
        release(forest.children);
        release(triggers);
        release(claims);
        release(runs);
        release(below);
        release(open);
    }
};

class ScratchLease {
public:
    ScratchLease()
    {
        if (pool().size() <= depth())
            pool().push_back(std::make_unique<Scratch>());
        scratch = pool()[depth()++].get();
    }
    ~ScratchLease()
    {
        scratch->trim();
        --depth();
    }
    ScratchLease(const ScratchLease &) = delete;
    ScratchLease &operator=(const ScratchLease &) = delete;

    Scratch &operator*() const { return *scratch; }
    Scratch *operator->() const { return scratch; }

private:
    static std::vector<std::unique_ptr<Scratch>> &pool()
    {
        thread_local std::vector<std::unique_ptr<Scratch>> scratches;
        return scratches;
    }
    static size_t &depth()
    {
        thread_local size_t level = 0;
        return level;
    }

    Scratch *scratch;
};

/// Runs the four passes. `passEnds` receives where the spans of the first three passes end in
/// `spans`; the emphases follow them.
void findSpans(const char16_t *u, qsizetype n, Scratch &scratch, std::vector<Span> &spans,
               std::array<size_t, 3> &passEnds)
{
    const TriggerIndex triggers(u, n, scratch.triggers);
    const quint8 present = triggers.present();
    spans.reserve(size_t(triggers.count() / 2 + 1));
    Claims claims(scratch.claims);
    if (present & backtickTrigger)
        codeSpans(u, n, triggers, spans);
    passEnds[0] = spans.size();
    claims.add(spans, 0);
    if (present & backslashTrigger)
        escapes(u, n, triggers, claims, spans);
    passEnds[1] = spans.size();
    claims.add(spans, passEnds[0]);
    if (present & structuralTrigger)
        structuralSpans(u, n, triggers, claims, spans);
    passEnds[2] = spans.size();
    claims.add(spans, passEnds[1]);
    if (present & delimiterTrigger) {
        delimiterRuns(u, n, triggers, claims, scratch.runs);
        if (!scratch.runs.empty())
            EmphasisMatcher(scratch.runs, scratch.below).run(spans);
    }
}

bool insideEmphasis(const Span &inner, const Span &emphasis)
{
    return emphasis.range != inner.range && emphasis.contentStart() <= inner.start()
           && inner.end() <= emphasis.contentEnd();
}

/// The smallest of the emphases entered so far, over the sorted ends of their content: answers,
/// for a bound, the smallest emphasis whose content ends at or after it.
class HolderTree {
public:
    /// Smaller range first; of two equal ones the one that starts later.
    struct Candidate {
        qsizetype length = std::numeric_limits<qsizetype>::max();
        qsizetype start = 0;
        qsizetype index = -1;
        bool operator<(const Candidate &other) const
        {
            return length != other.length ? length < other.length : start > other.start;
        }
    };

    explicit HolderTree(size_t count) : leaves(std::max<size_t>(count, 1)), best(2 * leaves) {}

    void enter(size_t position, Candidate candidate)
    {
        size_t node = position + leaves;
        best[node] = std::min(best[node], candidate);
        for (node >>= 1; node > 0; node >>= 1)
            best[node] = std::min(best[2 * node], best[2 * node + 1]);
    }

    /// The smallest candidate entered at a position at or after `from`.
    Candidate smallestFrom(size_t from) const
    {
        Candidate found;
        for (size_t lo = from + leaves, hi = 2 * leaves; lo < hi; lo >>= 1, hi >>= 1) {
            if (lo & 1)
                found = std::min(found, best[lo++]);
            if (hi & 1)
                found = std::min(found, best[--hi]);
        }
        return found;
    }

private:
    size_t leaves;
    std::vector<Candidate> best;
};

/// The nesting for the general case, where some emphases overlap without nesting. A span that
/// several emphases hold whole becomes the child of the smallest of them only (the innermost),
/// so that every span gives one node however the emphases cross; a span no emphasis holds is
/// top-level. When emphases only nest, the smallest holder is the one directly around the span,
/// as in the laminar sweep. One sweep in order of start, with the emphases entered once their
/// content has begun and looked up by the end of their content.
void nestGenerally(SpanForest &forest)
{
    const std::vector<Span> &spans = forest.spans;
    std::vector<qsizetype> emphases(spans.size() - forest.firstEmphasis);
    for (size_t i = 0; i < emphases.size(); ++i)
        emphases[i] = qsizetype(forest.firstEmphasis + i);
    std::sort(emphases.begin(), emphases.end(), [&](qsizetype a, qsizetype b) {
        return spans[size_t(a)].contentStart() < spans[size_t(b)].contentStart();
    });
    std::vector<qsizetype> contentEnds(emphases.size());
    for (size_t i = 0; i < emphases.size(); ++i)
        contentEnds[i] = spans[size_t(emphases[i])].contentEnd();
    std::sort(contentEnds.begin(), contentEnds.end());
    contentEnds.erase(std::unique(contentEnds.begin(), contentEnds.end()), contentEnds.end());
    const auto positionOfEnd = [&](qsizetype end) {
        return size_t(std::lower_bound(contentEnds.begin(), contentEnds.end(), end) - contentEnds.begin());
    };

    HolderTree tree(contentEnds.size());
    size_t entered = 0;
    for (qsizetype index : forest.order) {
        const Span &span = spans[size_t(index)];
        for (; entered < emphases.size() && spans[size_t(emphases[entered])].contentStart() <= span.start(); ++entered) {
            const Span &emphasis = spans[size_t(emphases[entered])];
            tree.enter(positionOfEnd(emphasis.contentEnd()),
                       {emphasis.range.length, emphasis.start(), emphases[entered]});
        }
        const qsizetype holder = tree.smallestFrom(positionOfEnd(span.end())).index;
        (holder < 0 ? forest.roots : forest.childrenOf(holder)).push_back(index);
    }
}

/// The nesting when every two spans are either disjoint or one lies inside the other's content:
/// a single sweep with a stack of open emphases. Answers false when the spans are not so nested.
bool nestLaminar(SpanForest &forest, std::vector<qsizetype> &open)
{
    const std::vector<Span> &spans = forest.spans;
    open.clear();
    qsizetype previousStart = -1;
    for (qsizetype index : forest.order) {
        const Span &span = spans[size_t(index)];
        if (span.start() == previousStart)
            return false;
        previousStart = span.start();
        while (!open.empty() && span.start() >= spans[size_t(open.back())].end())
            open.pop_back();
        if (open.empty()) {
            forest.roots.push_back(index);
        } else {
            const Span &parent = spans[size_t(open.back())];
            if (!insideEmphasis(span, parent))
                return false;
            forest.childrenOf(open.back()).push_back(index);
        }
        if (span.kind == Span::Kind::emphasis)
            open.push_back(index);
    }
    return true;
}

/// Fills the scratch's forest with the spans of `text` and their nesting.
const SpanForest &spanForest(QStringView text, Scratch &scratch)
{
    SpanForest &forest = scratch.forest;
    forest.spans.clear();
    forest.roots.clear();
    std::array<size_t, 3> passEnds {};
    findSpans(text.utf16(), text.size(), scratch, forest.spans, passEnds);
    const std::vector<Span> &spans = forest.spans;
    forest.firstEmphasis = passEnds[2];
    // Each pass found its spans in order, so the stable sort by start is a chain of merges; an
    // earlier pass's span comes first on equal starts, as in list order.
    const auto byStart = [&](qsizetype a, qsizetype b) { return spans[size_t(a)].start() < spans[size_t(b)].start(); };
    std::vector<qsizetype> &order = forest.order;
    order.resize(spans.size());
    for (size_t i = 0; i < spans.size(); ++i)
        order[i] = qsizetype(i);
    std::inplace_merge(order.begin(), order.begin() + qsizetype(passEnds[0]), order.begin() + qsizetype(passEnds[1]),
                       byStart);
    std::inplace_merge(order.begin(), order.begin() + qsizetype(passEnds[1]), order.begin() + qsizetype(passEnds[2]),
                       byStart);
    std::stable_sort(order.begin() + qsizetype(passEnds[2]), order.end(), byStart);
    std::inplace_merge(order.begin(), order.begin() + qsizetype(passEnds[2]), order.end(), byStart);
    forest.children.resize(spans.size() - forest.firstEmphasis);
    for (auto &list : forest.children)
        list.clear();
    if (!nestLaminar(forest, scratch.open)) {
        forest.roots.clear();
        for (auto &list : forest.children)
            list.clear();
        nestGenerally(forest);
    }
    return forest;
}

std::vector<InlineNode> parseShifted(QStringView whole, Range part)
{
    std::vector<InlineNode> nodes = InlineParser::parse(whole.mid(part.location, part.length));
    for (InlineNode &node : nodes)
        node.shift(part.location);
    return nodes;
}

InlineNode leafNode(QStringView text, const Span &span)
{
    switch (span.kind) {
    case Span::Kind::code:
        return InlineNode::code(span.range, span.first);
    case Span::Kind::image:
        return InlineNode::image(span.range, span.first, span.second, span.markers);
    case Span::Kind::wikiLink:
        return InlineNode::wikiLink(span.range, span.first,
                                    span.hasId ? std::optional<Range>(span.second) : std::nullopt, span.markers);
    case Span::Kind::imageEmbed:
        return InlineNode::imageEmbed(span.range, span.first, span.markers);
    case Span::Kind::inlineLatex:
        return InlineNode::inlineLatex(span.range, span.first, span.markers);
    case Span::Kind::escape:
        return InlineNode::escape(span.range, span.first, span.markers[0]);
    case Span::Kind::link:
        return InlineNode::link(span.range, span.first, span.second, span.markers, parseShifted(text, span.first));
    case Span::Kind::strikethrough:
        return InlineNode::strikethrough(span.range, span.markers, parseShifted(text, span.first));
    case Span::Kind::emphasis:
        break;
    }
    return InlineNode::emphasis(span.emphasisKind, span.range, span.markers, {});
}

} // namespace

// ---- Public operations -----------------------------------------------------------------------

std::vector<InlineNode> InlineParser::parse(QStringView text)
{
    if (text.isEmpty())
        return {};
    const ScratchLease scratch;
    const SpanForest &forest = spanForest(text, *scratch);
    const std::vector<Span> &spans = forest.spans;

    auto assemble = [&](std::vector<InlineNode> &built, qsizetype from, qsizetype to, const std::vector<qsizetype> &list) {
        std::vector<InlineNode> nodes;
        nodes.reserve(list.size() * 2 + 1);
        qsizetype cursor = from;
        for (qsizetype index : list) {
            const Span &span = spans[size_t(index)];
            if (cursor < span.start())
                nodes.push_back(InlineNode::text(Range(cursor, span.start() - cursor)));
            nodes.push_back(std::move(built[size_t(index)]));
            cursor = std::max(cursor, span.end());
        }
        if (cursor < to)
            nodes.push_back(InlineNode::text(Range(cursor, to - cursor)));
        return nodes;
    };

    // Children start after their emphasis starts, so building in reverse order of start has
    // every child ready before the emphasis that holds it.
    std::vector<InlineNode> built(spans.size());
    for (auto it = forest.order.rbegin(); it != forest.order.rend(); ++it) {
        const Span &span = spans[size_t(*it)];
        InlineNode node = leafNode(text, span);
        if (span.kind == Span::Kind::emphasis)
            node.mutableChildren() = assemble(built, span.contentStart(), span.contentEnd(), forest.childrenOf(*it));
        built[size_t(*it)] = std::move(node);
    }
    return assemble(built, 0, text.size(), forest.roots);
}

void InlineParser::appendTokens(QStringView text, qsizetype offset, std::vector<MarkdownToken> &out)
{
    if (text.isEmpty())
        return;
    const ScratchLease scratch;
    const SpanForest &forest = spanForest(text, *scratch);
    const std::vector<Span> &spans = forest.spans;

    // Depth first, a node before its children: a stack of (list, position) pairs.
    struct Frame {
        const std::vector<qsizetype> *list;
        size_t next;
    };
    std::vector<Frame> stack {{&forest.roots, 0}};
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.next >= frame.list->size()) {
            stack.pop_back();
            continue;
        }
        const Span &span = spans[size_t((*frame.list)[frame.next++])];
        const qsizetype spanIndex = qsizetype(&span - spans.data());
        MarkdownToken token;
        token.range = span.range.shifted(offset);
        switch (span.kind) {
        case Span::Kind::code:
            token.kind = MarkdownTokenKind::inlineCode;
            token.contentRange = span.first.shifted(offset);
            token.markerRanges = {Range(span.start(), span.first.location - span.start()).shifted(offset),
                                  Range(span.first.end(), span.end() - span.first.end()).shifted(offset)};
            out.push_back(token);
            break;
        case Span::Kind::emphasis:
            token.kind = span.emphasisKind == EmphasisKind::italic ? MarkdownTokenKind::italic
                         : span.emphasisKind == EmphasisKind::bold ? MarkdownTokenKind::bold
                                                                   : MarkdownTokenKind::boldItalic;
            token.contentRange = Range(span.contentStart(), span.contentEnd() - span.contentStart()).shifted(offset);
            token.markerRanges = {span.markers[0].shifted(offset), span.markers[1].shifted(offset)};
            out.push_back(token);
            stack.push_back(Frame {&forest.childrenOf(spanIndex), 0});
            break;
        case Span::Kind::link:
        case Span::Kind::strikethrough: {
            const bool isLink = span.kind == Span::Kind::link;
            token.kind = isLink ? MarkdownTokenKind::link : MarkdownTokenKind::strikethrough;
            token.contentRange = isLink ? span.first.shifted(offset)
                                        : Range(span.markers[0].end(), span.markers[1].location - span.markers[0].end())
                                              .shifted(offset);
            token.markerRanges = span.markers;
            for (Range &marker : token.markerRanges)
                marker.location += offset;
            out.push_back(token);
            appendTokens(text.mid(span.first.location, span.first.length), offset + span.first.location, out);
            break;
        }
        case Span::Kind::image:
        case Span::Kind::wikiLink:
        case Span::Kind::imageEmbed:
        case Span::Kind::inlineLatex:
        case Span::Kind::escape:
            token.kind = span.kind == Span::Kind::image        ? MarkdownTokenKind::imageLink
                         : span.kind == Span::Kind::wikiLink   ? MarkdownTokenKind::wikiLink
                         : span.kind == Span::Kind::imageEmbed ? MarkdownTokenKind::imageEmbed
                         : span.kind == Span::Kind::inlineLatex ? MarkdownTokenKind::inlineLatex
                                                                : MarkdownTokenKind::backslashEscape;
            token.contentRange = span.first.shifted(offset);
            token.markerRanges = span.markers;
            for (Range &marker : token.markerRanges)
                marker.location += offset;
            out.push_back(token);
            break;
        }
    }
}

qsizetype InlineParser::latexSymbolCount(QStringView text)
{
    // The twelve TeX symbols, as a bit set over ASCII.
    static constexpr auto symbols = [] {
        std::array<bool, 128> set {};
        for (char c : {'\\', '^', '_', '{', '}', '=', '+', '-', '*', '/', '<', '>'})
            set[size_t(c)] = true;
        return set;
    }();
    qsizetype count = 0;
    for (QChar c : text) {
        if (c.unicode() < 128 && symbols[c.unicode()])
            ++count;
    }
    return count;
}

bool InlineParser::isNumberLiteral(QStringView text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    if (i >= n || !isAsciiDigit(text[i].unicode()))
        return false;
    ++i;
    while (i < n) {
        const char16_t c = text[i].unicode();
        if (isAsciiDigit(c)) {
            ++i;
        } else if (c == u',') {
            if (i + 3 >= n || !isAsciiDigit(text[i + 1].unicode()) || !isAsciiDigit(text[i + 2].unicode())
                || !isAsciiDigit(text[i + 3].unicode()))
                return false;
            if (i + 4 < n && isAsciiDigit(text[i + 4].unicode()))
                return false;
            i += 4;
        } else if (c == u'.') {
            ++i;
            if (i >= n)
                return false;
            while (i < n) {
                if (!isAsciiDigit(text[i].unicode()))
                    return false;
                ++i;
            }
            return true;
        } else {
            return false;
        }
    }
    return true;
}

bool InlineParser::isPlausibleLatex(QStringView content)
{
    const Range trimmedRange = platform::trimmedRange(content, Range(0, content.size()));
    const QStringView trimmed = content.mid(trimmedRange.location, trimmedRange.length);
    if (trimmed.isEmpty() || isNumberLiteral(trimmed))
        return false;
    const qsizetype symbols = latexSymbolCount(trimmed);
    if (symbols == 0) {
        if (trimmed.size() > 3)
            return false;
        for (QChar c : trimmed) {
            if (!isAsciiLetter(c.unicode()))
                return false;
        }
        return true;
    }
    const qsizetype wordLimit = symbols >= 3 ? 120 : symbols == 2 ? 40 : 6;
    qsizetype words = 0;
    bool inWord = false;
    for (qsizetype i = 0; i < trimmed.size();) {
        const char32_t cp = platform::codePointAt(trimmed, i);
        const bool space = platform::isWhitespaceOrNewline(cp);
        if (!space && !inWord && ++words > wordLimit)
            return false;
        inWord = !space;
        i += cp > 0xFFFF ? 2 : 1;
    }
    return true;
}

} // namespace md
