#include "MarkdownEngine/WikiLinkService.h"

#include "MarkdownEngine/MarkdownAttributeKeys.h"

#include "platform/foundation/AttributeValue.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/TextStorage.h"

#include <algorithm>
#include <utility>

namespace md::WikiLinkService {

using platform::Range;

namespace {

/// A stored link: "[[" not after "!", the name (no "|", "]" or line break), optionally "|" and a
/// non-empty id (no "]" or line break; further "|" belong to it), then "]]".
const platform::Regex &storedLinkPattern()
{
    static const platform::Regex pattern(uR"((?<!!)\[\[([^\|\]\r\n]*)(?:\|([^\]\r\n]+))?\]\])");
    return pattern;
}

bool storageHoldsText(const platform::TextStorage &storage, const QString &text)
{
    return storage.string().isSharedWith(text) || storage.string() == text;
}

/// The "NodeLinkID" text at `index`; none when absent, of another kind, or outside the storage.
std::optional<QString> nodeLinkIDAt(const platform::TextStorage &storage, qsizetype index)
{
    if (index < 0 || index >= storage.length())
        return std::nullopt;
    return storage.attribute(AttributeKey::nodeLinkID(), index).stringValue();
}

bool endsScan(QChar c)
{
    return c == u']' || c == u'\r' || c == u'\n';
}

/// What the stored form of one candidate link says: whether it is a stored link at all, and its
/// name and id. Only whole candidates count, so both directions agree on where links are.
struct StoredLink {
    Range nameRange;
    std::optional<QString> id;
};

std::optional<StoredLink> readStoredLink(const QString &text, Range candidate)
{
    const std::optional<platform::RegexMatch> match = storedLinkPattern().firstMatch(text, candidate);
    if (!match || match->range() != candidate)
        return std::nullopt;
    StoredLink link;
    link.nameRange = match->range(1);
    const Range idRange = match->range(2);
    if (!idRange.isNotFound() && idRange.length > 0)
        link.id = text.mid(idRange.location, idRange.length);
    return link;
}

/// An id can be written after "|" only when the stored form reads it back unchanged.
bool isWritableID(const QString &id)
{
    return !id.isEmpty() && !id.contains(u']') && !id.contains(u'\r') && !id.contains(u'\n');
}

/// Looks up the entries of a table made for an earlier shown text on the current one. Entries
/// whose link lies in the unchanged text before an edit keep their key; entries in the unchanged
/// text after it move by the change in length; entries of links the edit touched are gone.
class CarriedMetadata {
public:
    CarriedMetadata(const Metadata &table, const QString &shown) : table(table)
    {
        if (!table.describedText || *table.describedText == shown)
            return;
        align(*table.describedText, shown, 0, 0);
    }

    /// As above, for a table that describes `old`, when the first `knownPrefix` and the last
    /// `knownSuffix` units of the two texts are known to be equal (and the texts to differ):
    /// the comparison starts there instead of at the ends.
    CarriedMetadata(const Metadata &table, const QString &old, const QString &shown, qsizetype knownPrefix,
                    qsizetype knownSuffix)
        : table(table)
    {
        align(old, shown, knownPrefix, knownSuffix);
    }

    /// The length of the texts' common prefix and the start, in the current text, of their
    /// common suffix (the two may overlap); meaningful only when the texts differ.
    qsizetype commonPrefix() const { return prefix; }
    qsizetype suffixStart() const { return oldSuffixStart + delta; }

    /// The entry that belongs to the link at `key` of the current text; none when there is no
    /// such entry or two candidates disagree.
    std::optional<LinkMetadata> entryFor(RangeKey key) const
    {
        if (!aligned) {
            const auto found = table.constFind(key);
            return found == table.constEnd() ? std::nullopt : std::optional<LinkMetadata>(*found);
        }
        std::optional<LinkMetadata> before;
        if (key.location + key.length <= prefix) {
            const auto found = table.constFind(key);
            if (found != table.constEnd())
                before = *found;
        }
        std::optional<LinkMetadata> after;
        const RangeKey oldKey {key.location - delta, key.length};
        if (oldKey.location >= oldSuffixStart) {
            const auto found = table.constFind(oldKey);
            if (found != table.constEnd())
                after = *found;
        }
        if (before && after && before->id != after->id)
            return std::nullopt;
        return before ? before : after;
    }

private:
    void align(const QString &old, const QString &shown, qsizetype knownPrefix, qsizetype knownSuffix)
    {
        aligned = true;
        const qsizetype common = std::min(old.size(), shown.size());
        prefix = knownPrefix;
        while (prefix < common && old[prefix] == shown[prefix])
            ++prefix;
        qsizetype suffix = knownSuffix;
        while (suffix < common && old[old.size() - 1 - suffix] == shown[shown.size() - 1 - suffix])
            ++suffix;
        oldSuffixStart = old.size() - suffix;
        delta = shown.size() - old.size();
    }

    const Metadata &table;
    bool aligned = false;
    qsizetype prefix = 0;
    qsizetype oldSuffixStart = 0;
    qsizetype delta = 0;
};

} // namespace

namespace {

/// The links of `text`, found as in the whole text that `text` starts at `offset` of. Links
/// never hold a "\r" or "\n" and the scan starts afresh on every line, so a piece made of
/// whole lines has the same links as that part of the whole text.
void appendWikiLinkRanges(QStringView text, qsizetype offset, std::vector<Range> &ranges)
{
    const qsizetype n = text.size();
    if (n < 4)
        return;
    // The first "]" or line break at or after the last scan start. Scan starts only grow, so
    // the search never goes back and the whole pass stays linear.
    qsizetype stop = -1;
    qsizetype i = 0;
    while (i + 1 < n) {
        if (text[i] != u'[' || text[i + 1] != u'[') {
            ++i;
            continue;
        }
        if (i > 0 && text[i - 1] == u'!') {
            i += 2;
            continue;
        }
        const qsizetype from = i + 2;
        if (stop < from) {
            stop = from;
            while (stop < n && !endsScan(text[stop]))
                ++stop;
        }
        if (stop + 1 < n && text[stop] == u']' && text[stop + 1] == u']') {
            ranges.emplace_back(offset + i, stop + 2 - i);
            i = stop + 2;
        } else {
            ++i;
        }
    }
}

/// Appends the stored form of the shown link at `link` to `stored` and answers its metadata,
/// with its stored range shifted by `storedOffset` (where `stored` lies in the whole stored text).
/// The id comes from the "NodeLinkID" attribute of `textStorage` (which holds `shown`, or is
/// none), else from the carried table.
LinkMetadata appendStoredLink(const QString &shown, Range link, const platform::TextStorage *textStorage,
                              const CarriedMetadata &carried, QString &stored, qsizetype storedOffset)
{
    const RangeKey key {link.location, link.length};
    const QStringView name = QStringView(shown).mid(link.location + 2, link.length - 4);

    std::optional<QString> id;
    bool fromAttribute = false;
    if (!name.isEmpty() && textStorage) {
        if (std::optional<QString> attribute = nodeLinkIDAt(*textStorage, link.location + 2)) {
            id = std::move(attribute);
            fromAttribute = true;
        }
    }
    if (!fromAttribute) {
        if (const std::optional<LinkMetadata> entry = carried.entryFor(key))
            id = entry->id;
    }

    const qsizetype storedStart = stored.size();
    if (name.contains(u'|')) {
        // Typed in stored form already: adding an id would turn the part after the first
        // "|" into the name's tail. Keep it as typed; its id is what that form says.
        stored.append(QStringView(shown).mid(link.location, link.length));
        const std::optional<StoredLink> typed = readStoredLink(stored, Range(storedStart, link.length));
        id = typed ? typed->id : std::nullopt;
    } else if (id && isWritableID(*id)) {
        stored.append(u"[[");
        stored.append(name);
        stored.append(u'|');
        stored.append(*id);
        stored.append(u"]]");
    } else {
        stored.append(u"[[");
        stored.append(name);
        stored.append(u"]]");
        if (id && !id->isEmpty())
            id.reset(); // not writable: the stored text does not carry it
    }
    return LinkMetadata {id, Range(storedOffset + storedStart, stored.size() - storedStart)};
}

} // namespace

std::vector<Range> wikiLinkRanges(const QString &text)
{
    std::vector<Range> ranges;
    appendWikiLinkRanges(text, 0, ranges);
    return ranges;
}

Conversion displayText(const QString &stored)
{
    Conversion result;
    const std::vector<Range> candidates = wikiLinkRanges(stored);
    if (candidates.empty()) {
        result.text = stored;
        result.metadata.describedText = stored;
        return result;
    }
    QString &shown = result.text;
    shown.reserve(stored.size());
    qsizetype copied = 0;
    for (const Range candidate : candidates) {
        const std::optional<StoredLink> link = readStoredLink(stored, candidate);
        if (!link)
            continue;
        shown.append(QStringView(stored).mid(copied, candidate.location - copied));
        const qsizetype shownStart = shown.size();
        shown.append(u"[[");
        shown.append(QStringView(stored).mid(link->nameRange.location, link->nameRange.length));
        shown.append(u"]]");
        result.metadata.insert(RangeKey {shownStart, shown.size() - shownStart}, LinkMetadata {link->id, candidate});
        copied = candidate.end();
    }
    shown.append(QStringView(stored).mid(copied));
    result.metadata.describedText = shown;
    return result;
}

Conversion storageText(const QString &shown, const platform::TextStorage *textStorage, const Metadata &metadata)
{
    Conversion result;
    if (!shown.contains(u"[[")) {
        result.text = shown;
        result.metadata.describedText = shown;
        return result;
    }
    // Attributes are read by offset, so a storage that does not hold this very text would hand
    // one link's id to another.
    if (textStorage && !storageHoldsText(*textStorage, shown))
        textStorage = nullptr;
    const CarriedMetadata carried(metadata, shown);

    QString &stored = result.text;
    stored.reserve(shown.size() + shown.size() / 8);
    qsizetype copied = 0;
    for (const Range link : wikiLinkRanges(shown)) {
        stored.append(QStringView(shown).mid(copied, link.location - copied));
        const LinkMetadata entry = appendStoredLink(shown, link, textStorage, carried, stored, 0);
        result.metadata.insert(RangeKey {link.location, link.length}, entry);
        copied = link.end();
    }
    stored.append(QStringView(shown).mid(copied));
    result.metadata.describedText = shown;
    return result;
}

// ---- Repeated conversion of one storage --------------------------------------------------------------------

namespace {

bool isScanLineBreak(QChar c)
{
    return c == u'\r' || c == u'\n';
}

} // namespace

Conversion StorageTextConverter::convert(const QString &shown, platform::TextStorage *textStorage,
                                         const Metadata &metadata)
{
    std::vector<KeptLink> links;
    if (std::optional<Conversion> carried = carriedConversion(shown, textStorage, metadata, links)) {
        keep(textStorage, shown, *carried, std::move(links));
        return std::move(*carried);
    }
    Conversion full = storageText(shown, textStorage, metadata);
    for (auto entry = full.metadata.constBegin(); entry != full.metadata.constEnd(); ++entry)
        links.push_back(KeptLink {entry.key(), entry.value()});
    std::sort(links.begin(), links.end(),
              [](const KeptLink &a, const KeptLink &b) { return a.key.location < b.key.location; });
    keep(textStorage, shown, full, std::move(links));
    return full;
}

void StorageTextConverter::keep(platform::TextStorage *textStorage, const QString &shown,
                                const Conversion &conversion, std::vector<KeptLink> links)
{
    // Only an answer that read the storage's attributes can be carried through its changes.
    if (!textStorage || !storageHoldsText(*textStorage, shown)) {
        changes = platform::TextStorageChanges {};
        return;
    }
    changes.restart(*textStorage);
    keptShown = shown;
    keptStoredIsShown = conversion.text.isSharedWith(shown) || conversion.text == shown;
    spareStored = std::exchange(keptStored, conversion.text);
    keptMetadata = conversion.metadata;
    keptLinks = std::move(links);
}

std::optional<Conversion> StorageTextConverter::carriedConversion(const QString &shown,
                                                                  const platform::TextStorage *textStorage,
                                                                  const Metadata &metadata,
                                                                  std::vector<KeptLink> &links)
{
    if (!textStorage || !changes.isHearing(*textStorage))
        return std::nullopt;
    const platform::TextStorageEdit heard = changes.changes();
    const QString &held = textStorage->string();
    if (!(held.isSharedWith(shown) || held == shown) || keptShown.size() + heard.changeInLength != shown.size())
        return std::nullopt;
    // The table must be the kept answer's own, describing the kept text.
    if (!metadata.isSharedWith(keptMetadata) || !metadata.describedText
        || !(metadata.describedText->isSharedWith(keptShown) || *metadata.describedText == keptShown))
        return std::nullopt;
    if (heard.editedRange.isNotFound()) {
        links = keptLinks;
        return Conversion {keptStored, keptMetadata};
    }
    const Range touched = heard.editedRange;
    const qsizetype delta = heard.changeInLength;
    if (touched.location < 0 || touched.end() > shown.size() || touched.end() - delta < touched.location)
        return std::nullopt;

    // The carried table as `storageText` would build it, compared only from the changed span on.
    const CarriedMetadata aligned(metadata, keptShown, shown, touched.location, shown.size() - touched.end());
    const CarriedMetadata &carried = aligned;

    // The whole lines the changes touched: links never cross a line break.
    qsizetype regionStart = touched.location;
    while (regionStart > 0 && !isScanLineBreak(shown[regionStart - 1]))
        --regionStart;
    qsizetype regionEnd = touched.end();
    while (regionEnd < shown.size() && !isScanLineBreak(shown[regionEnd]))
        ++regionEnd;
    const qsizetype oldRegionEnd = regionEnd - delta;

    const auto firstDirty = std::partition_point(keptLinks.begin(), keptLinks.end(), [&](const KeptLink &link) {
        return link.key.location < regionStart;
    });
    const auto firstAfter = std::partition_point(firstDirty, keptLinks.end(), [&](const KeptLink &link) {
        return link.key.location < oldRegionEnd;
    });
    // Where the common prefix and suffix overlap, a kept link could take an id from either
    // side; only the whole conversion settles that. (Equal texts find every entry alike on
    // both sides, so they overlap harmlessly.)
    const bool sameText = delta == 0 && aligned.commonPrefix() == shown.size();
    const qsizetype overlapStart = aligned.suffixStart();
    const qsizetype overlapEnd = aligned.commonPrefix();
    if (!sameText && overlapEnd - overlapStart >= 4) {
        const auto inOverlap = [&](qsizetype location, qsizetype length) {
            return location >= overlapStart && location + length <= overlapEnd;
        };
        const auto firstInOverlap = std::partition_point(keptLinks.begin(), firstDirty, [&](const KeptLink &link) {
            return link.key.location < overlapStart;
        });
        if (firstInOverlap != firstDirty && inOverlap(firstInOverlap->key.location, firstInOverlap->key.length))
            return std::nullopt;
        if (firstAfter != keptLinks.end() && inOverlap(firstAfter->key.location + delta, firstAfter->key.length))
            return std::nullopt;
    }

    // Where a shown position outside every link lies in the kept stored text.
    const auto storedPosition = [&](std::vector<KeptLink>::const_iterator next, qsizetype at) {
        if (next == keptLinks.begin())
            return at;
        const KeptLink &last = *std::prev(next);
        return last.metadata.storageRange.end() + (at - (last.key.location + last.key.length));
    };
    const qsizetype storedStart = storedPosition(firstDirty, regionStart);
    const qsizetype storedOldEnd = storedPosition(firstAfter, oldRegionEnd);

    std::vector<Range> dirtyLinks;
    appendWikiLinkRanges(QStringView(shown).mid(regionStart, regionEnd - regionStart), regionStart, dirtyLinks);
    QString region;
    std::vector<KeptLink> regionLinks;
    qsizetype copied = regionStart;
    for (const Range link : dirtyLinks) {
        region.append(QStringView(shown).mid(copied, link.location - copied));
        regionLinks.push_back(KeptLink {RangeKey {link.location, link.length},
                                        appendStoredLink(shown, link, textStorage, carried, region, storedStart)});
        copied = link.end();
    }
    region.append(QStringView(shown).mid(copied, regionEnd - copied));

    Conversion result;
    QString &stored = result.text;
    const QStringView shownRegion = QStringView(shown).mid(regionStart, regionEnd - regionStart);
    if (keptStoredIsShown && storedStart == regionStart && storedOldEnd == oldRegionEnd && region == shownRegion) {
        // No link carries an id, before or after the change: the stored form is the shown text.
        stored = shown;
    } else {
        // Written into an earlier answer's buffer when nothing else holds it any more: a large
        // note is then copied into memory already in use instead of a fresh allocation each time.
        stored = std::move(spareStored);
        stored.truncate(0);
        stored.reserve(storedStart + region.size() + keptStored.size() - storedOldEnd);
        stored.append(QStringView(keptStored).left(storedStart));
        stored.append(region);
        stored.append(QStringView(keptStored).mid(storedOldEnd));
    }
    const qsizetype storedDelta = stored.size() - keptStored.size();

    // The table is built in text order, as the whole conversion builds it.
    links.reserve(keptLinks.size() - size_t(firstAfter - firstDirty) + regionLinks.size());
    links.insert(links.end(), keptLinks.begin(), firstDirty);
    links.insert(links.end(), regionLinks.begin(), regionLinks.end());
    for (auto it = firstAfter; it != keptLinks.end(); ++it) {
        KeptLink moved = *it;
        moved.key.location += delta;
        moved.metadata.storageRange.location += storedDelta;
        links.push_back(std::move(moved));
    }
    result.metadata.reserve(qsizetype(links.size()));
    for (const KeptLink &link : links)
        result.metadata.insert(link.key, link.metadata);
    result.metadata.describedText = shown;
    return result;
}

std::optional<QString> linkID(const platform::AttributeValue &clickedLink, const platform::TextStorage *textStorage,
                              qsizetype index)
{
    if (textStorage) {
        if (std::optional<QString> id = nodeLinkIDAt(*textStorage, index))
            return id;
    }
    return clickedLink.stringValue();
}

DisplayFragment displayFragment(const QString &fragment)
{
    Conversion shown = displayText(fragment);
    DisplayFragment result;
    result.text = std::move(shown.text);
    // With several links, the first in text order.
    const RangeKey *first = nullptr;
    for (auto entry = shown.metadata.constBegin(); entry != shown.metadata.constEnd(); ++entry) {
        if (!first || entry.key().location < first->location) {
            first = &entry.key();
            result.id = entry.value().id;
        }
    }
    return result;
}

Range selectionAfterInserting(Range range, const QString &fragment)
{
    return Range(range.location + displayText(fragment).text.size(), 0);
}

} // namespace md::WikiLinkService
