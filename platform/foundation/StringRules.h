#pragma once

// Line, paragraph, trimming, character-class and boundary rules on UTF-16 text.
// Every position is a UTF-16 offset; every out-of-range argument is clamped into the text.

#include "platform/foundation/Range.h"

#include <QString>
#include <QStringView>

#include <vector>

namespace platform {

// ---- Line terminators ---------------------------------------------------------------------

/// True for LF, CR, U+0085, U+2028 and U+2029 (CR LF is one terminator made of two of these).
bool isLineTerminator(char16_t c);
/// True for the line terminators except U+2028, which separates lines but not paragraphs.
bool isParagraphTerminator(char16_t c);

/// Where the line(s) or paragraph(s) around a range begin and end.
/// `start` is the first unit, `contentsEnd` the first terminator unit (or `end` when there is
/// none) and `end` is just past the terminator. CR LF counts as one terminator.
struct LineBounds {
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype contentsEnd = 0;

    Range range() const { return Range(start, end - start); }
    Range contentsRange() const { return Range(start, contentsEnd - start); }
    friend bool operator==(const LineBounds&, const LineBounds&) = default;
};

/// Bounds of the lines that `range` touches: from the start of the line holding its first unit
/// to past the terminator of the line holding its last unit (of the line at `location` for an
/// empty range). At the very end of a text that ends in a terminator this is the empty last line.
LineBounds lineBounds(QStringView text, Range range);
/// As `lineBounds`, but U+2028 does not end a paragraph.
LineBounds paragraphBounds(QStringView text, Range range);

/// The lines that `range` touches, terminators included.
Range lineRange(QStringView text, Range range);
/// The line holding `location`, its terminator included.
Range lineRange(QStringView text, qsizetype location);
/// The paragraphs that `range` touches, the terminator of the last included.
Range paragraphRange(QStringView text, Range range);
/// The paragraph holding `location`, its terminator included.
Range paragraphRange(QStringView text, qsizetype location);

/// Start of the line holding `location`.
qsizetype lineStart(QStringView text, qsizetype location);
/// Just past the terminator of the line holding `location` (the text length on the last line).
qsizetype lineEnd(QStringView text, qsizetype location);
/// The first terminator unit of the line holding `location` (the text length on the last line).
qsizetype lineContentsEnd(QStringView text, qsizetype location);

/// Calls `body(lineBounds)` for each line from `range`'s start to its end, in order; the last
/// line is the one holding the last unit. Nothing is called for an empty range.
template <typename Body>
void enumerateLines(QStringView text, Range range, Body&& body);
/// As `enumerateLines`, by paragraphs.
template <typename Body>
void enumerateParagraphs(QStringView text, Range range, Body&& body);

// ---- Character sets -----------------------------------------------------------------------

/// The character sets used for trimming and skipping.
enum class CharacterSet {
    /// Space separators (U+0020, U+00A0, U+1680, U+2000-U+200A, U+202F, U+205F, U+3000) and tab.
    whitespace,
    /// `whitespace` plus the line breaks (U+000A-U+000D, U+0085, U+2028, U+2029).
    whitespaceAndNewline,
};

/// Whether the code point belongs to the set.
bool isInSet(char32_t c, CharacterSet set);
/// Space separators and tab.
inline bool isWhitespace(char32_t c) { return isInSet(c, CharacterSet::whitespace); }
/// White space and line breaks (Unicode White_Space).
inline bool isWhitespaceOrNewline(char32_t c) { return isInSet(c, CharacterSet::whitespaceAndNewline); }

/// The text without the characters of `set` at both ends.
QString trimmed(QStringView text, CharacterSet set = CharacterSet::whitespaceAndNewline);
/// The sub-range of `range` left after trimming `set` at both ends (empty at the range's start
/// when everything is trimmed).
Range trimmedRange(QStringView text, Range range, CharacterSet set = CharacterSet::whitespaceAndNewline);

/// True when the Unicode database gives the code point a numeric value (any script's digits,
/// fractions, Roman numerals...).
bool isNumeric(char32_t c);

/// The code point at `index` (a whole surrogate pair when `index` is its high half; a lone
/// surrogate as itself). Undefined outside the text.
char32_t codePointAt(QStringView text, qsizetype index);
/// Number of UTF-16 units the code point at `index` occupies (1 or 2).
qsizetype codePointLength(QStringView text, qsizetype index);

// ---- Grapheme clusters and words ----------------------------------------------------------

/// The user-perceived character (grapheme cluster) that holds `index`; an empty range at the
/// text's end when `index` is at or past it.
Range graphemeClusterRange(QStringView text, qsizetype index);
/// The first cluster boundary after `index` (the text length at most).
qsizetype nextGraphemeBoundary(QStringView text, qsizetype index);
/// The last cluster boundary before `index` (0 at least).
qsizetype previousGraphemeBoundary(QStringView text, qsizetype index);
/// Number of grapheme clusters in the text.
qsizetype graphemeClusterCount(QStringView text);
/// The ranges of all grapheme clusters, in order.
std::vector<Range> graphemeClusterRanges(QStringView text);

/// True when `index` is a word boundary (0 and the text length always are).
bool isWordBoundary(QStringView text, qsizetype index);
/// The first word boundary after `index` (the text length at most).
qsizetype nextWordBoundary(QStringView text, qsizetype index);
/// The last word boundary before `index` (0 at least).
qsizetype previousWordBoundary(QStringView text, qsizetype index);
/// The span between the word boundaries around `index` (a word, a run of spaces or a
/// punctuation mark); empty at the text's end.
Range wordRange(QStringView text, qsizetype index);

// ---- Search and comparison ----------------------------------------------------------------

enum class SearchOption : unsigned {
    none = 0,
    caseInsensitive = 1u << 0,
    backwards = 1u << 1,
    anchored = 1u << 2, ///< the match must start at the range's start (end when backwards)
};
constexpr SearchOption operator|(SearchOption a, SearchOption b) { return SearchOption(unsigned(a) | unsigned(b)); }
constexpr bool hasOption(SearchOption set, SearchOption o) { return (unsigned(set) & unsigned(o)) != 0; }

/// The first (last when backwards) literal occurrence of `needle` inside `range` of `text`;
/// `Range::none()` when there is none or `needle` is empty.
Range rangeOf(QStringView text, QStringView needle, Range range, SearchOption options = SearchOption::none);
/// As above, over the whole text.
Range rangeOf(QStringView text, QStringView needle, SearchOption options = SearchOption::none);
/// The first match of a regular expression built from `pattern` (no options) inside `range`;
/// `Range::none()` when there is none or the pattern does not compile.
Range rangeOfPattern(const QString& text, const QString& pattern, Range range);
/// Number of non-overlapping literal occurrences of `needle` (0 for an empty needle).
qsizetype occurrenceCount(QStringView text, QStringView needle);

/// Equality under Unicode canonical equivalence ("é" precomposed equals "e" + combining acute).
bool canonicallyEqual(QStringView a, QStringView b);
/// Equality under Unicode full case folding and canonical equivalence.
bool caseInsensitiveEqual(QStringView a, QStringView b);
/// Three-way comparison under full case folding (negative, 0, positive).
int caseInsensitiveCompare(QStringView a, QStringView b);

// ---- Templates ----------------------------------------------------------------------------

namespace detail {
template <typename Body, typename Bounds>
void enumerateBy(QStringView text, Range range, Body&& body, Bounds bounds)
{
    const qsizetype length = text.size();
    const qsizetype from = std::clamp<qsizetype>(range.location, 0, length);
    const qsizetype to = from + std::clamp<qsizetype>(range.length, 0, length - from);
    qsizetype position = from;
    while (position < to) {
        const LineBounds line = bounds(text, Range(position, 0));
        body(line);
        if (line.end <= position)
            break;
        position = line.end;
    }
}
} // namespace detail

template <typename Body>
void enumerateLines(QStringView text, Range range, Body&& body)
{
    detail::enumerateBy(text, range, std::forward<Body>(body), &lineBounds);
}

template <typename Body>
void enumerateParagraphs(QStringView text, Range range, Body&& body)
{
    detail::enumerateBy(text, range, std::forward<Body>(body), &paragraphBounds);
}

} // namespace platform
