#include "MarkdownEngine/MarkdownToken.h"

#include <unicode/uchar.h>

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

} // namespace md
