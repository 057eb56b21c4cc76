#include "MarkdownEngine/WikiLinkService.h"

#include "MarkdownEngine/MarkdownAttributeKeys.h"

#include "platform/foundation/AttributeValue.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/TextStorage.h"

#include <algorithm>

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
    return storage.string() == text;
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
        const QString &old = *table.describedText;
        aligned = true;
        const qsizetype common = std::min(old.size(), shown.size());
        while (prefix < common && old[prefix] == shown[prefix])
            ++prefix;
        qsizetype suffix = 0;
        while (suffix < common && old[old.size() - 1 - suffix] == shown[shown.size() - 1 - suffix])
            ++suffix;
        oldSuffixStart = old.size() - suffix;
        delta = shown.size() - old.size();
    }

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
    const Metadata &table;
    bool aligned = false;
    qsizetype prefix = 0;
    qsizetype oldSuffixStart = 0;
    qsizetype delta = 0;
};

} // namespace

std::vector<Range> wikiLinkRanges(const QString &text)
{
    std::vector<Range> ranges;
    const qsizetype n = text.size();
    if (n < 4)
        return ranges;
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
            ranges.emplace_back(i, stop + 2 - i);
            i = stop + 2;
        } else {
            ++i;
        }
    }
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

        stored.append(QStringView(shown).mid(copied, link.location - copied));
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
        result.metadata.insert(key, LinkMetadata {id, Range(storedStart, stored.size() - storedStart)});
        copied = link.end();
    }
    stored.append(QStringView(shown).mid(copied));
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
