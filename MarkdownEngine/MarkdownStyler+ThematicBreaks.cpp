#include "MarkdownEngine/MarkdownStyler.h"

#include "platform/foundation/StringRules.h"

namespace md::MarkdownStyler {

std::optional<platform::Range> thematicBreakLineRange(qsizetype location, const QString &text)
{
    static const QString pattern = QStringLiteral("^[ \\t]*(-{3,}|\\*{3,}|_{3,})[ \\t]*$");
    const platform::Range line = platform::lineRange(text, std::clamp<qsizetype>(location, 0, text.size()));
    const QString lineText = platform::trimmed(QStringView(text).mid(line.location, line.length));
    if (platform::rangeOfPattern(lineText, pattern, platform::Range(0, lineText.size())).isNotFound())
        return std::nullopt;
    return line;
}

} // namespace md::MarkdownStyler
