#include "MarkdownEngine/Block.h"

#include "MarkdownEngine/ParseText.h"
#include "platform/foundation/StringRules.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>

namespace md {

using platform::Range;
using namespace parsetext;

namespace {

enum LineFlag : quint16 {
    blankLine = 1 << 0,
    fenceLine = 1 << 1,
    thematicBreakLine = 1 << 2,
    headingLine = 1 << 3,
    quoteLine = 1 << 4,
    listLine = 1 << 5,
    tableRowLine = 1 << 6,
    delimiterRowLine = 1 << 7,
    formulaOpeningLine = 1 << 8,
    holdsDollarPair = 1 << 9, ///< "$$" anywhere in the line as it stands
    closesItself = 1 << 10,   ///< a formula opening with "$$" after its own opening "$$"
    classified = 1 << 15,
};

bool holdsPair(const char16_t *units, qsizetype from, qsizetype to, char16_t c)
{
    for (qsizetype i = from; i + 1 < to; ++i) {
        if (units[i] == c && units[i + 1] == c)
            return true;
    }
    return false;
}

/// True when the grapheme cluster that starts at `index` of `text` is the one unit there.
bool isLoneUnitCluster(QStringView text, qsizetype index)
{
    if (index + 1 >= text.size())
        return true;
    if (text[index + 1].unicode() < 0x300 && !text[index + 1].isSurrogate())
        return true;
    return platform::nextGraphemeBoundary(text, index) == index + 1;
}

/// True when the last cluster of `text` is its last unit alone.
bool endsWithLoneUnitCluster(QStringView text)
{
    const qsizetype last = text.size() - 1;
    if (last <= 0)
        return true;
    if (text[last - 1].unicode() < 0x300 && !text[last - 1].isSurrogate())
        return true;
    return platform::previousGraphemeBoundary(text, text.size()) == last;
}

bool hasAtLeastThreeCharacters(QStringView text)
{
    if (text.size() < 3)
        return false;
    bool simple = true;
    for (qsizetype i = 0; i < text.size() && simple; ++i)
        simple = text[i].unicode() < 0x300 && !text[i].isSurrogate();
    return simple || platform::graphemeClusterCount(text) >= 3;
}

/// True when the unit at `index` is a character of its own: nothing after it in the line joins
/// it into a longer grapheme cluster (a space with a combining mark is no space).
bool standsAlone(const char16_t *units, const LineSpan &line, qsizetype index)
{
    return isLoneUnitCluster(QStringView(units + line.start, line.end - line.start), index - line.start);
}

qsizetype listMarkerEnd(const char16_t *units, qsizetype i, qsizetype end);

quint16 classify(const char16_t *units, qsizetype length, const LineSpan &line)
{
    const QStringView whole(units, length);
    const Range trimmed = platform::trimmedRange(whole, Range(line.start, line.end - line.start));
    quint16 flags = classified;
    if (trimmed.length == 0)
        return flags | blankLine;

    const qsizetype ts = trimmed.location;
    const qsizetype te = trimmed.end();
    const qsizetype lineLength = line.end - line.start;

    if (lineLength >= 3 && units[line.start] == u'`' && units[line.start + 1] == u'`'
        && units[line.start + 2] == u'`')
        flags |= fenceLine;

    const char16_t first = units[ts];
    if (trimmed.length >= 3 && (first == u'-' || first == u'*' || first == u'_')) {
        bool same = true;
        for (qsizetype i = ts + 1; i < te && same; ++i)
            same = units[i] == first;
        if (same)
            flags |= thematicBreakLine;
    }

    qsizetype indentEnd = line.start;
    while (indentEnd < line.end && isSpaceOrTab(units[indentEnd]))
        ++indentEnd;

    qsizetype hashEnd = indentEnd;
    while (hashEnd < line.end && units[hashEnd] == u'#')
        ++hashEnd;
    const qsizetype hashes = hashEnd - indentEnd;
    if (hashes >= 1 && hashes <= 6 && hashEnd < line.end && units[hashEnd] == u' ' && standsAlone(units, line, hashEnd))
        flags |= headingLine;

    qsizetype quoteAt = line.start;
    while (quoteAt < line.end && quoteAt - line.start < 3 && isSpaceOrTab(units[quoteAt]))
        ++quoteAt;
    if (quoteAt < line.end && units[quoteAt] == u'>' && standsAlone(units, line, quoteAt))
        flags |= quoteLine;

    const qsizetype markerEnd = listMarkerEnd(units, indentEnd, line.end);
    if (markerEnd >= 0 && markerEnd < line.end && isSpaceOrTab(units[markerEnd]) && standsAlone(units, line, markerEnd))
        flags |= listLine;

    const QStringView trimmedText(units + ts, trimmed.length);
    if (first == u'|' && units[te - 1] == u'|' && hasAtLeastThreeCharacters(trimmedText)
        && isLoneUnitCluster(trimmedText, 0) && endsWithLoneUnitCluster(trimmedText)) {
        flags |= tableRowLine;
        bool onlyDelimiters = true;
        for (qsizetype i = ts + 1; i < te - 1 && onlyDelimiters; ++i) {
            const char16_t c = units[i];
            onlyDelimiters = c == u'-' || c == u':' || c == u'|' || c == u' ' || c == u'\t';
        }
        if (onlyDelimiters && te - ts > 2)
            flags |= delimiterRowLine;
    }

    if (holdsPair(units, line.start, line.end, u'$'))
        flags |= holdsDollarPair;
    if (trimmed.length >= 2 && first == u'$' && units[ts + 1] == u'$') {
        flags |= formulaOpeningLine;
        if (holdsPair(units, ts + 2, te, u'$'))
            flags |= closesItself;
    }
    return flags;
}

/// Where a list marker ("-", "*", "+", or one to nine numeric characters and "." or ")") that
/// starts at `i` ends; -1 when there is none.
qsizetype listMarkerEnd(const char16_t *units, qsizetype i, qsizetype end)
{
    if (i >= end)
        return -1;
    const char16_t c = units[i];
    if (c == u'-' || c == u'*' || c == u'+')
        return i + 1;
    const QStringView view(units, end);
    qsizetype k = i;
    int digits = 0;
    while (k < end && digits <= 9) {
        // ASCII needs no database lookup: of it, only "0" to "9" have a numeric value.
        if (units[k] < 0x80) {
            if (!isAsciiDigit(units[k]))
                break;
            ++k;
            ++digits;
            continue;
        }
        const char32_t cp = platform::codePointAt(view, k);
        if (!platform::isNumeric(cp))
            break;
        k += cp > 0xFFFF ? 2 : 1;
        ++digits;
    }
    if (digits < 1 || digits > 9 || k >= end)
        return -1;
    if (units[k] != u'.' && units[k] != u')')
        return -1;
    return k + 1;
}

/// Splits a text into blocks line by line. Lines and their classes are computed on demand, so
/// a parse that starts inside the text and stops early touches only the lines it needs; the
/// look-ahead of the rules (the delimiter row under a table row, the closing "$$" of a display
/// formula) reads on past any stopping point, to the end of the text.
class BlockParser {
public:
    BlockParser(QStringView text, qsizetype firstLineStart)
        : units(text.utf16()), length(text.size()), nextStart(firstLineStart)
    {
    }

    /// Blocks from the first line on, until a block ends at or beyond `stopAt`.
    std::vector<Block> parse(qsizetype stopAt)
    {
        std::vector<Block> result;
        // Reserved for more blocks than a note usually has, so that the split is not copied as it
        // grows; the pages it never fills cost no memory.
        result.reserve(size_t(std::max<qsizetype>(std::min(stopAt, length) - nextStart, 0) / 16 + 4));
        qsizetype i = 0;
        while (exists(i)) {
            const qsizetype next = blockEnd(i, result);
            i = next;
            if (result.back().range.end() >= stopAt)
                break;
            // The lines before the next block are never read again.
            while (dropped < i && !lines.empty()) {
                nextStart = lines.front().span.end;
                lines.pop_front();
                ++dropped;
            }
        }
        return result;
    }

private:
    struct Line {
        LineSpan span;
        quint16 flags = 0;
    };

    bool exists(qsizetype i)
    {
        while (dropped + qsizetype(lines.size()) <= i) {
            const qsizetype start = lines.empty() ? nextStart : lines.back().span.end;
            if (start >= length)
                return false;
            lines.push_back(Line {lineFrom(units, length, start), 0});
        }
        return true;
    }

    quint16 flags(qsizetype i)
    {
        Line &line = lines[size_t(i - dropped)];
        if (!(line.flags & classified))
            line.flags = classify(units, length, line.span);
        return line.flags;
    }

    bool is(qsizetype i, quint16 flag) { return exists(i) && (flags(i) & flag); }

    bool startsTable(qsizetype i) { return is(i, tableRowLine) && is(i + 1, delimiterRowLine); }

    /// The closing line of a display formula opened on line i, or -1.
    qsizetype closingLine(qsizetype i)
    {
        if (flags(i) & closesItself)
            return i;
        // The first line after i that holds "$$". Remembered: every later opening before that
        // line closes on it too, which keeps a run of unclosed openings linear.
        const qsizetype from = i + 1;
        if (!(memoFrom <= from && (memoFound == noLine || memoFound >= from))) {
            qsizetype k = from;
            while (exists(k) && !(flags(k) & holdsDollarPair))
                ++k;
            memoFrom = from;
            memoFound = exists(k) ? k : noLine;
        }
        return memoFound == noLine ? -1 : memoFound;
    }

    bool opensClosedFormula(qsizetype i) { return is(i, formulaOpeningLine) && closingLine(i) >= 0; }

    bool endsParagraph(qsizetype i)
    {
        const quint16 f = flags(i);
        if (f & (blankLine | fenceLine | thematicBreakLine | headingLine | quoteLine | listLine))
            return true;
        return startsTable(i) || opensClosedFormula(i);
    }

    void emitBlock(std::vector<Block> &out, BlockKind kind, qsizetype firstLine, qsizetype lastLine)
    {
        const qsizetype start = lines[size_t(firstLine - dropped)].span.start;
        out.push_back(Block {kind, Range(start, lines[size_t(lastLine - dropped)].span.end - start)});
    }

    /// Emits the block that starts on line i and answers the index of the line after it.
    qsizetype blockEnd(qsizetype i, std::vector<Block> &out)
    {
        const quint16 f = flags(i);
        qsizetype k = i + 1;
        if (f & blankLine) {
            while (is(k, blankLine))
                ++k;
            emitBlock(out, BlockKind::blank, i, k - 1);
        } else if (f & fenceLine) {
            while (exists(k) && !(flags(k) & fenceLine))
                ++k;
            const qsizetype last = exists(k) ? k : k - 1;
            emitBlock(out, BlockKind::fencedCode, i, last);
            k = last + 1;
        } else if (f & thematicBreakLine) {
            emitBlock(out, BlockKind::thematicBreak, i, i);
        } else if (f & headingLine) {
            emitBlock(out, BlockKind::heading, i, i);
        } else if (f & quoteLine) {
            while (is(k, quoteLine))
                ++k;
            emitBlock(out, BlockKind::blockquote, i, k - 1);
        } else if (f & listLine) {
            while (is(k, listLine))
                ++k;
            emitBlock(out, BlockKind::list, i, k - 1);
        } else if (startsTable(i)) {
            k = i + 2;
            while (is(k, tableRowLine))
                ++k;
            emitBlock(out, BlockKind::table, i, k - 1);
        } else if (opensClosedFormula(i)) {
            const qsizetype c = closingLine(i);
            emitBlock(out, BlockKind::blockLatex, i, c);
            k = c + 1;
        } else {
            while (exists(k) && !endsParagraph(k))
                ++k;
            emitBlock(out, BlockKind::paragraph, i, k - 1);
        }
        return k;
    }

    static constexpr qsizetype noLine = -2;

    const char16_t *units;
    qsizetype length;
    /// The lines from index `dropped` on; those before the block being read are let go, so a
    /// long text never holds all its lines at once.
    std::deque<Line> lines;
    qsizetype dropped = 0;
    qsizetype nextStart; ///< where the first line not held starts, once the held ones are gone
    qsizetype memoFrom = std::numeric_limits<qsizetype>::max();
    qsizetype memoFound = noLine;
};

bool tilesExactly(const std::vector<Block> &split, qsizetype length)
{
    qsizetype position = 0;
    for (const Block &block : split) {
        if (block.range.location != position || block.range.length <= 0)
            return false;
        position = block.range.end();
    }
    return position == length;
}

struct SplitEntry {
    QString units;
    std::vector<Block> split;
};

/// The one entry, replaced whole: readers take a reference to it under the lock and read it
/// outside, so no split is copied while the lock is held.
struct SplitCache {
    std::mutex lock;
    std::shared_ptr<const SplitEntry> entry;
};

SplitCache &splitCache()
{
    static SplitCache cache;
    return cache;
}

} // namespace

std::vector<Block> Block::fullParse(QStringView text)
{
    if (text.isEmpty())
        return {};
    BlockParser parser(text, 0);
    return parser.parse(text.size());
}

bool Block::delimiterWindowCheck(QStringView buffer, qsizetype a, qsizetype b)
{
    const qsizetype from = std::max<qsizetype>(a - 3, 0);
    const qsizetype to = std::min<qsizetype>(b + 3, buffer.size());
    const char16_t *units = buffer.utf16();
    for (qsizetype p = from; p < to; ++p) {
        if (p + 2 < to && units[p] == u'`' && units[p + 1] == u'`' && units[p + 2] == u'`')
            return true;
        if (p + 1 < to && units[p] == u'$' && units[p + 1] == u'$')
            return true;
    }
    return false;
}

TextDiff TextDiff::between(QStringView before, QStringView after)
{
    TextDiff diff;
    diff.prefix = commonPrefixLength(before, after);
    diff.suffix = commonSuffixLength(before, after, std::min(before.size(), after.size()) - diff.prefix);
    return diff;
}

std::optional<std::vector<Block>> Block::incrementalReparse(QStringView oldUnits, const std::vector<Block> &oldSplit,
                                                            QStringView newUnits)
{
    return incrementalReparse(oldUnits, oldSplit, newUnits, TextDiff::between(oldUnits, newUnits));
}

std::optional<std::vector<Block>> Block::incrementalReparse(QStringView oldUnits, const std::vector<Block> &oldSplit,
                                                            QStringView newUnits, TextDiff diff)
{
    if (oldSplit.empty() || oldUnits.isEmpty() || newUnits.isEmpty())
        return std::nullopt;
    const qsizetype oldLength = oldUnits.size();
    const qsizetype newLength = newUnits.size();
    const qsizetype delta = newLength - oldLength;
    const qsizetype p = diff.prefix;
    const qsizetype s = diff.suffix;

    if (delimiterWindowCheck(oldUnits, p, oldLength - s) || delimiterWindowCheck(newUnits, p, newLength - s))
        return std::nullopt;

    const qsizetype count = qsizetype(oldSplit.size());
    // first: the last block starting at or before p; last: the first block reaching old length - s.
    auto firstAfter = std::upper_bound(oldSplit.begin(), oldSplit.end(), p,
                                       [](qsizetype pos, const Block &b) { return pos < b.range.location; });
    const qsizetype first = std::max<qsizetype>(qsizetype(firstAfter - oldSplit.begin()) - 1, 0);
    auto lastIt = std::lower_bound(oldSplit.begin(), oldSplit.end(), oldLength - s,
                                   [](const Block &b, qsizetype pos) { return b.range.end() < pos; });
    const qsizetype last = lastIt == oldSplit.end() ? count - 1 : qsizetype(lastIt - oldSplit.begin());
    const qsizetype lo = std::max<qsizetype>(std::min(first, last) - 1, 0);
    const qsizetype hi = std::min<qsizetype>(std::max(first, last) + 1, count - 1);

    for (qsizetype k = lo; k <= hi; ++k) {
        const BlockKind kind = oldSplit[size_t(k)].kind;
        if (kind == BlockKind::fencedCode || kind == BlockKind::blockLatex)
            return std::nullopt;
    }

    const qsizetype start = oldSplit[size_t(lo)].range.location;
    const qsizetype end = oldSplit[size_t(hi)].range.end() + delta;
    if (start < 0 || end < start || end > newLength)
        return std::nullopt;

    // Reparse the window in the context of the whole new text. Where the window's last block
    // would run on past the window (a table or paragraph that now continues into the next old
    // block, a formula opening whose closing lies beyond), the old blocks after the window no
    // longer hold and only a full parse gives the right split.
    BlockParser parser(newUnits, start);
    std::vector<Block> reparsed = end > start ? parser.parse(end) : std::vector<Block> {};
    if (!reparsed.empty()) {
        const Block &tail = reparsed.back();
        if (tail.range.end() != end)
            return std::nullopt;
        if ((tail.kind == BlockKind::fencedCode || tail.kind == BlockKind::blockLatex) && tail.range.end() >= end)
            return std::nullopt;
    }

    std::vector<Block> candidate;
    candidate.reserve(oldSplit.size() + reparsed.size());
    candidate.insert(candidate.end(), oldSplit.begin(), oldSplit.begin() + lo);
    candidate.insert(candidate.end(), reparsed.begin(), reparsed.end());
    for (qsizetype k = hi + 1; k < count; ++k) {
        Block moved = oldSplit[size_t(k)];
        moved.range.location += delta;
        candidate.push_back(moved);
    }
    if (!tilesExactly(candidate, newLength))
        return std::nullopt;
    return candidate;
}

bool Block::isCached(QStringView text)
{
    SplitCache &cache = splitCache();
    std::lock_guard guard(cache.lock);
    return cache.entry && QStringView(cache.entry->units) == text;
}

void Block::clearCache()
{
    SplitCache &cache = splitCache();
    std::shared_ptr<const SplitEntry> dropped;
    std::lock_guard guard(cache.lock);
    dropped.swap(cache.entry);
}

namespace {

std::shared_ptr<const std::vector<Block>> cachedBlocks(const QString &text, const QString *previous, TextDiff diff)
{
    // A QString copy shares the caller's units and detaches if the caller changes them later.
    const QString units = text;
    SplitCache &cache = splitCache();
    std::shared_ptr<const SplitEntry> cached;
    {
        std::lock_guard guard(cache.lock);
        cached = cache.entry;
    }
    std::optional<std::vector<Block>> result;
    if (cached) {
        if (cached->units.size() == units.size() && cached->units == units)
            return std::shared_ptr<const std::vector<Block>>(cached, &cached->split);
        // The caller's diff holds only if the cached text is its previous text: the same shared units.
        const bool diffHolds = previous && previous->constData() == cached->units.constData()
                               && previous->size() == cached->units.size();
        result = diffHolds ? Block::incrementalReparse(cached->units, cached->split, units, diff)
                           : Block::incrementalReparse(cached->units, cached->split, units);
    }
    if (!result)
        result = Block::fullParse(units);
    auto entry = std::make_shared<const SplitEntry>(SplitEntry {units, std::move(*result)});
    std::shared_ptr<const std::vector<Block>> split(entry, &entry->split);
    std::lock_guard guard(cache.lock);
    cache.entry = std::move(entry);
    return split;
}

} // namespace

std::vector<Block> Block::blocks(const QString &text)
{
    return *cachedBlocks(text, nullptr, TextDiff {});
}

std::vector<Block> Block::blocks(const QString &text, const QString &previous, TextDiff diff)
{
    return *cachedBlocks(text, &previous, diff);
}

std::shared_ptr<const std::vector<Block>> Block::sharedBlocks(const QString &text, const QString *previous, TextDiff diff)
{
    return cachedBlocks(text, previous, diff);
}

} // namespace md
