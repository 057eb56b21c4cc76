#pragma once

// Wiki links between their stored form ("[[name|id]]", what the host keeps) and their shown
// form ("[[name]]", what the editor shows, with the id kept aside), and the id of a clicked link.

#include "platform/foundation/Range.h"
#include "platform/foundation/TextStorage.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace platform {
class AttributeValue;
class TextStorage;
class TextView;
} // namespace platform

namespace md::WikiLinkService {

/// A range of the shown text: the key of the wiki-link metadata.
struct RangeKey {
    qsizetype location = 0;
    qsizetype length = 0;

    friend bool operator==(const RangeKey &, const RangeKey &) = default;
};

inline size_t qHash(const RangeKey &key, size_t seed = 0) noexcept
{
    return ::qHash(key.location, seed) ^ (::qHash(key.length, seed) * 0x9e3779b97f4a7c15ull);
}

/// What is known of one shown wiki link: its target's id and where its stored form lies.
struct LinkMetadata {
    std::optional<QString> id;
    platform::Range storageRange;

    friend bool operator==(const LinkMetadata &, const LinkMetadata &) = default;
};

/// The metadata of every shown wiki link, keyed by the link's whole shown range ("[[" to "]]").
///
/// A table made by a conversion also remembers the shown text it describes. When the next
/// conversion is handed a different text (an edit happened in between), each entry is carried
/// over only to where its link provably went, so an entry never lands on another link. A table
/// built by hand (`describedText` absent) is taken to describe whatever text it is given.
class Metadata : public QHash<RangeKey, LinkMetadata> {
public:
    Metadata() = default;
    Metadata(std::initializer_list<std::pair<RangeKey, LinkMetadata>> entries)
        : QHash<RangeKey, LinkMetadata>(entries)
    {
    }

    /// The shown text this table describes, when a conversion made it.
    std::optional<QString> describedText;
};

/// A converted text and the metadata of its shown links.
struct Conversion {
    QString text;
    Metadata metadata;
};

/// A stored fragment's shown form and the id of its (first) link.
struct DisplayFragment {
    QString text;
    std::optional<QString> id;
};

/// Converts stored text to shown text: every stored link "[[name|id]]" (not after "!") becomes
/// "[[name]]"; the metadata keys each link's shown range to its id (none when it has no id) and
/// its range in the stored text. Image embeds and text without links come back unchanged.
Conversion displayText(const QString &stored);

/// Converts shown text back to stored text. Each shown link takes its id from the "NodeLinkID"
/// attribute at its name's first character in `textStorage` (which must hold exactly `shown`;
/// a storage of another length is not read), else from `metadata`, and is written
/// "[[name|id]]", or "[[name]]" when no id is known. Returns at once, with an empty table,
/// when `shown` holds no "[[".
Conversion storageText(const QString &shown, const platform::TextStorage *textStorage, const Metadata &metadata);

/// `storageText` for an editor that converts its one text storage after every edit. It keeps
/// its last answer and hears every change of the storage meanwhile, so that the next answer
/// converts again only the lines those changes touched and copies the rest. The answer is
/// always exactly what `storageText` gives for the same arguments; when the arguments are not
/// those the kept answer can be carried to (another storage, a table it did not make, a text
/// the storage does not hold), it is `storageText`'s own.
class StorageTextConverter {
public:
    Conversion convert(const QString &shown, platform::TextStorage *textStorage, const Metadata &metadata);

private:
    struct KeptLink {
        RangeKey key;
        LinkMetadata metadata;
    };

    /// The kept answer carried through the changes since, when it can be; none otherwise.
    std::optional<Conversion> carriedConversion(const QString &shown, const platform::TextStorage *textStorage,
                                                const Metadata &metadata, std::vector<KeptLink> &links);
    /// Keeps `conversion` of `shown` and starts hearing the storage's changes afresh.
    void keep(platform::TextStorage *textStorage, const QString &shown, const Conversion &conversion,
              std::vector<KeptLink> links);

    platform::TextStorageChanges changes; // of the storage the kept answer read, since that answer
    QString keptShown;
    QString keptStored;
    Metadata keptMetadata;
    std::vector<KeptLink> keptLinks; // in text order
    QString spareStored; // the stored text kept before `keptStored`, reused as a buffer
    bool keptStoredIsShown = false; // no kept link carries an id: both texts are the same
};

/// The ranges of the shown wiki links of `text`, in order: "[[" (not after "!"), then anything
/// but "]" and line breaks, then "]]".
std::vector<platform::Range> wikiLinkRanges(const QString &text);

/// The id of a clicked link: the "NodeLinkID" text at `index` of the text storage (none: only
/// the clicked value counts), else the clicked value when it is text, else none.
std::optional<QString> linkID(const platform::AttributeValue &clickedLink, const platform::TextStorage *textStorage,
                              qsizetype index);
/// As above, with the text view's storage.
std::optional<QString> linkID(const platform::AttributeValue &clickedLink, const platform::TextView &textView,
                              qsizetype index);

/// The shown form of a stored fragment and the id of the first link in it (none without one).
DisplayFragment displayFragment(const QString &fragment);

/// The empty range just after the shown form of `fragment` inserted at `range`'s location.
platform::Range selectionAfterInserting(platform::Range range, const QString &fragment);

} // namespace md::WikiLinkService
