#include "MarkdownEngine/MarkdownTokenizer.h"

#include "MarkdownEngine/InlineParser.h"
#include "MarkdownEngine/ParseText.h"

#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace md {

using platform::Range;
using namespace parsetext;

namespace {

// ---- Block scanners (offsets relative to the block text) -------------------------------------

void codeBlockTokens(const char16_t *u, qsizetype n, std::vector<MarkdownToken> &out)
{
    if (n < 3)
        return;
    qsizetype contentEnd = 0;
    qsizetype secondLine = 0;
    scannerLineFrom(u, n, 0, contentEnd, secondLine);
    if (secondLine >= n)
        return;
    for (qsizetype line = secondLine; line < n;) {
        if (line + 2 < n && u[line] == u'`' && u[line + 1] == u'`' && u[line + 2] == u'`') {
            MarkdownToken token;
            token.kind = MarkdownTokenKind::codeBlock;
            token.range = Range(0, line + 3);
            token.contentRange = Range(secondLine, line - secondLine);
            token.markerRanges = {Range(0, secondLine), Range(line, 3)};
            out.push_back(token);
            return;
        }
        qsizetype next = 0;
        scannerLineFrom(u, n, line, contentEnd, next);
        line = next;
    }
}

void headingTokens(const char16_t *u, qsizetype n, std::vector<MarkdownToken> &out)
{
    qsizetype runStart = 0;
    while (runStart < n && isSpaceOrTab(u[runStart]))
        ++runStart;
    if (runStart >= n)
        return;
    qsizetype runEnd = runStart;
    while (runEnd < n && u[runEnd] == u'#')
        ++runEnd;
    const qsizetype hashes = runEnd - runStart;
    if (hashes < 1 || hashes > 6 || runEnd >= n || u[runEnd] != u' ')
        return;
    qsizetype contentStart = runEnd;
    while (contentStart < n && u[contentStart] == u' ')
        ++contentStart;
    qsizetype lineEnd = 0;
    qsizetype next = 0;
    scannerLineFrom(u, n, 0, lineEnd, next);
    MarkdownToken token;
    token.kind = MarkdownTokenKind::heading;
    token.range = Range(runStart, lineEnd - runStart);
    token.contentRange = Range(contentStart, std::max<qsizetype>(lineEnd - contentStart, 0));
    token.markerRanges = {Range(runStart, hashes), Range(runEnd, 1)};
    out.push_back(token);
}

void quoteTokens(const char16_t *u, qsizetype n, std::vector<MarkdownToken> &out)
{
    for (qsizetype line = 0; line < n;) {
        qsizetype lineEnd = 0;
        qsizetype next = 0;
        scannerLineFrom(u, n, line, lineEnd, next);
        qsizetype quote = line;
        while (quote < lineEnd && quote - line < 3 && isSpaceOrTab(u[quote]))
            ++quote;
        if (lineEnd > line && quote < lineEnd && u[quote] == u'>') {
            qsizetype markerEnd = quote;
            while (markerEnd < lineEnd && u[markerEnd] == u'>') {
                ++markerEnd;
                if (markerEnd < lineEnd && isSpaceOrTab(u[markerEnd]))
                    ++markerEnd;
            }
            MarkdownToken token;
            token.kind = MarkdownTokenKind::blockquote;
            token.range = Range(line, lineEnd - line);
            token.contentRange = Range(markerEnd, lineEnd - markerEnd);
            token.markerRanges = {Range(quote, markerEnd - quote)};
            out.push_back(token);
        }
        line = next;
    }
}

/// The outer pipes of a table row in [start, end), or false.
bool tableRow(const char16_t *u, qsizetype start, qsizetype end, qsizetype &firstPipe, qsizetype &lastPipe)
{
    qsizetype a = start;
    while (a < end && isSpaceOrTab(u[a]))
        ++a;
    if (a >= end || u[a] != u'|')
        return false;
    qsizetype b = end;
    while (b > a && isSpaceOrTab(u[b - 1]))
        --b;
    if (u[b - 1] != u'|' || b - 1 - a < 2)
        return false;
    firstPipe = a;
    lastPipe = b - 1;
    return true;
}

bool delimiterRow(const char16_t *u, qsizetype start, qsizetype end)
{
    qsizetype a = 0;
    qsizetype b = 0;
    if (!tableRow(u, start, end, a, b))
        return false;
    for (qsizetype i = a + 1; i < b; ++i) {
        const char16_t c = u[i];
        if (c != u'-' && c != u':' && c != u'|' && c != u' ' && c != u'\t')
            return false;
    }
    return true;
}

void tableTokens(const char16_t *u, qsizetype n, std::vector<MarkdownToken> &out)
{
    qsizetype a = 0;
    qsizetype b = 0;
    for (qsizetype line = 0; line < n;) {
        qsizetype lineEnd = 0;
        qsizetype next = 0;
        scannerLineFrom(u, n, line, lineEnd, next);
        if (next < n && tableRow(u, line, lineEnd, a, b)) {
            qsizetype delimiterEnd = 0;
            qsizetype afterDelimiter = 0;
            scannerLineFrom(u, n, next, delimiterEnd, afterDelimiter);
            if (delimiterRow(u, next, delimiterEnd)) {
                qsizetype tableEnd = delimiterEnd;
                qsizetype row = afterDelimiter;
                while (row < n) {
                    qsizetype rowEnd = 0;
                    qsizetype rowNext = 0;
                    scannerLineFrom(u, n, row, rowEnd, rowNext);
                    if (!tableRow(u, row, rowEnd, a, b))
                        break;
                    tableEnd = rowEnd;
                    row = rowNext;
                }
                MarkdownToken token;
                token.kind = MarkdownTokenKind::table;
                token.range = Range(line, tableEnd - line);
                token.contentRange = token.range;
                out.push_back(token);
                line = row;
                continue;
            }
        }
        line = next;
    }
}

void formulaTokens(const char16_t *u, qsizetype n, std::vector<MarkdownToken> &out)
{
    if (n < 2)
        return;
    for (qsizetype i = 0; i + 1 < n;) {
        if (u[i] != u'$' || u[i + 1] != u'$' || (i > 0 && u[i - 1] == u'$') || i + 3 >= n) {
            ++i;
            continue;
        }
        qsizetype j = i + 3;
        while (j + 1 < n && !(u[j] == u'$' && u[j + 1] == u'$'))
            ++j;
        if (j + 1 >= n)
            return; // no closing after this opening, so none after any later one either
        MarkdownToken token;
        token.kind = MarkdownTokenKind::blockLatex;
        token.range = Range(i, j + 2 - i);
        token.contentRange = Range(i + 2, j - i - 2);
        token.markerRanges = {Range(i, 2), Range(j, 2)};
        out.push_back(token);
        i = j + 2;
    }
}

// ---- Caches ----------------------------------------------------------------------------------

/// A block text with its hash, computed once per lookup: a cache key, or the probe that
/// looks one up without copying the text.
struct TextKey {
    QStringView text;
    size_t hash;

    static size_t hashOf(QStringView text)
    {
        // A multiply-rotate hash over four units at a time; the cache only needs speed and spread.
        const char16_t *p = text.utf16();
        const qsizetype n = text.size();
        quint64 h = 0x9E3779B97F4A7C15ull ^ quint64(n);
        qsizetype i = 0;
        for (; i + 4 <= n; i += 4) {
            quint64 word;
            std::memcpy(&word, p + i, sizeof word);
            h = (h ^ word) * 0xFF51AFD7ED558CCDull;
            h ^= h >> 32;
        }
        for (; i < n; ++i)
            h = (h ^ p[i]) * 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 29;
        return size_t(h);
    }
};

struct CachedText {
    QString text;
    size_t hash;
};

struct TextHash {
    using is_transparent = void;
    size_t operator()(const TextKey &key) const noexcept { return key.hash; }
    size_t operator()(const CachedText &key) const noexcept { return key.hash; }
};

struct TextEqual {
    using is_transparent = void;
    static QStringView view(const TextKey &key) { return key.text; }
    static QStringView view(const CachedText &key) { return key.text; }
    template <typename A, typename B>
    bool operator()(const A &a, const B &b) const noexcept
    {
        return a.hash == b.hash && view(a) == view(b);
    }
};

struct BlockTokenCache {
    std::mutex lock;
    std::unordered_map<CachedText, std::vector<MarkdownToken>, TextHash, TextEqual> map;
    std::deque<TextKey> keys; ///< insertion order; each views the text of its map key
};

BlockTokenCache &blockTokenCache()
{
    static BlockTokenCache cache;
    return cache;
}

struct DocumentEntry {
    QString units;
    std::vector<Block> split;
    std::vector<MarkdownToken> tokens;
};

struct DocumentCache {
    std::mutex lock;
    std::shared_ptr<const DocumentEntry> entry;
};

DocumentCache &documentCache()
{
    static DocumentCache cache;
    return cache;
}

void appendShifted(std::vector<MarkdownToken> &out, const std::vector<MarkdownToken> &tokens, qsizetype offset)
{
    for (const MarkdownToken &token : tokens)
        out.push_back(token.shifted(offset));
}

} // namespace

// ---- Tokenization ----------------------------------------------------------------------------

std::vector<MarkdownToken> MarkdownTokenizer::scanBlock(BlockKind kind, QStringView blockText)
{
    const char16_t *u = blockText.utf16();
    const qsizetype n = blockText.size();
    std::vector<MarkdownToken> result;
    switch (kind) {
    case BlockKind::heading:
        headingTokens(u, n, result);
        break;
    case BlockKind::blockquote:
        quoteTokens(u, n, result);
        break;
    case BlockKind::fencedCode:
        codeBlockTokens(u, n, result);
        break;
    case BlockKind::blockLatex:
        formulaTokens(u, n, result);
        break;
    case BlockKind::paragraph:
    case BlockKind::list:
    case BlockKind::table:
    case BlockKind::thematicBreak:
    case BlockKind::blank:
        // No row without a pipe: most blocks skip the line-by-line table scan.
        if (blockText.contains(u'|'))
            tableTokens(u, n, result);
        break;
    }
    if (kind != BlockKind::fencedCode)
        InlineParser::appendTokens(blockText, 0, result);
    return result;
}

namespace {

/// Appends the tokens of one block, moved by `offset`, from the block-token cache or freshly
/// scanned (and then stored, the oldest key evicted at the bound).
void appendBlockTokens(BlockKind kind, QStringView blockText, qsizetype offset, std::vector<MarkdownToken> &out)
{
    BlockTokenCache &cache = blockTokenCache();
    const TextKey probe {blockText, TextKey::hashOf(blockText)};
    {
        std::lock_guard guard(cache.lock);
        auto hit = cache.map.find(probe);
        if (hit != cache.map.end()) {
            appendShifted(out, hit->second, offset);
            return;
        }
    }
    std::vector<MarkdownToken> computed = MarkdownTokenizer::scanBlock(kind, blockText);
    appendShifted(out, computed, offset);
    CachedText key {blockText.toString(), probe.hash};
    std::lock_guard guard(cache.lock);
    // Another caller may have stored the same text meanwhile: then nothing is stored.
    const auto [entry, inserted] = cache.map.try_emplace(std::move(key), std::move(computed));
    if (!inserted)
        return;
    const bool full = qsizetype(cache.keys.size()) >= MarkdownTokenizer::blockCacheCapacity;
    cache.keys.push_back(TextKey {entry->first.text, probe.hash});
    if (full) {
        // Copy the oldest key first: it views the text of the entry it erases.
        const TextKey oldest = cache.keys.front();
        cache.keys.pop_front();
        cache.map.erase(cache.map.find(oldest));
    }
}

} // namespace

std::vector<MarkdownToken> MarkdownTokenizer::blockTokens(BlockKind kind, QStringView blockText)
{
    std::vector<MarkdownToken> tokens;
    appendBlockTokens(kind, blockText, 0, tokens);
    return tokens;
}

void MarkdownTokenizer::clearCaches()
{
    {
        BlockTokenCache &cache = blockTokenCache();
        std::lock_guard guard(cache.lock);
        cache.keys.clear();
        cache.map.clear();
    }
    DocumentCache &cache = documentCache();
    std::shared_ptr<const DocumentEntry> dropped;
    std::lock_guard guard(cache.lock);
    dropped.swap(cache.entry);
}

qsizetype MarkdownTokenizer::blockCacheSize()
{
    BlockTokenCache &cache = blockTokenCache();
    std::lock_guard guard(cache.lock);
    return qsizetype(cache.map.size());
}

bool MarkdownTokenizer::blockCacheContains(QStringView blockText)
{
    BlockTokenCache &cache = blockTokenCache();
    std::lock_guard guard(cache.lock);
    return cache.map.find(TextKey {blockText, TextKey::hashOf(blockText)}) != cache.map.end();
}

std::vector<MarkdownToken> MarkdownTokenizer::fullTokenization(const std::vector<Block> &split, QStringView document)
{
    std::vector<MarkdownToken> result;
    result.reserve(split.size() * 2);
    for (const Block &block : split) {
        appendBlockTokens(block.kind, document.mid(block.range.location, block.range.length), block.range.location,
                          result);
    }
    return result;
}

std::optional<std::vector<MarkdownToken>>
MarkdownTokenizer::incrementalTokenization(QStringView previousUnits, const std::vector<Block> &previousSplit,
                                           const std::vector<MarkdownToken> &previousTokens, QStringView newUnits,
                                           const std::vector<Block> &newSplit)
{
    return incrementalTokenization(previousUnits, previousSplit, previousTokens, newUnits, newSplit,
                                   TextDiff::between(previousUnits, newUnits));
}

std::optional<std::vector<MarkdownToken>>
MarkdownTokenizer::incrementalTokenization(QStringView previousUnits, const std::vector<Block> &previousSplit,
                                           const std::vector<MarkdownToken> &previousTokens, QStringView newUnits,
                                           const std::vector<Block> &newSplit, TextDiff diff)
{
    if (previousUnits.isEmpty() || newUnits.isEmpty() || newSplit.empty())
        return std::nullopt;
    const qsizetype previousLength = previousUnits.size();
    const qsizetype newLength = newUnits.size();
    const qsizetype delta = newLength - previousLength;
    const qsizetype p = diff.prefix;
    const qsizetype s = diff.suffix;
    if (Block::delimiterWindowCheck(previousUnits, p, previousLength - s)
        || Block::delimiterWindowCheck(newUnits, p, newLength - s))
        return std::nullopt;

    const qsizetype count = qsizetype(newSplit.size());
    const qsizetype first = qsizetype(
        std::lower_bound(newSplit.begin(), newSplit.end(), p,
                         [](const Block &b, qsizetype pos) { return b.range.end() < pos; })
        - newSplit.begin());
    const qsizetype last = qsizetype(
        std::upper_bound(newSplit.begin(), newSplit.end(), newLength - s,
                         [](qsizetype pos, const Block &b) { return pos < b.range.location; })
        - newSplit.begin()) - 1;
    if (first >= count || last < 0 || first > last) {
        if (previousLength == newLength)
            return previousTokens;
        return std::nullopt;
    }

    // Widen the region until no previous token straddles either edge. A token lies inside its
    // block, so none can straddle a position where a previous block ends: when both edges are
    // such positions the pass over all tokens would change nothing and is skipped.
    qsizetype lo = first;
    qsizetype hi = last;
    const auto isPreviousBoundary = [&](qsizetype position) {
        auto it = std::lower_bound(previousSplit.begin(), previousSplit.end(), position,
                                   [](const Block &b, qsizetype pos) { return b.range.location < pos; });
        return position == previousLength || (it != previousSplit.end() && it->range.location == position);
    };
    bool mayStraddle = !isPreviousBoundary(newSplit[size_t(lo)].range.location)
                       || !isPreviousBoundary(newSplit[size_t(hi)].range.end() - delta);
    for (bool moved = mayStraddle; moved;) {
        moved = false;
        for (const MarkdownToken &token : previousTokens) {
            const qsizetype start = token.range.location;
            const qsizetype end = token.range.end();
            const qsizetype regionStart = newSplit[size_t(lo)].range.location;
            if (start < regionStart && regionStart < end) {
                qsizetype k = lo - 1;
                while (k > 0 && newSplit[size_t(k)].range.location > start)
                    --k;
                lo = std::max<qsizetype>(k, 0);
                moved = true;
            }
            const qsizetype oldEnd = newSplit[size_t(hi)].range.end() - delta;
            if (start < oldEnd && oldEnd < end && hi < count - 1) {
                qsizetype k = hi + 1;
                while (k < count - 1 && newSplit[size_t(k)].range.end() - delta < end)
                    ++k;
                hi = k;
                moved = true;
            }
        }
    }
    const qsizetype regionStart = newSplit[size_t(lo)].range.location;
    const qsizetype oldEnd = newSplit[size_t(hi)].range.end() - delta;

    // The previous tokens outside the region are reused only when they belong to the very same
    // blocks: the previous split must hold the new blocks before the region unchanged, and the
    // ones after it moved by the edit's length.
    const qsizetype after = count - 1 - hi;
    if (qsizetype(previousSplit.size()) < lo + after)
        return std::nullopt;
    for (qsizetype k = 0; k < lo; ++k) {
        if (!(previousSplit[size_t(k)] == newSplit[size_t(k)]))
            return std::nullopt;
    }
    for (qsizetype k = 0; k < after; ++k) {
        Block moved = newSplit[size_t(count - 1 - k)];
        moved.range.location -= delta;
        if (!(previousSplit[previousSplit.size() - 1 - size_t(k)] == moved))
            return std::nullopt;
    }
    if (after > 0 && previousSplit[previousSplit.size() - size_t(after)].range.location != oldEnd)
        return std::nullopt;
    if (lo > 0 && previousSplit[size_t(lo - 1)].range.end() != regionStart)
        return std::nullopt;

    // With those blocks confirmed, the tokens before the region form a prefix of the previous
    // list and those after it a suffix (tokens come block by block).
    const auto prefixEnd = std::partition_point(previousTokens.begin(), previousTokens.end(),
                                                [&](const MarkdownToken &t) { return t.range.end() <= regionStart; });
    const auto suffixStart = std::partition_point(prefixEnd, previousTokens.end(),
                                                  [&](const MarkdownToken &t) { return t.range.location < oldEnd; });
    std::vector<MarkdownToken> result;
    result.reserve(previousTokens.size() + 16);
    result.insert(result.end(), previousTokens.begin(), prefixEnd);
    for (qsizetype k = lo; k <= hi; ++k) {
        const Block &block = newSplit[size_t(k)];
        appendBlockTokens(block.kind, newUnits.mid(block.range.location, block.range.length), block.range.location,
                          result);
    }
    // Copied in bulk, then moved in place: tokens are trivially copyable.
    const size_t suffixFrom = result.size();
    result.insert(result.end(), suffixStart, previousTokens.end());
    if (delta != 0) {
        for (auto it = result.begin() + qsizetype(suffixFrom); it != result.end(); ++it) {
            it->range.location += delta;
            it->contentRange.location += delta;
            for (Range &marker : it->markerRanges)
                marker.location += delta;
        }
    }
    return result;
}

std::vector<MarkdownToken> MarkdownTokenizer::tokens(const QString &text)
{
    const QString units = text;
    DocumentCache &cache = documentCache();
    std::shared_ptr<const DocumentEntry> previous;
    {
        std::lock_guard guard(cache.lock);
        previous = cache.entry;
    }
    // One comparison with the previous text serves both the split and the tokens.
    const TextDiff diff = previous ? TextDiff::between(previous->units, units) : TextDiff {};
    std::vector<Block> split = previous ? Block::blocks(units, previous->units, diff) : Block::blocks(units);
    std::optional<std::vector<MarkdownToken>> result;
    if (previous)
        result = incrementalTokenization(previous->units, previous->split, previous->tokens, units, split, diff);
    if (!result)
        result = fullTokenization(split, units);
    auto entry = std::make_shared<DocumentEntry>(DocumentEntry {units, std::move(split), *result});
    std::lock_guard guard(cache.lock);
    cache.entry = std::move(entry);
    return std::move(*result);
}

// ---- Queries ---------------------------------------------------------------------------------

bool MarkdownTokenizer::isInsideCode(Range range, const QString &text)
{
    std::vector<MarkdownToken> code;
    for (const MarkdownToken &token : tokens(text)) {
        if (token.kind == MarkdownTokenKind::codeBlock || token.kind == MarkdownTokenKind::inlineCode)
            code.push_back(token);
    }
    return MarkdownToken::anyIntersects(range, code);
}

bool MarkdownTokenizer::isInsideLatex(qsizetype location, const QString &text)
{
    std::vector<MarkdownToken> latex;
    for (const MarkdownToken &token : tokens(text)) {
        if (token.kind == MarkdownTokenKind::blockLatex || token.kind == MarkdownTokenKind::inlineLatex)
            latex.push_back(token);
    }
    return MarkdownToken::anyContains(location, latex);
}

std::set<qsizetype> MarkdownTokenizer::activeTokenIndices(Range selection, const std::vector<MarkdownToken> &tokens,
                                                          const QString &text, bool readOnly)
{
    std::set<qsizetype> active;
    if (readOnly)
        return active;
    const qsizetype p = selection.location;
    const qsizetype n = selection.length;
    std::vector<Range> activeTables;
    for (qsizetype i = 0; i < qsizetype(tokens.size()); ++i) {
        const MarkdownToken &token = tokens[size_t(i)];
        const qsizetype s = token.range.location;
        const qsizetype e = token.range.end();
        const bool isLatex = token.kind == MarkdownTokenKind::blockLatex || token.kind == MarkdownTokenKind::inlineLatex;
        bool on = false;
        if (n >= 1 && isLatex)
            on = std::max(p, s) < std::min(p + n, e);
        if (!on)
            on = s <= p && p < e;
        if (!on)
            on = p == e && s < e && p - 1 >= 0 && p - 1 < text.size() && text[p - 1] != u'\n';
        if (on) {
            active.insert(i);
            if (token.kind == MarkdownTokenKind::table)
                activeTables.push_back(token.range);
        }
    }
    for (const Range &table : activeTables) {
        for (qsizetype i = 0; i < qsizetype(tokens.size()); ++i) {
            if (table.contains(tokens[size_t(i)].range))
                active.insert(i);
        }
    }
    return active;
}

} // namespace md
