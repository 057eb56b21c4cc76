/*
 * Finds the bullet marker under a text location, by matching one line-anchored pattern against the
 * line that holds the location.
 */
#include "MarkdownEngine/MarkdownStyler.h"

#include "platform/foundation/Regex.h"
#include "platform/foundation/StringRules.h"

namespace md::MarkdownStyler {

const platform::Regex &bulletMarkerRegex()
{
    static const platform::Regex regex(u"^([ \\t]*)([-*+])([ \\t]+)(?!\\[[ xX]\\])",
                                       platform::Regex::anchorsMatchLines);
    return regex;
}

std::optional<platform::Range> bulletMarkerRange(qsizetype location, const QString &text)
{
    // The clamp serves only the line lookup. The raw location is tested below, so one outside the
    // text yields nothing.
    const platform::Range line = platform::lineRange(text, std::clamp<qsizetype>(location, 0, text.size()));
    const std::optional<platform::RegexMatch> match = bulletMarkerRegex().firstMatch(text, line);
    if (!match || match->range(2).isNotFound() || match->range(3).isNotFound())
        return std::nullopt;
    // The marker and the blanks after it; the indent before it is plain text.
    const qsizetype start = match->range(2).location;
    const qsizetype end = match->range(3).end();
    // The end is exclusive: in "- item" locations 0 and 1 give the range (0, 2), and 2 gives
    // nothing.
    if (location < start || location >= end)
        return std::nullopt;
    return platform::Range(start, end - start);
}

} // namespace md::MarkdownStyler
