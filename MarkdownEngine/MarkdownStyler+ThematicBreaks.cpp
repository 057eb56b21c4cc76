#include "MarkdownEngine/MarkdownStyler.h"

#include "platform/foundation/StringRules.h"

#include <algorithm>

namespace md::MarkdownStyler {

std::optional<platform::Range> thematicBreakLineRange(qsizetype location, const QString &text)
{
    static const QString pattern = QStringLiteral("^[ \\t]*(-{3,}|\\*{3,}|_{3,})[ \\t]*$");
    const platform::Range line = platform::lineRange(text, std::clamp<qsizetype>(location, 0, text.size()));
    const QString lineText = platform::trimmed(QStringView(text).mid(line.location, line.length));
    // The pattern needs a rule character after any spaces and tabs: most lines fail that at once.
    const auto first = std::find_if(lineText.begin(), lineText.end(), [](QChar c) { return c != u' ' && c != u'\t'; });
    if (first == lineText.end() || (*first != u'-' && *first != u'*' && *first != u'_'))
        return std::nullopt;
    if (platform::rangeOfPattern(lineText, pattern, platform::Range(0, lineText.size())).isNotFound())
        return std::nullopt;
    return line;
}

} // namespace md::MarkdownStyler
