/*
 * Answers questions about UTF-16 text: where lines, paragraphs, grapheme clusters and words begin
 * and end, what counts as whitespace, where a string occurs, and whether two strings are equal
 * apart from encoding or case. Positions are code unit offsets into the whole text. Line and
 * paragraph queries share one scan that differs only in its terminator test. Cluster and word
 * queries borrow an ICU iterator kept per thread, the one piece of changing state that outlives a
 * call, so two borrowings of the same kind must not overlap on a thread. Comparisons first bring
 * both strings to a common normalised form.
 */
#include "platform/foundation/StringRules.h"

#include "platform/foundation/Regex.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

#include <memory>

namespace platform {

namespace {

constexpr char16_t LF = u'\n';
constexpr char16_t CR = u'\r';
constexpr char16_t NEL = u'\u0085';
constexpr char16_t LSEP = u'\u2028';
constexpr char16_t PSEP = u'\u2029';

qsizetype clampIndex(qsizetype index, qsizetype length)
{
    return std::clamp<qsizetype>(index, 0, length);
}

/// Clamps a range into [0, length]; a not-found range becomes the empty range at the end.
Range clampRange(Range range, qsizetype length)
{
    const qsizetype from = clampIndex(range.location, length);
    // The length is cut against the room left after `from`, so location + length is never summed
    // and cannot overflow. A negative location moves to 0 without shortening the range: (-2, 5) in
    // a text of 10 becomes (0, 5).
    return Range(from, std::clamp<qsizetype>(range.length, 0, length - from));
}

// Finds the line or paragraph holding the range; the predicate sees one unit at a time, so CR LF
// is paired here. In "ab\r\ncd" with the range (3, 0), on the LF, both ends step back to the CR at
// 2, giving start 0, contentsEnd 2 and end 4.
template <bool (*IsTerminator)(char16_t)>
LineBounds boundsOf(QStringView text, Range range)
{
    const qsizetype length = text.size();
    const Range r = clampRange(range, length);

    // Start: walk back from the first unit to just after the previous terminator. A CR directly
    // before an LF at the range's start belongs to the same terminator, so it does not end a line.
    qsizetype start = r.location;
    if (start < length && text[start] == LF && start > 0 && text[start - 1] == CR)
        --start;
    while (start > 0 && !IsTerminator(text[start - 1].unicode()))
        --start;

    // End: from the last unit the range covers, forward to the end of its terminator.
    qsizetype last = r.length > 0 ? r.end() - 1 : r.location;
    if (last < length && text[last] == LF && last > 0 && text[last - 1] == CR && last - 1 >= start)
        --last; // the LF of a CR LF: the line's terminator starts at the CR
    // The scan begins on the last covered unit, not after it, so a range that ends just past a
    // terminator does not pull in the next line: (0, 3) in "ab\ncd" ends at 3. At the end of the
    // text the loop does not run, and contentsEnd and end both equal the length.
    qsizetype contentsEnd = last;
    while (contentsEnd < length && !IsTerminator(text[contentsEnd].unicode()))
        ++contentsEnd;
    qsizetype end = contentsEnd;
    if (end < length) {
        ++end;
        if (text[contentsEnd] == CR && end < length && text[end] == LF)
            ++end;
    }
    return LineBounds{start, end, contentsEnd};
}

bool isSpaceSeparator(char32_t c)
{
    // The tab is a control character by Unicode category, so the space separator test alone would
    // miss it.
    return c == u'\t' || u_charType(UChar32(c)) == U_SPACE_SEPARATOR;
}

// ---- ICU break iterators, one per kind and thread, pointed at the caller's text per call ----

enum class BreakKind { character, word };

// An iterator carries its text and position, so each thread has its own, made on first use and
// reused after that. The root locale keeps boundaries independent of the user's settings. The slot
// keeps ownership; callers must not delete the result.
icu::BreakIterator* breakIterator(BreakKind kind)
{
    thread_local std::unique_ptr<icu::BreakIterator> character;
    thread_local std::unique_ptr<icu::BreakIterator> word;
    std::unique_ptr<icu::BreakIterator>& slot = kind == BreakKind::character ? character : word;
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        slot.reset(kind == BreakKind::character
                       ? icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status)
                       : icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !slot)
            qFatal("platform: ICU break iterator unavailable: %s", u_errorName(status));
    }
    return slot.get();
}

/// Points a thread's break iterator at `text` for the life of the scope, then detaches it, so
/// that it never holds a pointer into a string that may be gone.
class BreakScope {
public:
    BreakScope(BreakKind kind, QStringView text) : it(breakIterator(kind))
    {
        attach(reinterpret_cast<const UChar*>(text.utf16()), text.size());
    }
    ~BreakScope() { attach(nullptr, 0); }
    BreakScope(const BreakScope&) = delete;
    BreakScope& operator=(const BreakScope&) = delete;

    icu::BreakIterator* operator->() const { return it; }

private:
    void attach(const UChar* chars, qsizetype length)
    {
        // Static because the iterator goes on pointing at this buffer after the scope has ended.
        static const UChar empty[1] = {0};
        UErrorCode status = U_ZERO_ERROR;
        UText ut = UTEXT_INITIALIZER;
        utext_openUChars(&ut, chars && length > 0 ? chars : empty, int64_t(length), &status);
        // The iterator makes a shallow clone of the UText, so the local one can be closed, but the
        // characters are not copied and must stay in place while the scope lives. ICU calls do
        // nothing once the status has failed, so the check below covers the opening as well.
        it->setText(&ut, status);
        utext_close(&ut);
        if (U_FAILURE(status))
            qFatal("platform: ICU break iterator rejected the text: %s", u_errorName(status));
    }

    icu::BreakIterator* it;
};

// Gives the segment that contains `index`, or an empty range at the end for an index at or past
// it.
Range boundaryRange(BreakKind kind, QStringView text, qsizetype index)
{
    const qsizetype length = text.size();
    if (index >= length)
        return Range(length, 0);
    index = std::max<qsizetype>(index, 0);
    BreakScope it(kind, text);
    const qsizetype end = it->following(int32_t(index));
    const qsizetype start = it->previous();
    return Range(start, end - start);
}

qsizetype nextBoundary(BreakKind kind, QStringView text, qsizetype index)
{
    const qsizetype length = text.size();
    if (index >= length)
        return length;
    BreakScope it(kind, text);
    return it->following(int32_t(std::max<qsizetype>(index, 0)));
}

// The boundary found lies strictly before `index`, even when `index` is itself a boundary, so
// repeated calls keep moving towards 0.
qsizetype previousBoundary(BreakKind kind, QStringView text, qsizetype index)
{
    if (index <= 0)
        return 0;
    BreakScope it(kind, text);
    return it->preceding(int32_t(std::min(index, text.size())));
}

// Wraps the units without copying them, so the result must not outlive the string behind `s`. The
// `false` tells ICU that the units need not end in a null.
icu::UnicodeString aliasOf(QStringView s)
{
    if (s.isEmpty())
        return icu::UnicodeString();
    return icu::UnicodeString(false, reinterpret_cast<const UChar*>(s.utf16()), int32_t(s.size()));
}

// ICU owns this shared instance; it must not be deleted.
const icu::Normalizer2& nfd()
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || !n)
        qFatal("platform: ICU NFD normaliser unavailable: %s", u_errorName(status));
    return *n;
}

icu::UnicodeString decomposed(QStringView s)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out = nfd().normalize(aliasOf(s), status);
    // If normalising fails, the text is used as it is, so a comparison still works but no longer
    // sees through different encodings.
    return U_FAILURE(status) ? icu::UnicodeString(aliasOf(s)) : out;
}

/// NFD(fold(NFD(s))): the canonical caseless form.
icu::UnicodeString caselessForm(QStringView s)
{
    icu::UnicodeString folded = decomposed(s);
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    UErrorCode status = U_ZERO_ERROR;
    // Folding can leave text that is no longer in NFD, hence the second pass. U+00C9 becomes E
    // plus U+0301, then e plus U+0301, the same form that U+00E9 reaches.
    icu::UnicodeString out = nfd().normalize(folded, status);
    return U_FAILURE(status) ? folded : out;
}

} // namespace

// ---- Lines and paragraphs -----------------------------------------------------------------

bool isLineTerminator(char16_t c)
{
    return c == LF || c == CR || c == NEL || c == LSEP || c == PSEP;
}

// Differs from isLineTerminator only in leaving out U+2028, which breaks a line inside a
// paragraph.
bool isParagraphTerminator(char16_t c)
{
    return c == LF || c == CR || c == NEL || c == PSEP;
}

LineBounds lineBounds(QStringView text, Range range)
{
    return boundsOf<&isLineTerminator>(text, range);
}

LineBounds paragraphBounds(QStringView text, Range range)
{
    return boundsOf<&isParagraphTerminator>(text, range);
}

Range lineRange(QStringView text, Range range)
{
    return lineBounds(text, range).range();
}

// An empty range stands for the position. At the end of a text that finishes with a terminator,
// this gives the empty last line.
Range lineRange(QStringView text, qsizetype location)
{
    return lineBounds(text, Range(location, 0)).range();
}

Range paragraphRange(QStringView text, Range range)
{
    return paragraphBounds(text, range).range();
}

Range paragraphRange(QStringView text, qsizetype location)
{
    return paragraphBounds(text, Range(location, 0)).range();
}

qsizetype lineStart(QStringView text, qsizetype location)
{
    return lineBounds(text, Range(location, 0)).start;
}

// Counts the terminator in: for "ab\r\ncd" at 0 this is 4, while lineContentsEnd gives 2. On a
// last line without a terminator the two agree.
qsizetype lineEnd(QStringView text, qsizetype location)
{
    return lineBounds(text, Range(location, 0)).end;
}

qsizetype lineContentsEnd(QStringView text, qsizetype location)
{
    return lineBounds(text, Range(location, 0)).contentsEnd;
}

// ---- Character sets -----------------------------------------------------------------------

bool isInSet(char32_t c, CharacterSet set)
{
    // ASCII needs no database lookup: of it, the set holds the space and the tab, and with the
    // line breaks the controls from tab to carriage return.
    if (c < 0x80)
        return c == U' ' || c == U'\t' || (set == CharacterSet::whitespaceAndNewline && c >= U'\t' && c <= U'\r');
    switch (set) {
    case CharacterSet::whitespace:
        return isSpaceSeparator(c);
    case CharacterSet::whitespaceAndNewline:
        // The Unicode White_Space property takes in NEL, U+2028 and U+2029 as well as the space
        // separators.
        return u_isUWhiteSpace(UChar32(c));
    }
    return false;
}

// `index` must lie inside the text. An unpaired surrogate comes back as its own value, and so does
// the low half of a pair when `index` points at it.
char32_t codePointAt(QStringView text, qsizetype index)
{
    const char16_t unit = text[index].unicode();
    if (QChar::isHighSurrogate(unit) && index + 1 < text.size() && QChar::isLowSurrogate(text[index + 1].unicode()))
        return QChar::surrogateToUcs4(unit, text[index + 1].unicode());
    return unit;
}

qsizetype codePointLength(QStringView text, qsizetype index)
{
    return codePointAt(text, index) > 0xFFFF ? 2 : 1;
}

// Narrows the range from both sides by whole code points. In "  a " the range (0, 4) becomes (2,
// 1).
Range trimmedRange(QStringView text, Range range, CharacterSet set)
{
    const Range r = clampRange(range, text.size());
    qsizetype from = r.location;
    qsizetype to = r.end();
    while (from < to) {
        const char32_t c = codePointAt(text, from);
        if (!isInSet(c, set))
            break;
        from += c > 0xFFFF ? 2 : 1;
    }
    // Nothing but set members, or nothing at all: the empty result sits at the range's start, not
    // where the scan stopped.
    if (from == to)
        return Range(r.location, 0);
    while (to > from) {
        qsizetype unitStart = to - 1;
        // Reading backwards lands on the low half of a pair first, so step to the high half before
        // testing. The check against `from` keeps the step inside the range.
        if (unitStart > from && QChar::isLowSurrogate(text[unitStart].unicode())
            && QChar::isHighSurrogate(text[unitStart - 1].unicode()))
            --unitStart;
        if (!isInSet(codePointAt(text, unitStart), set))
            break;
        to = unitStart;
    }
    return Range(from, to - from);
}

QString trimmed(QStringView text, CharacterSet set)
{
    const Range r = trimmedRange(text, Range(0, text.size()), set);
    return text.mid(r.location, r.length).toString();
}

// Wider than decimal digits: fractions such as U+00BD and Roman numeral characters have a numeric
// value too.
bool isNumeric(char32_t c)
{
    return u_getNumericValue(UChar32(c)) != U_NO_NUMERIC_VALUE;
}

// ---- Grapheme clusters and words ----------------------------------------------------------

Range graphemeClusterRange(QStringView text, qsizetype index)
{
    return boundaryRange(BreakKind::character, text, index);
}

qsizetype nextGraphemeBoundary(QStringView text, qsizetype index)
{
    return nextBoundary(BreakKind::character, text, index);
}

qsizetype previousGraphemeBoundary(QStringView text, qsizetype index)
{
    return previousBoundary(BreakKind::character, text, index);
}

// The ranges follow one another without gaps and cover the whole text. One scope serves the entire
// walk, where a call per cluster would attach the text again each time.
std::vector<Range> graphemeClusterRanges(QStringView text)
{
    std::vector<Range> ranges;
    if (text.isEmpty())
        return ranges;
    BreakScope it(BreakKind::character, text);
    qsizetype start = it->first();
    for (qsizetype end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
        ranges.emplace_back(start, end - start);
    return ranges;
}

qsizetype graphemeClusterCount(QStringView text)
{
    if (text.isEmpty())
        return 0;
    BreakScope it(BreakKind::character, text);
    qsizetype count = 0;
    it->first();
    // The first boundary is the text's start, so each later one closes exactly one cluster.
    while (it->next() != icu::BreakIterator::DONE)
        ++count;
    return count;
}

bool isWordBoundary(QStringView text, qsizetype index)
{
    // Both ends of the text count as boundaries, and so does an index outside it.
    if (index <= 0 || index >= text.size())
        return true;
    BreakScope it(BreakKind::word, text);
    return it->isBoundary(int32_t(index));
}

qsizetype nextWordBoundary(QStringView text, qsizetype index)
{
    return nextBoundary(BreakKind::word, text, index);
}

qsizetype previousWordBoundary(QStringView text, qsizetype index)
{
    return previousBoundary(BreakKind::word, text, index);
}

// Spaces and punctuation form segments of their own, so the result need not be a word: index 2 in
// "hi you" gives (2, 1), the space.
Range wordRange(QStringView text, qsizetype index)
{
    return boundaryRange(BreakKind::word, text, index);
}

// ---- Search and comparison ----------------------------------------------------------------

Range rangeOf(QStringView text, QStringView needle, Range range, SearchOption options)
{
    if (needle.isEmpty())
        return Range::none();
    const Range r = clampRange(range, text.size());
    // Searching a slice means that a match must lie wholly inside the range, and that an anchored
    // search is tied to the range's ends rather than the text's. No normalising takes place, so
    // U+00E9 does not find e plus U+0301.
    const QStringView within = text.mid(r.location, r.length);
    const Qt::CaseSensitivity cs = hasOption(options, SearchOption::caseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const bool backwards = hasOption(options, SearchOption::backwards);
    qsizetype found = -1;
    if (hasOption(options, SearchOption::anchored)) {
        if (backwards ? within.endsWith(needle, cs) : within.startsWith(needle, cs))
            found = backwards ? within.size() - needle.size() : 0;
    } else {
        found = backwards ? within.lastIndexOf(needle, -1, cs) : within.indexOf(needle, 0, cs);
    }
    // `found` counts from the slice's start. For "abc" in "abcabc" with the range (1, 5), it is 2
    // and the result starts at 3.
    return found < 0 ? Range::none() : Range(r.location + found, needle.size());
}

Range rangeOf(QStringView text, QStringView needle, SearchOption options)
{
    return rangeOf(text, needle, Range(0, text.size()), options);
}

// A pattern that does not compile gives the same answer as one without a match. The pattern is
// compiled anew on each call; Regex clamps the range itself.
Range rangeOfPattern(const QString& text, const QString& pattern, Range range)
{
    const std::optional<Regex> regex = Regex::compile(pattern);
    if (!regex)
        return Range::none();
    const std::optional<RegexMatch> match = regex->firstMatch(text, range);
    return match ? match->range() : Range::none();
}

qsizetype occurrenceCount(QStringView text, QStringView needle)
{
    // An empty needle would never move the search forward, and the loop below would not end.
    if (needle.isEmpty())
        return 0;
    qsizetype count = 0;
    // The search resumes after the whole match, so overlapping occurrences count once: "aa" occurs
    // once in "aaa".
    for (qsizetype at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + needle.size()))
        ++count;
    return count;
}

bool canonicallyEqual(QStringView a, QStringView b)
{
    if (a == b)
        return true;
    // Equal NFD forms mean that only the encoding differs, as with U+00E9 and e plus U+0301. The
    // plain comparison above spares identical strings this work.
    return decomposed(a) == decomposed(b);
}

bool caseInsensitiveEqual(QStringView a, QStringView b)
{
    if (a == b)
        return true;
    return caselessForm(a) == caselessForm(b);
}

int caseInsensitiveCompare(QStringView a, QStringView b)
{
    const icu::UnicodeString fa = caselessForm(a);
    const icu::UnicodeString fb = caselessForm(b);
    // Code point order puts U+FF5E before U+10000, which raw UTF-16 order would reverse because
    // surrogates have lower values. The result is 0 just when caseInsensitiveEqual holds, since
    // both compare the same forms.
    return fa.compareCodePointOrder(fb);
}

} // namespace platform
