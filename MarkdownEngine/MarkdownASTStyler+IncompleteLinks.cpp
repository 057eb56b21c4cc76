#include "MarkdownEngine/MarkdownASTStyler.h"

namespace md::MarkdownASTStyler {

using platform::Range;

namespace {

/// One search over a region. Each candidate "[" is decided by scans that later candidates
/// never repeat: a failed candidate fails for every "[" before the stop its scan reached, and
/// the one scan after "(" that may be met again is remembered.
class IncompleteLinkSearch {
public:
    IncompleteLinkSearch(const QString &text, Range region)
        : units(QStringView(text).utf16()), from(region.location), to(region.end())
    {
    }

    std::vector<Range> matches(int pattern)
    {
        std::vector<Range> found;
        if (pattern == emptyBrackets || pattern == emptyWikiLink) {
            const QStringView literal = pattern == emptyBrackets ? QStringView(u"[]") : QStringView(u"[[]]");
            const QStringView region(units + from, to - from);
            for (qsizetype at = region.indexOf(literal); at >= 0; at = region.indexOf(literal, at + literal.size()))
                found.push_back(Range(from + at, literal.size()));
            return found;
        }
        qsizetype position = from;
        while (position < to) {
            const qsizetype open = nextOpening(position);
            if (open < 0)
                break;
            const Match match = attempt(pattern, open);
            if (match.end > open)
                found.push_back(Range(open, match.end - open));
            position = match.resume;
        }
        return found;
    }

private:
    struct Match {
        qsizetype end = -1;    ///< the match's end; not after `open` when there is none
        qsizetype resume = -1; ///< where the next candidate can be
    };
    /// A scan from `start` up to the first `stopper`, CR or LF (or the region's end), with the
    /// last position in it where "$" matches.
    struct Scan {
        qsizetype start = 0;
        qsizetype stop = 0;
        qsizetype lastLineEnd = -1;
    };

    /// Where "$" matches with anchors on lines: at the region's end and before a line
    /// terminator, but not between the CR and LF of one break.
    bool isLineEnd(qsizetype p) const
    {
        if (p >= to)
            return true;
        const char16_t c = units[p];
        const bool terminator = (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
        return terminator && !(c == u'\n' && p > from && units[p - 1] == u'\r');
    }

    qsizetype nextOpening(qsizetype position) const
    {
        for (qsizetype p = position; p < to; ++p) {
            if (units[p] == u'[')
                return p;
        }
        return -1;
    }

    /// The units the patterns' text never crosses besides their closing bracket: every line
    /// terminator, so that no match runs from one paragraph into the next.
    static bool breaksLine(char16_t c) { return c == u'\n' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029; }

    Scan scan(qsizetype start, char16_t stopper) const
    {
        Scan s {start, start, -1};
        for (qsizetype p = start;; ++p) {
            if (isLineEnd(p))
                s.lastLineEnd = p;
            if (p >= to || units[p] == stopper || breaksLine(units[p])) {
                s.stop = p;
                return s;
            }
        }
    }

    /// The scan for the text after "(" at `start`; a later start before the remembered stop
    /// reaches the same stop, so the remembered answer holds for it.
    Scan destinationScan(qsizetype start)
    {
        if (destination.stop >= start && destination.start <= start) {
            Scan s = destination;
            s.start = start;
            if (s.lastLineEnd < start)
                s.lastLineEnd = -1;
            return s;
        }
        destination = scan(start, u')');
        return destination;
    }

    Match attempt(int pattern, qsizetype open)
    {
        if (pattern == unclosedBracket) {
            const Scan rest = scan(open + 1, u']');
            if (rest.lastLineEnd >= 0)
                return {rest.lastLineEnd, rest.lastLineEnd};
            return {-1, std::max(rest.stop, open + 1)};
        }
        // The other patterns start with "[", one or more units other than "]" and line breaks, and "]".
        const Scan text = scan(open + 1, u']');
        const qsizetype close = text.stop;
        const bool closed = close < to && units[close] == u']' && close > open + 1;
        const Match none {-1, std::max(close, open + 1)};
        if (!closed)
            return none;
        const bool parenthesis = close + 1 < to && units[close + 1] == u'(';
        switch (pattern) {
        case textWithoutDestination:
            return parenthesis ? none : Match {close + 1, close + 1};
        case emptyDestination:
            return parenthesis && close + 2 < to && units[close + 2] == u')' ? Match {close + 3, close + 3} : none;
        case unclosedDestination: {
            if (!parenthesis)
                return none;
            const Scan rest = destinationScan(close + 2);
            return rest.lastLineEnd >= 0 ? Match {rest.lastLineEnd, rest.lastLineEnd} : none;
        }
        default:
            return none;
        }
    }

    const char16_t *units;
    const qsizetype from;
    const qsizetype to;
    Scan destination {0, -1, -1};
};

} // namespace

std::vector<Range> incompleteLinkMatches(int pattern, const QString &text, Range region)
{
    const qsizetype from = std::clamp<qsizetype>(region.isNotFound() ? text.size() : region.location, 0, text.size());
    const qsizetype to = from + std::clamp<qsizetype>(region.length, 0, text.size() - from);
    return IncompleteLinkSearch(text, Range(from, to - from)).matches(pattern);
}

} // namespace md::MarkdownASTStyler
