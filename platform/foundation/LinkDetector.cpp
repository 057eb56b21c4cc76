#include "platform/foundation/LinkDetector.h"

#include "platform/foundation/StringRules.h"

#include <unicode/uchar.h>

namespace platform {

namespace {

bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isSchemeUnit(char16_t c)
{
    return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
}

bool isLetterOrDigit(char32_t c)
{
    return u_isalnum(UChar32(c));
}

/// A code point an address never holds: white space, line breaks, controls and the characters
/// that usually fence an address in plain text.
bool endsAddress(char32_t c)
{
    return u_isUWhiteSpace(UChar32(c)) || u_iscntrl(UChar32(c)) || c == U'<' || c == U'>' || c == U'"'
        || c == U'`' || c == U'|';
}

/// Punctuation that closes a sentence or marks up text around an address rather than ending it.
bool isTrailingPunctuation(char16_t c)
{
    return c == u'.' || c == u',' || c == u';' || c == u':' || c == u'!' || c == u'?' || c == u'\''
        || c == u'*' || c == u'_' || c == u'~';
}

class Scanner {
public:
    Scanner(const QString &text, qsizetype from, qsizetype to) : text(text), from(from), to(to) {}

    char32_t codePointBefore(qsizetype index) const
    {
        if (index >= from + 2 && QChar::isLowSurrogate(text[index - 1].unicode())
            && QChar::isHighSurrogate(text[index - 2].unicode()))
            return QChar::surrogateToUcs4(text[index - 2], text[index - 1]);
        return text[index - 1].unicode();
    }

    char32_t codePointAt(qsizetype index) const
    {
        if (index + 1 < to && QChar::isHighSurrogate(text[index].unicode())
            && QChar::isLowSurrogate(text[index + 1].unicode()))
            return QChar::surrogateToUcs4(text[index], text[index + 1]);
        return text[index].unicode();
    }

    qsizetype next(qsizetype index) const { return index + (codePointAt(index) > 0xFFFF ? 2 : 1); }

    /// True when a word does not run on into `index` from the left.
    bool startsWord(qsizetype index) const { return index <= from || !isLetterOrDigit(codePointBefore(index)); }

    /// The end of the address whose host starts at `hostStart`, trailing punctuation and
    /// unopened closing brackets taken off.
    qsizetype addressEnd(qsizetype hostStart) const
    {
        qsizetype end = hostStart;
        qsizetype opened[3] = {0, 0, 0};
        qsizetype closed[3] = {0, 0, 0};
        while (end < to && !endsAddress(codePointAt(end))) {
            countBracket(text[end].unicode(), opened, closed, 1);
            end = next(end);
        }
        while (end > hostStart) {
            const char16_t last = text[end - 1].unicode();
            const int kind = closingKind(last);
            if (isTrailingPunctuation(last)) {
                --end;
            } else if (kind >= 0 && closed[kind] > opened[kind]) {
                --closed[kind];
                --end;
            } else {
                break;
            }
        }
        return end;
    }

    /// The end of the host name that starts at `start`: letters, digits, "-" and ".".
    qsizetype hostNameEnd(qsizetype start) const
    {
        qsizetype end = start;
        while (end < to) {
            const char32_t c = codePointAt(end);
            if (!isLetterOrDigit(c) && c != U'-' && c != U'.')
                break;
            end = next(end);
        }
        return end;
    }

    /// True when [start, end) holds a dot followed by a letter or digit.
    bool holdsDottedLabel(qsizetype start, qsizetype end) const
    {
        for (qsizetype i = start; i + 1 < end; ++i) {
            if (text[i] == u'.' && isLetterOrDigit(codePointAt(i + 1)))
                return true;
        }
        return false;
    }

    const QString &text;
    const qsizetype from;
    const qsizetype to;

private:
    static int closingKind(char16_t c) { return c == u')' ? 0 : c == u']' ? 1 : c == u'}' ? 2 : -1; }

    static void countBracket(char16_t c, qsizetype *opened, qsizetype *closed, qsizetype by)
    {
        if (c == u'(' || c == u'[' || c == u'{')
            opened[c == u'(' ? 0 : c == u'[' ? 1 : 2] += by;
        else if (const int kind = closingKind(c); kind >= 0)
            closed[kind] += by;
    }
};

bool startsWithWww(const QString &text, qsizetype index, qsizetype to)
{
    if (index + 4 > to)
        return false;
    for (qsizetype k = 0; k < 3; ++k) {
        if (text[index + k] != u'w' && text[index + k] != u'W')
            return false;
    }
    return text[index + 3] == u'.';
}

void appendLink(const QString &text, qsizetype start, qsizetype end, const QString &prefix,
                std::vector<DetectedLink> &links)
{
    const QUrl url(prefix + text.mid(start, end - start), QUrl::TolerantMode);
    if (url.isValid() && !url.host().isEmpty())
        links.push_back(DetectedLink {Range(start, end - start), url});
}

} // namespace

std::vector<DetectedLink> LinkDetector::links(const QString &text, Range range)
{
    const qsizetype from = std::clamp<qsizetype>(range.isNotFound() ? text.size() : range.location, 0, text.size());
    const qsizetype to = from + std::clamp<qsizetype>(range.length, 0, text.size() - from);
    const Scanner scan(text, from, to);
    std::vector<DetectedLink> found;

    qsizetype schemeRunStart = -1; // start of the run of scheme units that ends at `i`, or -1
    qsizetype i = from;
    while (i < to) {
        const char16_t c = text[i].unicode();
        if ((c == u'w' || c == u'W') && startsWithWww(text, i, to) && scan.startsWord(i)
            && (i == from || (text[i - 1] != u'.' && text[i - 1] != u'@' && text[i - 1] != u'/'))) {
            const qsizetype hostEnd = scan.hostNameEnd(i + 4);
            if (hostEnd > i + 4 && isLetterOrDigit(scan.codePointAt(i + 4)) && scan.holdsDottedLabel(i + 4, hostEnd)) {
                const qsizetype end = scan.addressEnd(i + 4);
                appendLink(text, i, end, QStringLiteral("http://"), found);
                i = std::max(end, i + 1);
                schemeRunStart = -1;
                continue;
            }
            // Any later "www." inside the same host name fails for the same reason.
            i = std::max(i + 1, hostEnd);
            schemeRunStart = -1;
            continue;
        }
        if (c == u':' && schemeRunStart >= 0 && i + 2 < to && text[i + 1] == u'/' && text[i + 2] == u'/') {
            qsizetype schemeStart = schemeRunStart;
            while (schemeStart < i && !isAsciiLetter(text[schemeStart].unicode()))
                ++schemeStart;
            const qsizetype hostStart = i + 3;
            if (schemeStart < i && scan.startsWord(schemeStart) && hostStart < to
                && (isLetterOrDigit(scan.codePointAt(hostStart)) || text[hostStart] == u'[')) {
                const qsizetype end = scan.addressEnd(hostStart);
                if (end > hostStart) {
                    // Also past an address that makes no URL: nothing inside it is looked at again.
                    appendLink(text, schemeStart, end, QString(), found);
                    i = end;
                    schemeRunStart = -1;
                    continue;
                }
            }
        }
        if (isSchemeUnit(c)) {
            if (schemeRunStart < 0)
                schemeRunStart = i;
        } else {
            schemeRunStart = -1;
        }
        ++i;
    }
    return found;
}

} // namespace platform
