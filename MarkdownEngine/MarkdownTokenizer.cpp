#include "MarkdownEngine/MarkdownTokenizer.h"

#include "MarkdownEngine/InlineParser.h"
#include "MarkdownEngine/ParseText.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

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

/// A multiply-rotate hash over four units at a time; the cache only needs speed and spread.
size_t textHash(QStringView text)
{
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

/// One block's tokens, relative to the block, shared by the cache and the documents that use it.
using SharedTokens = std::shared_ptr<const std::vector<MarkdownToken>>;

/// The block-token cache: a map from block texts to their tokens, bounded by evicting the
/// oldest text first. The texts sit in a ring in their order of insertion (the key list; once
/// full, the oldest is where the next one goes), and an open-addressed index over their hashes
/// finds them, so that a lookup reads one small array instead of chasing nodes.
class BlockTokenTable {
public:
    static constexpr size_t capacity = size_t(MarkdownTokenizer::blockCacheCapacity);

    BlockTokenTable() : probes(slotCount) { ring.reserve(capacity); }

    /// The tokens stored for `text`, or null.
    const SharedTokens *find(QStringView text, size_t hash) const
    {
        const size_t slot = slotOf(text, hash);
        return probes[slot].entry == noEntry ? nullptr : &ring[probes[slot].entry].tokens;
    }

    /// Stores `tokens` for `text` unless it is there already (then answers false). At the bound
    /// the oldest text makes room.
    bool insert(QStringView text, size_t hash, const SharedTokens &tokens)
    {
        if (probes[slotOf(text, hash)].entry != noEntry)
            return false;
        quint32 index = quint32(ring.size());
        if (ring.size() < capacity) {
            ring.emplace_back();
        } else {
            index = quint32(oldest);
            removeSlot(ring[oldest].slot);
            oldest = (oldest + 1) % capacity;
        }
        const size_t slot = slotOf(text, hash); // the removal may have moved the free slot
        Entry &entry = ring[index];
        entry.text = text.toString();
        entry.hash = hash;
        entry.tokens = tokens;
        entry.slot = slot;
        probes[slot] = Slot {hash, index};
        return true;
    }

    size_t size() const { return ring.size(); }

    void clear()
    {
        ring.clear();
        oldest = 0;
        std::fill(probes.begin(), probes.end(), Slot {});
    }

private:
    static constexpr quint32 noEntry = ~quint32(0);
    static constexpr size_t slotCount = 2 * capacity; // a power of two, at most half full
    static constexpr size_t mask = slotCount - 1;
    static_assert((slotCount & mask) == 0);

    struct Entry {
        QString text;
        size_t hash = 0;
        SharedTokens tokens;
        size_t slot = 0;
    };
    struct Slot {
        size_t hash = 0;
        quint32 entry = noEntry;
    };

    /// The slot holding `text`, or the free slot where it would go.
    size_t slotOf(QStringView text, size_t hash) const
    {
        size_t slot = hash & mask;
        while (probes[slot].entry != noEntry
               && !(probes[slot].hash == hash && QStringView(ring[probes[slot].entry].text) == text))
            slot = (slot + 1) & mask;
        return slot;
    }

    /// Frees a slot and moves later ones of its probe run back, so that every text stays
    /// reachable from its home slot.
    void removeSlot(size_t freed)
    {
        probes[freed] = Slot {};
        for (size_t next = (freed + 1) & mask; probes[next].entry != noEntry; next = (next + 1) & mask) {
            const size_t home = probes[next].hash & mask;
            // The text at `next` may stay when its home lies in the cyclic range (freed, next].
            const bool stays = freed < next ? (home > freed && home <= next) : (home > freed || home <= next);
            if (stays)
                continue;
            probes[freed] = probes[next];
            ring[probes[freed].entry].slot = freed;
            probes[next] = Slot {};
            freed = next;
        }
    }

    std::vector<Entry> ring;
    size_t oldest = 0; ///< once the ring is full, the index of its oldest entry
    std::vector<Slot> probes;
};

struct BlockTokenCache {
    std::mutex lock;
    BlockTokenTable table;
};

BlockTokenCache &blockTokenCache()
{
    static BlockTokenCache cache;
    return cache;
}

/// A document's flat token list with where each block's tokens begin: those of block k are
/// tokens[firstToken[k], firstToken[k + 1]), so an edit can reuse the runs before and after it.
struct IndexedTokens {
    std::vector<MarkdownToken> tokens;
    std::vector<qsizetype> firstToken; ///< one per block, then the list's size
};

/// The last document: its units, its split and its tokens.
struct DocumentEntry {
    QString units;
    std::shared_ptr<const std::vector<Block>> split;
    std::shared_ptr<const IndexedTokens> tokens;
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

/// Appends `tokens` moved by `offset`: copied in bulk, then moved in place (tokens are
/// trivially copyable).
void appendShifted(std::vector<MarkdownToken> &out, const MarkdownToken *begin, const MarkdownToken *end,
                   qsizetype offset)
{
    const size_t from = out.size();
    out.insert(out.end(), begin, end);
    if (offset == 0)
        return;
    for (auto it = out.begin() + qsizetype(from); it != out.end(); ++it) {
        it->range.location += offset;
        it->contentRange.location += offset;
        for (Range &marker : it->markerRanges)
            marker.location += offset;
    }
}

} // namespace

// ---- Tokenization ----------------------------------------------------------------------------

std::vector<MarkdownToken> MarkdownTokenizer::scanBlock(BlockKind kind, QStringView blockText)
{
    const char16_t *u = blockText.utf16();
    const qsizetype n = blockText.size();
    // Collected in a buffer kept per thread, then copied out at their exact number: one
    // allocation per block instead of one per growth step.
    thread_local std::vector<MarkdownToken> collected;
    std::vector<MarkdownToken> &result = collected;
    result.clear();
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
    std::vector<MarkdownToken> tokens(result.begin(), result.end());
    if (result.capacity() > 4096)
        std::vector<MarkdownToken>().swap(result); // a huge block does not pin its buffer
    return tokens;
}

namespace {

/// The tokens of one block, from the block-token cache or freshly scanned (and then stored, the
/// oldest key evicted at the bound).
SharedTokens sharedBlockTokens(BlockKind kind, QStringView blockText)
{
    BlockTokenCache &cache = blockTokenCache();
    const size_t hash = textHash(blockText);
    {
        std::lock_guard guard(cache.lock);
        if (const SharedTokens *hit = cache.table.find(blockText, hash))
            return *hit;
    }
    SharedTokens computed = std::make_shared<const std::vector<MarkdownToken>>(MarkdownTokenizer::scanBlock(kind, blockText));
    std::lock_guard guard(cache.lock);
    // Another caller may have stored the same text meanwhile: then nothing is stored.
    cache.table.insert(blockText, hash, computed);
    return computed;
}

/// Every block's tokens at document offsets, appended as each block is looked up. The list is
/// reserved generously up front: pages it never writes cost no memory, and it is not copied
/// while it grows on a usual note.
IndexedTokens fullIndexedTokens(const std::vector<Block> &split, QStringView document)
{
    IndexedTokens indexed;
    indexed.tokens.reserve(split.size() * 4 + size_t(document.size() / 64));
    indexed.firstToken.reserve(split.size() + 1);
    for (const Block &block : split) {
        indexed.firstToken.push_back(qsizetype(indexed.tokens.size()));
        const SharedTokens list =
            sharedBlockTokens(block.kind, document.mid(block.range.location, block.range.length));
        appendShifted(indexed.tokens, list->data(), list->data() + list->size(), block.range.location);
    }
    indexed.firstToken.push_back(qsizetype(indexed.tokens.size()));
    return indexed;
}

/// The new document's tokens from the previous one's: the blocks around the edit are tokenized
/// (through the cache), the others keep their tokens, which hold because their texts and kinds
/// are unchanged; those after the edit move by its length. None when the blocks outside the
/// edit do not line up with the previous split, or the edit is near a fence or "$$" opening.
std::optional<IndexedTokens> incrementalIndexedTokens(QStringView previousUnits, const std::vector<Block> &previousSplit,
                                                      const IndexedTokens &previous, QStringView newUnits,
                                                      const std::vector<Block> &newSplit, TextDiff diff)
{
    if (previousUnits.isEmpty() || newUnits.isEmpty() || newSplit.empty()
        || previous.firstToken.size() != previousSplit.size() + 1)
        return std::nullopt;
    const qsizetype previousLength = previousUnits.size();
    const qsizetype newLength = newUnits.size();
    const qsizetype delta = newLength - previousLength;
    const qsizetype p = diff.prefix;
    const qsizetype s = diff.suffix;
    if (Block::delimiterWindowCheck(previousUnits, p, previousLength - s)
        || Block::delimiterWindowCheck(newUnits, p, newLength - s))
        return std::nullopt;

    // The affected blocks: those reaching the edit's start and starting by its end.
    const qsizetype count = qsizetype(newSplit.size());
    const qsizetype lo = qsizetype(
        std::lower_bound(newSplit.begin(), newSplit.end(), p,
                         [](const Block &b, qsizetype pos) { return b.range.end() < pos; })
        - newSplit.begin());
    const qsizetype hi = qsizetype(
        std::upper_bound(newSplit.begin(), newSplit.end(), newLength - s,
                         [](qsizetype pos, const Block &b) { return pos < b.range.location; })
        - newSplit.begin()) - 1;
    if (lo >= count || hi < 0 || lo > hi) {
        if (previousLength == newLength && previousSplit == newSplit)
            return previous;
        return std::nullopt;
    }

    // The blocks before the region must be the previous ones unchanged, those after it the
    // previous ones moved by the edit's length, meeting the region at its edges.
    const qsizetype regionStart = newSplit[size_t(lo)].range.location;
    const qsizetype oldEnd = newSplit[size_t(hi)].range.end() - delta;
    const qsizetype after = count - 1 - hi;
    const qsizetype previousCount = qsizetype(previousSplit.size());
    if (previousCount < lo + after)
        return std::nullopt;
    for (qsizetype k = 0; k < lo; ++k) {
        if (!(previousSplit[size_t(k)] == newSplit[size_t(k)]))
            return std::nullopt;
    }
    for (qsizetype k = 0; k < after; ++k) {
        Block moved = newSplit[size_t(count - 1 - k)];
        moved.range.location -= delta;
        if (!(previousSplit[size_t(previousCount - 1 - k)] == moved))
            return std::nullopt;
    }
    if (after > 0 && previousSplit[size_t(previousCount - after)].range.location != oldEnd)
        return std::nullopt;
    if (lo > 0 && previousSplit[size_t(lo - 1)].range.end() != regionStart)
        return std::nullopt;

    const MarkdownToken *old = previous.tokens.data();
    const qsizetype prefixTokens = previous.firstToken[size_t(lo)];
    const qsizetype suffixFrom = previous.firstToken[size_t(previousCount - after)];
    const qsizetype suffixTokens = qsizetype(previous.tokens.size()) - suffixFrom;
    std::vector<SharedTokens> region;
    size_t regionTokens = 0;
    for (qsizetype k = lo; k <= hi; ++k) {
        const Block &block = newSplit[size_t(k)];
        region.push_back(sharedBlockTokens(block.kind, newUnits.mid(block.range.location, block.range.length)));
        regionTokens += region.back()->size();
    }

    IndexedTokens result;
    result.tokens.reserve(size_t(prefixTokens + suffixTokens) + regionTokens);
    result.tokens.insert(result.tokens.end(), old, old + prefixTokens);
    result.firstToken.reserve(size_t(count) + 1);
    result.firstToken.insert(result.firstToken.end(), previous.firstToken.begin(), previous.firstToken.begin() + lo);
    for (qsizetype k = lo; k <= hi; ++k) {
        const SharedTokens &list = region[size_t(k - lo)];
        result.firstToken.push_back(qsizetype(result.tokens.size()));
        appendShifted(result.tokens, list->data(), list->data() + list->size(), newSplit[size_t(k)].range.location);
    }
    const qsizetype indexShift = qsizetype(result.tokens.size()) - suffixFrom;
    for (qsizetype k = previousCount - after; k <= previousCount; ++k)
        result.firstToken.push_back(previous.firstToken[size_t(k)] + indexShift);
    appendShifted(result.tokens, old + suffixFrom, old + previous.tokens.size(), delta);
    return result;
}

/// A document's flat token list with the start of each block's tokens; none when some token
/// does not lie inside a block of `split`.
std::optional<IndexedTokens> indexedTokens(const std::vector<Block> &split, const std::vector<MarkdownToken> &tokens)
{
    IndexedTokens indexed;
    indexed.firstToken.reserve(split.size() + 1);
    size_t next = 0;
    for (const Block &block : split) {
        indexed.firstToken.push_back(qsizetype(next));
        for (; next < tokens.size() && tokens[next].range.location < block.range.end(); ++next) {
            if (tokens[next].range.location < block.range.location || tokens[next].range.end() > block.range.end())
                return std::nullopt;
        }
    }
    if (next != tokens.size())
        return std::nullopt;
    indexed.firstToken.push_back(qsizetype(next));
    indexed.tokens = tokens;
    return indexed;
}

} // namespace

std::vector<MarkdownToken> MarkdownTokenizer::blockTokens(BlockKind kind, QStringView blockText)
{
    return *sharedBlockTokens(kind, blockText);
}

void MarkdownTokenizer::clearCaches()
{
    {
        BlockTokenCache &cache = blockTokenCache();
        std::lock_guard guard(cache.lock);
        cache.table.clear();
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
    return qsizetype(cache.table.size());
}

bool MarkdownTokenizer::blockCacheContains(QStringView blockText)
{
    BlockTokenCache &cache = blockTokenCache();
    std::lock_guard guard(cache.lock);
    return cache.table.find(blockText, textHash(blockText)) != nullptr;
}

std::vector<MarkdownToken> MarkdownTokenizer::fullTokenization(const std::vector<Block> &split, QStringView document)
{
    return fullIndexedTokens(split, document).tokens;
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
    const std::optional<IndexedTokens> previous = indexedTokens(previousSplit, previousTokens);
    if (!previous)
        return std::nullopt;
    std::optional<IndexedTokens> result =
        incrementalIndexedTokens(previousUnits, previousSplit, *previous, newUnits, newSplit, diff);
    if (!result)
        return std::nullopt;
    return std::move(result->tokens);
}

std::shared_ptr<const std::vector<MarkdownToken>> MarkdownTokenizer::sharedTokens(const QString &text,
                                                                                  const QString *previousText,
                                                                                  TextDiff diff)
{
    const QString units = text;
    DocumentCache &cache = documentCache();
    std::shared_ptr<const DocumentEntry> previous;
    {
        std::lock_guard guard(cache.lock);
        previous = cache.entry;
    }
    // The caller's diff holds only against its own previous text: the cached one, the same units.
    const bool diffHolds = previous && previousText && previousText->constData() == previous->units.constData()
                           && previousText->size() == previous->units.size();
    if (previous && !diffHolds)
        diff = TextDiff::between(previous->units, units);
    // One comparison with the previous text serves both the split and the tokens.
    std::shared_ptr<const std::vector<Block>> split =
        Block::sharedBlocks(units, previous ? &previous->units : nullptr, diff);
    std::optional<IndexedTokens> result;
    if (previous)
        result = incrementalIndexedTokens(previous->units, *previous->split, *previous->tokens, units, *split, diff);
    if (!result)
        result = fullIndexedTokens(*split, units);
    auto tokens = std::make_shared<const IndexedTokens>(std::move(*result));
    std::shared_ptr<const std::vector<MarkdownToken>> list(tokens, &tokens->tokens);
    auto entry = std::make_shared<const DocumentEntry>(DocumentEntry {units, std::move(split), std::move(tokens)});
    std::lock_guard guard(cache.lock);
    cache.entry = std::move(entry);
    return list;
}

std::vector<MarkdownToken> MarkdownTokenizer::tokens(const QString &text)
{
    return *sharedTokens(text, nullptr, TextDiff {});
}

std::vector<MarkdownToken> MarkdownTokenizer::tokens(const QString &text, const QString &previous, TextDiff diff)
{
    return *sharedTokens(text, &previous, diff);
}

// ---- Queries ---------------------------------------------------------------------------------

bool MarkdownTokenizer::isInsideCode(Range range, const QString &text)
{
    std::vector<MarkdownToken> code;
    const auto all = sharedTokens(text, nullptr, TextDiff {});
    for (const MarkdownToken &token : *all) {
        if (token.kind == MarkdownTokenKind::codeBlock || token.kind == MarkdownTokenKind::inlineCode)
            code.push_back(token);
    }
    return MarkdownToken::anyIntersects(range, code);
}

bool MarkdownTokenizer::isInsideLatex(qsizetype location, const QString &text)
{
    std::vector<MarkdownToken> latex;
    const auto all = sharedTokens(text, nullptr, TextDiff {});
    for (const MarkdownToken &token : *all) {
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
