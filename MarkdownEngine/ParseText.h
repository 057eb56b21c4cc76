#pragma once

// Small unit-level helpers shared by the block splitter, the inline parser and the tokenizer.
// They work on raw UTF-16 units so that the per-keystroke paths never copy a line.

#include "platform/foundation/Range.h"

#include <QStringView>

#include <algorithm>
#include <cstring>

namespace md::parsetext {

inline bool isLineTerminatorUnit(char16_t c)
{
    // Most units lie between CR and U+0085: one comparison settles them.
    if (c > u'\r' && c < u'\u0085')
        return false;
    return c == u'\n' || c == u'\r' || c == u'\u0085' || c == u'\u2028' || c == u'\u2029';
}

inline bool isSpaceOrTab(char16_t c)
{
    return c == u' ' || c == u'\t';
}

/// ASCII punctuation: code points 33-47, 58-64, 91-96 and 123-126.
inline bool isAsciiPunctuation(char16_t c)
{
    return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

inline bool isAsciiLetter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

inline bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

/// One line of the platform's line rule: [start, contentEnd) is its text, [contentEnd, end)
/// its terminator (LF, CR, CR LF, U+0085, U+2028 or U+2029), empty on a last line without one.
struct LineSpan {
    qsizetype start = 0;
    qsizetype contentEnd = 0;
    qsizetype end = 0;
};

/// The line that starts at `start` (which must be a line start).
inline LineSpan lineFrom(const char16_t *units, qsizetype length, qsizetype start)
{
    qsizetype i = start;
    while (i < length && !isLineTerminatorUnit(units[i]))
        ++i;
    LineSpan line {start, i, i};
    if (i < length) {
        line.end = i + 1;
        if (units[i] == u'\r' && i + 1 < length && units[i + 1] == u'\n')
            line.end = i + 2;
    }
    return line;
}

/// The end of the line content from `i` under the LF/CR-only rule of the block scanners, and
/// the start of the next line.
inline void scannerLineFrom(const char16_t *units, qsizetype length, qsizetype i, qsizetype &contentEnd,
                            qsizetype &next)
{
    qsizetype k = i;
    while (k < length && units[k] != u'\n' && units[k] != u'\r')
        ++k;
    contentEnd = k;
    if (k >= length)
        next = length;
    else if (units[k] == u'\r' && k + 1 < length && units[k + 1] == u'\n')
        next = k + 2;
    else
        next = k + 1;
}

/// Number of leading units equal in both (at most the shorter length).
inline qsizetype commonPrefixLength(QStringView a, QStringView b)
{
    const qsizetype m = std::min(a.size(), b.size());
    const char16_t *pa = a.utf16();
    const char16_t *pb = b.utf16();
    if (pa == pb)
        return m; // one text seen twice (shared copies)
    constexpr qsizetype chunk = 512;
    qsizetype i = 0;
    while (i + chunk <= m && std::memcmp(pa + i, pb + i, chunk * sizeof(char16_t)) == 0)
        i += chunk;
    while (i < m && pa[i] == pb[i])
        ++i;
    return i;
}

/// Number of trailing units equal in both, at most `limit`.
inline qsizetype commonSuffixLength(QStringView a, QStringView b, qsizetype limit)
{
    const char16_t *ea = a.utf16() + a.size();
    const char16_t *eb = b.utf16() + b.size();
    constexpr qsizetype chunk = 512;
    qsizetype s = 0;
    while (s + chunk <= limit
           && std::memcmp(ea - s - chunk, eb - s - chunk, chunk * sizeof(char16_t)) == 0)
        s += chunk;
    while (s < limit && ea[-s - 1] == eb[-s - 1])
        ++s;
    return s;
}

} // namespace md::parsetext
