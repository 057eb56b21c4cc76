/*
 * Answers position questions about a token list by linear scans that stop at the first match, so
 * the list needs no particular order. It also derives a fence's language from its opening marker
 * range and tests whether a construct shares its paragraph with other text. Nothing here keeps
 * state.
 */
#include "MarkdownEngine/MarkdownToken.h"

#include "platform/foundation/StringRules.h"

namespace md {

using platform::Range;

bool MarkdownToken::anyIntersects(Range range, const std::vector<MarkdownToken> &tokens)
{
    if (range.length == 0) {
        const qsizetype p = range.location;
        for (const MarkdownToken &token : tokens) {
            if (token.range.location <= p && p <= token.range.end())
                return true;
        }
        return false;
    }
    const qsizetype a = range.location;
    const qsizetype b = range.end();
    for (const MarkdownToken &token : tokens) {
        // Strict on both sides, so merely touching does not count: [2, 5) misses a token [5, 8),
        // though an empty range at 5 meets it.
        if (token.range.end() > a && token.range.location < b)
            return true;
    }
    return false;
}

bool MarkdownToken::anyContains(qsizetype location, const std::vector<MarkdownToken> &tokens)
{
    for (const MarkdownToken &token : tokens) {
        if (token.range.location <= location && location <= token.range.end())
            return true;
    }
    return false;
}

std::optional<QString> MarkdownToken::codeBlockLanguage(MarkdownTokenKind kind, const MarkerRanges &markerRanges,
                                                       const QString &text)
{
    // Five units are the shortest opening line with a name: three backticks, one character and the
    // terminator.
    if (kind != MarkdownTokenKind::codeBlock || markerRanges.empty() || markerRanges[0].length < 5)
        return std::nullopt;
    const Range fence = markerRanges[0];
    // The slice below stops one unit before the fence's end, so the text need only reach that far.
    if (fence.location < 0 || text.size() < fence.end() - 1)
        return std::nullopt;
    // After the three backticks, before the line's last unit (its terminator).
    QString language = platform::trimmed(QStringView(text).mid(fence.location + 3, fence.length - 4));
    if (language.isEmpty())
        return std::nullopt;
    return language;
}

std::optional<Range> emptyParagraphRange(const QString &text, Range range)
{
    const Range paragraph = platform::paragraphRange(text, range);
    // The paragraph less the covered part is blank when every code point outside it is white space.
    for (qsizetype i = paragraph.location; i < paragraph.end();) {
        // An empty range never enters this branch; otherwise the jump always moves forward.
        if (i >= range.location && i < range.end()) {
            i = range.end();
            continue;
        }
        const char32_t c = platform::codePointAt(text, i);
        if (!platform::isWhitespaceOrNewline(c))
            return std::nullopt;
        i += platform::codePointLength(text, i);
    }
    return paragraph;
}

} // namespace md
