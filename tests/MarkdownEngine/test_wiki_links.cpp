#include "MarkdownEngine/WikiLinkService.h"
#include "QtPrinters.h"

#include "platform/foundation/TextStorage.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <QRandomGenerator>

#include <map>

using namespace Qt::StringLiterals;
using platform::Range;
using namespace md::WikiLinkService;

namespace {

struct Entry {
    RangeKey key;
    std::optional<QString> id;
    Range storageRange;
};

Metadata table(std::initializer_list<Entry> entries)
{
    Metadata metadata;
    for (const Entry &entry : entries)
        metadata.insert(entry.key, LinkMetadata {entry.id, entry.storageRange});
    return metadata;
}

void expectTable(const Metadata &actual, std::initializer_list<Entry> expected)
{
    EXPECT_EQ(actual.size(), qsizetype(expected.size()));
    for (const Entry &entry : expected) {
        const auto found = actual.constFind(entry.key);
        ASSERT_NE(found, actual.constEnd()) << "no entry at " << entry.key.location << "," << entry.key.length;
        EXPECT_EQ(found->id, entry.id) << "at " << entry.key.location;
        EXPECT_EQ(found->storageRange, entry.storageRange) << "at " << entry.key.location;
    }
}

} // namespace

TEST(WikiLinkDisplayText, ConvertsStoredLinks)
{
    struct Case {
        const char16_t *stored;
        const char16_t *shown;
        std::initializer_list<Entry> entries;
    };
    const Case cases[] = {
        {u"See [[Alpha|42]] and ![[img|x]]", u"See [[Alpha]] and ![[img|x]]", {{{4, 9}, u"42"_s, {4, 12}}}},
        {u"[[Alpha]]", u"[[Alpha]]", {{{0, 9}, std::nullopt, {0, 9}}}},
        {u"[[a|b|c]]", u"[[a]]", {{{0, 5}, u"b|c"_s, {0, 9}}}},
        {u"[[|7]]", u"[[]]", {{{0, 4}, u"7"_s, {0, 6}}}},
        {u"[[a|]]", u"[[a|]]", {}},
        {u"[[a\n|b]]", u"[[a\n|b]]", {}},
        {u"[[a|b\r\n]]", u"[[a|b\r\n]]", {}},
        {u"![[a|b]]", u"![[a|b]]", {}},
        // An image embed whose name starts with "[" keeps its id: the link scan skips "![[".
        {u"![[[a|42]]", u"![[[a|42]]", {}},
        {u"[[[a|1]]", u"[[[a]]", {{{0, 6}, u"1"_s, {0, 8}}}},
        {u"x [[A|1]] y [[B|22]]", u"x [[A]] y [[B]]", {{{2, 5}, u"1"_s, {2, 7}}, {{10, 5}, u"22"_s, {12, 8}}}},
        // Offsets count UTF-16 units: the emoji is two.
        {u"\U0001F600 [[N\U0001F600|id]]", u"\U0001F600 [[N\U0001F600]]", {{{3, 7}, u"id"_s, {3, 10}}}},
        {u"no links here", u"no links here", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.stored).toStdString());
        const Conversion result = displayText(QString::fromUtf16(c.stored));
        EXPECT_EQ(result.text, QString::fromUtf16(c.shown));
        expectTable(result.metadata, c.entries);
    }
}

TEST(WikiLinkRanges, FindsShownLinks)
{
    struct Case {
        const char16_t *text;
        std::vector<Range> ranges;
    };
    const Case cases[] = {
        {u"[[a]]", {{0, 5}}},
        {u"[[]]", {{0, 4}}},
        {u"[[a|b]]", {{0, 7}}},
        {u"![[a]]", {}},
        {u"[[a]b]]", {}},
        {u"[[a\n]]", {}},
        {u"[[a\r]]", {}},
        {u"[[a", {}},
        {u"[]]", {}},
        {u"[[a]] and [[b]]", {{0, 5}, {10, 5}}},
        {u"[[x [[a]]", {{0, 9}}},
        {u"![[[a]]", {}},
        {u"![[[[a]]", {{3, 5}}},
        {u"[[[a]]", {{0, 6}}},
        {u"[[a]]]", {{0, 5}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(wikiLinkRanges(QString::fromUtf16(c.text)), c.ranges);
    }
}

TEST(WikiLinkRanges, ManyOpeningBracketsFinishQuickly)
{
    // Each opening pair would rescan to the end without the shared cursor.
    const QString brackets(200'000, u'[');
    EXPECT_TRUE(wikiLinkRanges(brackets).empty());
    const QString almost = brackets + u"]"_s;
    EXPECT_TRUE(wikiLinkRanges(almost).empty());
    EXPECT_EQ(wikiLinkRanges(brackets + u"]]"_s).size(), 1u);
    EXPECT_EQ(storageText(brackets + u"a]]"_s, nullptr, {}).text, brackets + u"a]]"_s);
    EXPECT_EQ(displayText(QString(100'000, u'!') + brackets).text.size(), 300'000);
}

TEST(WikiLinkStorageText, UsesTheTableWithoutTextStorage)
{
    struct Case {
        const char16_t *shown;
        Metadata current;
        const char16_t *stored;
        std::initializer_list<Entry> entries;
    };
    const Case cases[] = {
        {u"[[Alpha]]", table({{{0, 9}, u"7"_s, {0, 11}}}), u"[[Alpha|7]]", {{{0, 9}, u"7"_s, {0, 11}}}},
        {u"[[Alpha]]", {}, u"[[Alpha]]", {{{0, 9}, std::nullopt, {0, 9}}}},
        {u"[[Alpha]]", table({{{0, 9}, std::nullopt, {0, 9}}}), u"[[Alpha]]", {{{0, 9}, std::nullopt, {0, 9}}}},
        {u"[[]]", table({{{0, 4}, u"7"_s, {0, 6}}}), u"[[|7]]", {{{0, 4}, u"7"_s, {0, 6}}}},
        // An entry under another range does not count.
        {u"x[[Alpha]]", table({{{0, 9}, u"7"_s, {0, 11}}}), u"x[[Alpha]]", {{{1, 9}, std::nullopt, {1, 9}}}},
        // Typed in stored form: kept as typed, and the id is the one that form names.
        {u"[[a|b]]", table({{{0, 7}, u"X"_s, {0, 9}}}), u"[[a|b]]", {{{0, 7}, u"b"_s, {0, 7}}}},
        {u"[[a|]]", table({{{0, 6}, u"X"_s, {0, 8}}}), u"[[a|]]", {{{0, 6}, std::nullopt, {0, 6}}}},
        // An id the stored form could not read back is not written.
        {u"[[a]]", table({{{0, 5}, u"x]y"_s, {0, 9}}}), u"[[a]]", {{{0, 5}, std::nullopt, {0, 5}}}},
        {u"a [[b]] ![[c]]", table({{{2, 5}, u"1"_s, {2, 7}}}), u"a [[b|1]] ![[c]]", {{{2, 5}, u"1"_s, {2, 7}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.shown).toStdString());
        const Conversion result = storageText(QString::fromUtf16(c.shown), nullptr, c.current);
        EXPECT_EQ(result.text, QString::fromUtf16(c.stored));
        expectTable(result.metadata, c.entries);
    }
}

TEST(WikiLinkStorageText, PrefersTheNodeLinkIDAttribute)
{
    const QString key = u"NodeLinkID"_s;
    struct Case {
        const char *name;
        platform::AttributeValue attribute;
        Metadata current;
        const char16_t *stored;
        std::optional<QString> id;
    };
    const Metadata seven = table({{{0, 9}, u"7"_s, {0, 11}}});
    const Case cases[] = {
        {"text attribute", u"42"_s, {}, u"[[Alpha|42]]", u"42"_s},
        {"attribute wins over the table", u"42"_s, seven, u"[[Alpha|42]]", u"42"_s},
        {"empty text: the table is not asked", u""_s, seven, u"[[Alpha]]", u""_s},
        {"a number counts as absent", platform::AttributeValue(42), seven, u"[[Alpha|7]]", u"7"_s},
        {"no attribute", platform::AttributeValue(), seven, u"[[Alpha|7]]", u"7"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::TextStorage storage(u"[[Alpha]]"_s);
        if (!c.attribute.isEmpty())
            storage.addAttribute(key, c.attribute, Range(2, 5));
        const Conversion result = storageText(storage.string(), &storage, c.current);
        EXPECT_EQ(result.text, QString::fromUtf16(c.stored));
        expectTable(result.metadata, {{{0, 9}, c.id, {0, qsizetype(QStringView(c.stored).size())}}});
    }
}

TEST(WikiLinkStorageText, AttributesTravelWithTheirLinks)
{
    // The ids sit on the links' characters, so an edit that moves the links moves the ids.
    platform::TextStorage storage(u"[[A]] [[B]]"_s);
    storage.addAttribute(u"NodeLinkID"_s, u"1"_s, Range(2, 1));
    storage.addAttribute(u"NodeLinkID"_s, u"2"_s, Range(8, 1));
    const Metadata stale = table({{{0, 5}, u"1"_s, {0, 7}}, {{6, 5}, u"2"_s, {8, 7}}});
    storage.replaceCharacters(Range(0, 6), QString());
    EXPECT_EQ(storageText(storage.string(), &storage, stale).text, u"[[B|2]]"_s);

    // A storage that does not hold the text given is not read: its offsets belong to other text.
    platform::TextStorage other(u"x[[A]]"_s);
    other.addAttribute(u"NodeLinkID"_s, u"9"_s, Range(0, 6));
    EXPECT_EQ(storageText(u"[[A]]x"_s, &other, {}).text, u"[[A]]x"_s);
}

TEST(WikiLinkID, ComesFromTheAttributeElseTheClickedValue)
{
    platform::TextStorage storage(u"see [[Alpha]]"_s);
    storage.addAttribute(u"NodeLinkID"_s, u"42"_s, Range(6, 5));
    EXPECT_EQ(linkID(u"other"_s, &storage, 7), u"42"_s);
    EXPECT_EQ(linkID(u"clicked"_s, &storage, 1), u"clicked"_s);
    EXPECT_EQ(linkID(QUrl(u"https://example.com"_s), &storage, 1), std::nullopt);
    EXPECT_EQ(linkID(u"clicked"_s, nullptr, 7), u"clicked"_s);
}

TEST(WikiLinkStorageText, TextWithoutLinksComesBackWithAnEmptyTable)
{
    const Conversion result = storageText(u"plain [text]"_s, nullptr, table({{{0, 5}, u"1"_s, {0, 7}}}));
    EXPECT_EQ(result.text, u"plain [text]"_s);
    EXPECT_TRUE(result.metadata.isEmpty());
}

TEST(WikiLinkConversion, RoundTrips)
{
    const QString stored = u"Go to [[Alpha|42]] now"_s;
    const Conversion shown = displayText(stored);
    EXPECT_EQ(shown.text, u"Go to [[Alpha]] now"_s);
    EXPECT_EQ(storageText(shown.text, nullptr, shown.metadata).text, stored);
}

// After an edit the old table's keys name the old places of the links. Each link must get the
// id of the link it was, or none, never the id of another link that used to sit at its place.
TEST(WikiLinkStorageText, CarriesIdsAcrossEdits)
{
    struct Case {
        const char16_t *stored;
        qsizetype editLocation;
        qsizetype editLength;
        const char16_t *inserted;
        const char16_t *expected;
    };
    const Case cases[] = {
        // The first link deleted: the second must not take the first one's id.
        {u"[[A|1]] [[B|2]]", 0, 6, u"", u"[[B|2]]"},
        {u"[[A|1]][[B|2]]", 0, 5, u"", u"[[B|2]]"},
        // Typing before a link moves it: it keeps its id.
        {u"intro\n[[A|1]]", 0, 0, u"x", u"xintro\n[[A|1]]"},
        {u"[[A|1]] mid [[B|2]] end", 6, 3, u"middle", u"[[A|1]] middle [[B|2]] end"},
        // A link replaced in place by another of the same length gets no id.
        {u"[[A|1]]", 2, 1, u"B", u"[[B]]"},
        // A link retyped in the same place: the text is unchanged, so it is the same link.
        {u"[[A|1]]", 2, 1, u"A", u"[[A|1]]"},
        // Two equal links and one deleted: which one went cannot be told, so neither id is guessed.
        {u"[[A|1]][[A|2]]", 0, 5, u"", u"[[A]]"},
        {u"[[A|1]]x[[A|2]]", 0, 6, u"", u"[[A]]"},
        // The link after the edit moves by the change in length.
        {u"a [[A|1]] b [[B|2]]", 0, 1, u"long text", u"long text [[A|1]] b [[B|2]]"},
        // An edit inside a link's name: that link loses the id, the other keeps its own.
        {u"[[Alpha|1]] [[Beta|2]]", 3, 1, u"x", u"[[Axpha]] [[Beta|2]]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.stored).toStdString());
        const Conversion shown = displayText(QString::fromUtf16(c.stored));
        QString edited = shown.text;
        edited.replace(c.editLocation, c.editLength, QString::fromUtf16(c.inserted));
        EXPECT_EQ(storageText(edited, nullptr, shown.metadata).text, QString::fromUtf16(c.expected));
    }
}

namespace {

// Documents built from links (with and without ids), image embeds, brackets, bars, "!" and
// line breaks, so that near misses of the link syntax are common.
QString randomPiece(QRandomGenerator &random, const QStringList &names)
{
    static const QStringList noise = {u"a"_s, u" "_s, u"["_s, u"]"_s, u"|"_s, u"!"_s, u"\n"_s, u"\r\n"_s,
                                      u"[["_s, u"]]"_s, u"\U0001F600"_s, u"x y"_s};
    const QString &name = names[random.bounded(int(names.size()))];
    switch (random.bounded(6)) {
    case 0:
        return u"[["_s + name + u"|"_s + QString::number(random.bounded(1000)) + u"]]"_s;
    case 1:
        return u"[["_s + name + u"]]"_s;
    case 2:
        return u"![["_s + name + u"|"_s + QString::number(random.bounded(1000)) + u"]]"_s;
    default:
        return noise[random.bounded(int(noise.size()))];
    }
}

QString randomDocument(QRandomGenerator &random, const QStringList &names)
{
    QString text;
    const int pieces = random.bounded(12);
    for (int i = 0; i < pieces; ++i)
        text += randomPiece(random, names);
    return text;
}

} // namespace

TEST(WikiLinkConversion, StoredTextRoundTripsUnchanged)
{
    QRandomGenerator random(1234);
    const QStringList names = {u"A"_s, u"B"_s, u"[x"_s, u""_s, u"name with space"_s};
    for (int round = 0; round < 3000; ++round) {
        const QString stored = randomDocument(random, names);
        const Conversion shown = displayText(stored);
        ASSERT_EQ(storageText(shown.text, nullptr, shown.metadata).text, stored) << stored.toStdString();
    }
}

TEST(WikiLinkConversion, ShownTextRoundTripsWithItsIds)
{
    QRandomGenerator random(99);
    const QStringList names = {u"A"_s, u"B"_s, u"[x"_s, u""_s, u"!"_s};
    for (int round = 0; round < 3000; ++round) {
        const QString shownText = randomDocument(random, names).remove(u'|');
        Metadata ids;
        for (const Range link : wikiLinkRanges(shownText))
            ids.insert(RangeKey {link.location, link.length}, LinkMetadata {QString::number(random.bounded(50)), {}});
        const Conversion stored = storageText(shownText, nullptr, ids);
        const Conversion back = displayText(stored.text);
        ASSERT_EQ(back.text, shownText) << stored.text.toStdString();
        for (auto entry = ids.constBegin(); entry != ids.constEnd(); ++entry)
            ASSERT_EQ(back.metadata.value(entry.key()).id, entry.value().id) << stored.text.toStdString();
    }
}

TEST(WikiLinkConversion, EditsNeverHandALinkAnotherLinksId)
{
    QRandomGenerator random(7);
    for (int round = 0; round < 4000; ++round) {
        // Half the rounds use unique names, where no link that the edit left alone may lose its id.
        const bool uniqueNames = round % 2 == 0;
        QStringList names = {u"A"_s, u"B"_s, u"C"_s};
        QString stored;
        std::map<QString, QString> idOfName;
        const int pieces = random.bounded(8);
        for (int i = 0; i < pieces; ++i) {
            if (uniqueNames) {
                const QString name = u"n"_s + QString::number(i);
                const QString id = QString::number(100 + i);
                idOfName[name] = id;
                stored += u"[["_s + name + u"|"_s + id + u"]]"_s + randomPiece(random, {u"z"_s}).remove(u'[');
            } else {
                stored += randomPiece(random, names);
            }
        }
        const Conversion before = displayText(stored);
        const qsizetype location = random.bounded(int(before.text.size()) + 1);
        const qsizetype length = random.bounded(int(before.text.size() - location) + 1);
        const QString inserted = randomPiece(random, {u"A"_s, u"q"_s});
        QString edited = before.text;
        edited.replace(location, length, inserted);
        const qsizetype delta = inserted.size() - length;

        const Conversion after = storageText(edited, nullptr, before.metadata);
        for (const Range link : wikiLinkRanges(edited)) {
            const std::optional<QString> id = after.metadata.value(RangeKey {link.location, link.length}).id;
            // The old link this one is, when the edit left it alone.
            std::optional<LinkMetadata> counterpart;
            if (link.end() <= location)
                counterpart = before.metadata.value(RangeKey {link.location, link.length});
            else if (link.location >= location + inserted.size())
                counterpart = before.metadata.value(RangeKey {link.location - delta, link.length});
            const std::string trace = edited.toStdString();
            const QStringView name = QStringView(edited).mid(link.location + 2, link.length - 4);
            if (const qsizetype bar = name.indexOf(u'|'); bar >= 0) {
                // Typed in stored form: the id is the one written in it.
                const QStringView written = name.mid(bar + 1);
                ASSERT_EQ(id, written.isEmpty() ? std::nullopt : std::optional<QString>(written.toString())) << trace;
            } else if (counterpart && counterpart->id) {
                if (id) {
                    ASSERT_EQ(*id, *counterpart->id) << trace;
                }
                if (uniqueNames) {
                    ASSERT_EQ(id, counterpart->id) << trace;
                }
            } else if (id) {
                // A link the edit touched may only keep the id of a link with the very same text.
                bool sameTextHadIt = false;
                for (auto entry = before.metadata.constBegin(); entry != before.metadata.constEnd(); ++entry) {
                    if (entry.value().id == id
                        && QStringView(before.text).mid(entry.key().location, entry.key().length)
                               == QStringView(edited).mid(link.location, link.length))
                        sameTextHadIt = true;
                }
                ASSERT_TRUE(sameTextHadIt) << trace;
            }
        }
    }
}

TEST(WikiLinkStorageTextConverter, AnswersAsTheWholeConversionThroughEditsAndAttributeChanges)
{
    // An editor's round: edits of characters and of link ids, in batches or alone, then a
    // conversion handed the table the last one made (now and then another table). Each answer,
    // text and table, must be the whole conversion's.
    QRandomGenerator random(2024);
    const QString key = u"NodeLinkID"_s;
    const QStringList names = {u"A"_s, u"B"_s, u"a"_s, u""_s, u"x y"_s};
    for (int round = 0; round < 300; ++round) {
        // Lines drawn from a few, so that whole lines repeat.
        const QStringList pool = {randomDocument(random, names), randomDocument(random, names), u"[[a]]"_s};
        QString start;
        for (int i = 0, lines = random.bounded(1, 8); i < lines; ++i)
            start += pool[random.bounded(int(pool.size()))] + (random.bounded(3) ? u"\n"_s : u"\r\n"_s);
        const Conversion opened = displayText(start);
        platform::TextStorage storage(opened.text);
        Metadata current = opened.metadata;
        StorageTextConverter converter;
        for (int step = 0; step < 25; ++step) {
            for (int edits = random.bounded(3); edits > 0; --edits) {
                const bool batch = random.bounded(2) == 0;
                if (batch)
                    storage.beginEditing();
                for (int part = batch ? random.bounded(1, 4) : 1; part > 0; --part) {
                    const qsizetype length = storage.length();
                    const qsizetype at = random.bounded(int(length) + 1);
                    const qsizetype span = std::min<qsizetype>(random.bounded(6), length - at);
                    switch (random.bounded(4)) {
                    case 0: storage.addAttribute(key, QString::number(random.bounded(4)), Range(at, span)); break;
                    case 1: storage.removeAttribute(key, Range(at, span)); break;
                    default: {
                        // Repeated letters make the texts' common prefix and suffix overlap.
                        static const QStringList typed = {u"a"_s, u"aa"_s, u"[["_s, u"]]"_s, u"|"_s, u"\n"_s,
                                                          u"[[a]]"_s, u"[[a|7]]"_s, u""_s, u"!"_s,
                                                          u"[[a]]\n"_s, u"\n[[a]]"_s};
                        storage.replaceCharacters(Range(at, span), typed[random.bounded(int(typed.size()))]);
                    }
                    }
                }
                if (batch)
                    storage.endEditing();
            }
            if (random.bounded(10) == 0)
                current = displayText(storage.string()).metadata;
            const QString shown = storage.string();
            const Conversion expected = storageText(shown, &storage, current);
            const Conversion actual = converter.convert(shown, &storage, current);
            const std::string trace = shown.toStdString();
            ASSERT_EQ(actual.text, expected.text) << trace;
            using Table = QHash<RangeKey, LinkMetadata>;
            ASSERT_TRUE(static_cast<const Table &>(actual.metadata) == static_cast<const Table &>(expected.metadata))
                << trace;
            ASSERT_EQ(actual.metadata.describedText, expected.metadata.describedText) << trace;
            current = actual.metadata;
        }
    }
}

TEST(WikiLinkStorageTextConverter, RepeatedLinesAroundAnEditAnswerAsTheWholeConversion)
{
    // Where whole lines repeat, the texts before and after an edit share a prefix and a suffix
    // that overlap; a link in the overlap may be either of two old links.
    struct Case {
        const char16_t *stored;
        qsizetype location;
        qsizetype length;
        const char16_t *inserted;
    };
    const Case cases[] = {
        {u"[[a|1]]\n[[a|2]]\n", 6, 6, u""},
        {u"[[a|1]]\n[[a|2]]\n", 0, 6, u""},
        {u"[[a|1]]\n[[a|2]]\n", 6, 0, u"[[a]]\n"},
        {u"[[a|1]]\n[[a|2]]\n", 0, 0, u"[[a]]\n"},
        {u"[[a|1]]\nb\n[[a|2]]\nb\n[[a|3]]\nb\n", 6, 0, u"b\n[[a]]\n"},
        {u"[[a|1]]\n[[a|1]]\nend", 12, 0, u"[[a]]\n"},
        {u"x\n[[a|1]]\nx\n[[a|2]]\nx", 2, 8, u""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.stored).toStdString());
        const Conversion opened = displayText(QString::fromUtf16(c.stored));
        platform::TextStorage storage(opened.text);
        StorageTextConverter converter;
        const Metadata kept = converter.convert(storage.string(), &storage, opened.metadata).metadata;
        storage.replaceCharacters(Range(c.location, c.length), QString::fromUtf16(c.inserted));
        const Conversion expected = storageText(storage.string(), &storage, kept);
        EXPECT_EQ(converter.convert(storage.string(), &storage, kept).text, expected.text);
    }
}

TEST(WikiLinkStorageTextConverter, ForgetsAStorageThatIsGone)
{
    StorageTextConverter converter;
    Metadata current;
    {
        platform::TextStorage storage(u"[[A]]"_s);
        storage.addAttribute(u"NodeLinkID"_s, u"1"_s, Range(2, 1));
        current = converter.convert(storage.string(), &storage, {}).metadata;
    }
    // Another storage with the same text, wherever it is allocated, is read afresh.
    platform::TextStorage other(u"[[A]]"_s);
    other.addAttribute(u"NodeLinkID"_s, u"2"_s, Range(2, 1));
    EXPECT_EQ(converter.convert(other.string(), &other, current).text, u"[[A|2]]"_s);
}

TEST(WikiLinkFragments, ShowAndPlaceTheCaret)
{
    const DisplayFragment fragment = displayFragment(u"[[Alpha|42]]"_s);
    EXPECT_EQ(fragment.text, u"[[Alpha]]"_s);
    EXPECT_EQ(fragment.id, u"42"_s);
    EXPECT_EQ(displayFragment(u"[[Alpha]]"_s).id, std::nullopt);
    EXPECT_EQ(displayFragment(u"plain"_s).id, std::nullopt);
    EXPECT_EQ(displayFragment(u"[[B|2]] [[A|1]]"_s).id, u"2"_s);
    EXPECT_EQ(selectionAfterInserting(Range(5, 3), u"[[Alpha|42]]"_s), Range(14, 0));
    EXPECT_EQ(selectionAfterInserting(Range(0, 0), u"![[img|x]]"_s), Range(10, 0));
}
