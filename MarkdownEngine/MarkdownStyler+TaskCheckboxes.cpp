/*
 * Finds the task checkbox that opens a list line and returns its marker range when a given text
 * position touches it.
 */
#include "MarkdownEngine/MarkdownStyler.h"

#include "platform/foundation/Regex.h"
#include "platform/foundation/StringRules.h"

namespace md::MarkdownStyler {

const platform::Regex &taskCheckboxRegex()
{
    // taskCheckboxMarkerRange relies on the group numbers: 2 is the list marker and 4 the box.
    static const platform::Regex regex(u"^([ \\t]*)([-\u2022*+]|\\d+\\.)([ \\t]+)(\\[[ xX]\\])(?=[ \\t])",
                                       platform::Regex::anchorsMatchLines);
    return regex;
}

std::optional<platform::Range> taskCheckboxMarkerRange(qsizetype location, const QString &text)
{
    const platform::Range line = platform::lineRange(text, std::clamp<qsizetype>(location, 0, text.size()));
    const std::optional<platform::RegexMatch> match = taskCheckboxRegex().firstMatch(text, line);
    if (!match || match->range(2).isNotFound() || match->range(4).isNotFound())
        return std::nullopt;
    // From the list marker through the box's "]"; a caret right after the box still counts.
    const qsizetype start = match->range(2).location;
    // For "- [x] a" at the start of the text the range runs from 0 to 5, so position 5 matches and
    // 6 does not.
    const qsizetype end = match->range(4).end();
    if (location < start || location > end)
        return std::nullopt;
    return platform::Range(start, end - start);
}

} // namespace md::MarkdownStyler
