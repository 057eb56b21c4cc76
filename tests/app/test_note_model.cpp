/*
 * Checks that notes, projects and whole storage documents survive the way from JSON text to values
 * and back, and that broken input is refused with an error text. Reading runs from bytes through
 * readJSONObject() to the fromJSON() of the type, or in one step through decode(); writing runs
 * through a JSONWriter whose take() hands over the finished bytes, or through encode(). Written
 * output is compared byte for byte, so key order, indentation and the final newline are part of
 * what is fixed here. The encoder that keeps state between calls is held against a fresh encode()
 * of the same data, and the string writer against a slow reference written out in the test.
 */
#include "app/JSONCoding.h"
#include "app/Note.h"
#include "app/NoteProject.h"
#include "app/StoragePayload.h"

#include "platform/foundation/ISO8601Date.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

using namespace velun;
using platform::Date;
using platform::UUID;

namespace {

// Both ids are in upper case because ids are written that way; tests feed in lower-case forms and
// then compare the result with these constants directly.
const QString idA = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000A");
const QString idB = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000B");

// Uses EXPECT rather than ASSERT because a GoogleTest ASSERT can only return from a void function.
// When the text can't be read, the failure is recorded and the caller goes on with an empty
// object.
JSONObject object(const QByteArray& json)
{
    QString error;
    std::optional<JSONObject> read = readJSONObject(json, &error);
    EXPECT_TRUE(read) << json.constData() << " " << error.toStdString();
    return read.value_or(JSONObject());
}

// The text must be a date that ISO8601Date accepts, since the result is dereferenced without a
// check.
Date at(const char* text)
{
    return *platform::ISO8601Date::date(QString::fromUtf8(text));
}

QByteArray written(const Note& note)
{
    JSONWriter writer;
    note.writeJSON(writer);
    return writer.take();
}

} // namespace

TEST(NoteJSON, EmptyObjectGetsEveryDefault)
{
    // Taken before the read, so that the default creation time can be pinned between this moment
    // and the later Date::now().
    const Date before = Date::now();
    QString error;
    const std::optional<Note> note = Note::fromJSON(JSONObject(), QStringLiteral("n"), &error);
    ASSERT_TRUE(note) << error.toStdString();
    EXPECT_FALSE(note->projectID);
    EXPECT_EQ(note->title, QStringLiteral("Untitled"));
    EXPECT_TRUE(note->text.isEmpty());
    EXPECT_GE(note->createdAt, before);
    EXPECT_LE(note->createdAt, Date::now());
    // Exact equality means the default for updatedAt is the value of createdAt, not a second look
    // at the clock.
    EXPECT_EQ(note->updatedAt, note->createdAt);
    // Two reads of the same empty object must give different ids, so the default id can't be a
    // constant.
    EXPECT_NE(note->id, Note::fromJSON(JSONObject(), QStringLiteral("n"), &error)->id);
}

TEST(NoteJSON, TolerantReading)
{
    // The keys "name" and "notes" stand in for "title" and "text" when those are missing or null.
    // A usable newer key wins, and then the kind of the older one doesn't matter: a title "A"
    // beside "name": 5 is still readable. An empty string counts as present, so "title": "" stays
    // empty and doesn't become "Untitled".
    const struct {
        const char* json;
        const char* title;
        const char* text;
    } cases[] = {
        {R"({"name": "Groceries", "notes": "- milk"})", "Groceries", "- milk"},
        {R"({"title": null, "name": "X"})", "X", ""},
        {R"({"title": "A", "name": "B"})", "A", ""},
        {R"({"title": "A", "name": 5, "text": "t", "notes": []})", "A", "t"},
        {R"({"text": null, "notes": "old"})", "Untitled", "old"},
        {R"({"title": "", "text": ""})", "", ""},
        {R"({"unknown": 1, "title": "T"})", "T", ""},
    };
    for (const auto& c : cases) {
        QString error;
        const std::optional<Note> note = Note::fromJSON(object(c.json), QStringLiteral("n"), &error);
        ASSERT_TRUE(note) << c.json << " " << error.toStdString();
        EXPECT_EQ(note->title, QString::fromUtf8(c.title)) << c.json;
        EXPECT_EQ(note->text, QString::fromUtf8(c.text)) << c.json;
    }
}

TEST(NoteJSON, UpdatedAtFallsBackToCreatedAt)
{
    QString error;
    const std::optional<Note> note =
        Note::fromJSON(object(R"({"createdAt": "2025-03-01T09:30:00Z"})"), QStringLiteral("n"), &error);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->createdAt, at("2025-03-01T09:30:00Z"));
    EXPECT_EQ(note->updatedAt, at("2025-03-01T09:30:00Z"));
}

TEST(NoteJSON, WrongKindsMakeTheNoteUnreadable)
{
    // A wrong kind or malformed value is refused instead of being replaced by a default. "name":
    // true fails here because no title makes it irrelevant. Ids must be bare, so the form in
    // braces is refused, and dates need a time and whole seconds: both "09:30:00.5Z" and a date
    // alone fail.
    const char* cases[] = {
        R"({"id": 5})",
        R"({"id": "not-a-uuid"})",
        R"({"projectID": "{0A1B2C3D-0000-4000-8000-00000000000A}"})",
        R"({"title": 3})",
        R"({"name": true})",
        R"({"text": {}})",
        R"({"notes": 1})",
        R"({"createdAt": 1740821400})",
        R"({"createdAt": "2025-03-01T09:30:00.5Z"})",
        R"({"updatedAt": "2025-03-01"})",
    };
    for (const char* json : cases) {
        QString error;
        EXPECT_FALSE(Note::fromJSON(object(json), QStringLiteral("notes[4]"), &error)) << json;
        // The path given by the caller must lead the name of the bad field, as in
        // "notes[4].title", so that an error in a long document can be located.
        EXPECT_TRUE(error.contains(QStringLiteral("notes[4]."))) << error.toStdString();
    }
}

TEST(NoteJSON, WritesSortedKeysAndLeavesOutAMissingProject)
{
    // The extra 0.75 seconds tells cutting from rounding: the expected text below ends in
    // 10:00:00Z, where rounding would give 10:00:01Z.
    Note note{*UUID::fromString(idA), std::nullopt, QStringLiteral("T"), at("2025-03-01T09:30:00Z"),
              Date{at("2025-03-02T10:00:00Z").secondsSince1970 + 0.75}, QStringLiteral("a\"b\\c\nd\t\u00e9\U0001F600")};
    // Characters outside ASCII go out as plain UTF-8, four bytes for the emoji, while quote,
    // backslash, newline and tab are escaped. The missing project leaves no key at all, not a
    // null.
    EXPECT_EQ(written(note), QByteArray("{\n"
                                        "  \"createdAt\": \"2025-03-01T09:30:00Z\",\n"
                                        "  \"id\": \"0A1B2C3D-0000-4000-8000-00000000000A\",\n"
                                        "  \"text\": \"a\\\"b\\\\c\\nd\\t\xc3\xa9\xf0\x9f\x98\x80\",\n"
                                        "  \"title\": \"T\",\n"
                                        "  \"updatedAt\": \"2025-03-02T10:00:00Z\"\n"
                                        "}\n"));
    // The id is parsed from lower case and must come out in upper case, with its key sorted
    // between "id" and "text".
    note.projectID = *UUID::fromString(idB.toLower());
    EXPECT_TRUE(written(note).contains("\"projectID\": \"" + idB.toUtf8() + "\",\n  \"text\""));
}

TEST(NoteJSON, TextSurvivesAWriteAndReadExactly)
{
    QString text = QStringLiteral("ctl\x01\x1f quote\" slash/ \u2028 pair\U0001F600 ");
    text.append(QChar(0xD800)); // a lone surrogate is kept, not replaced
    // More text follows the lone high surrogate, so the writer meets it with a next unit that
    // doesn't complete a pair, not just at the end of the string.
    text.append(QStringLiteral(" end"));
    // Whole-second dates are needed for the equality below, because writing drops fractions.
    const Note note{UUID(), UUID(), QStringLiteral("t"), Date{0}, Date{0}, text};
    const QByteArray json = written(note);
    QString error;
    const std::optional<Note> back =
        Note::fromJSON(object(json), QStringLiteral("n"), &error);
    ASSERT_TRUE(back) << json.constData();
    EXPECT_EQ(*back, note);
}

TEST(NoteEquality, EveryFieldCounts)
{
    const Note base{UUID(), std::nullopt, QStringLiteral("t"), Date{1}, Date{2}, QStringLiteral("x")};
    EXPECT_EQ(base, base);
    // The copy is reset from base before the next change, so that each comparison rests on a
    // single differing field.
    Note other = base;
    // Half a second is enough to make two notes unequal, although both dates would be written as
    // the same text.
    other.updatedAt = Date{2.5};
    EXPECT_NE(other, base);
    other = base;
    other.projectID = UUID();
    EXPECT_NE(other, base);
    other = base;
    other.text = QStringLiteral("y");
    EXPECT_NE(other, base);
}

TEST(ProjectJSON, StrictReading)
{
    QString error;
    // The id is given in lower case and reads back in upper case, and the unknown key "extra" is
    // ignored.
    const std::optional<NoteProject> project = NoteProject::fromJSON(
        object(R"({"id": "0a1b2c3d-0000-4000-8000-00000000000a", "name": "Work",
                   "createdAt": "2025-03-01T09:30:00Z", "updatedAt": "2025-03-02T09:30:00Z", "extra": 1})"),
        QStringLiteral("p"), &error);
    ASSERT_TRUE(project) << error.toStdString();
    EXPECT_EQ(project->id.uuidString(), idA);
    EXPECT_EQ(project->name, QStringLiteral("Work"));

    // Projects get no defaults, unlike notes. The first case lacks only updatedAt and is refused,
    // where a note would fall back to createdAt; a null name is refused as well.
    const char* bad[] = {
        R"({"id": "0A1B2C3D-0000-4000-8000-00000000000A", "name": "W", "createdAt": "2025-03-01T09:30:00Z"})",
        R"({"id": "0A1B2C3D-0000-4000-8000-00000000000A", "name": null, "createdAt": "2025-03-01T09:30:00Z", "updatedAt": "2025-03-01T09:30:00Z"})",
        R"({"name": "W", "createdAt": "2025-03-01T09:30:00Z", "updatedAt": "2025-03-01T09:30:00Z"})",
        R"({"id": "x", "name": "W", "createdAt": "2025-03-01T09:30:00Z", "updatedAt": "2025-03-01T09:30:00Z"})",
        R"({"id": "0A1B2C3D-0000-4000-8000-00000000000A", "name": 1, "createdAt": "2025-03-01T09:30:00Z", "updatedAt": "2025-03-01T09:30:00Z"})",
    };
    for (const char* json : bad)
        EXPECT_FALSE(NoteProject::fromJSON(object(json), QStringLiteral("p"), &error)) << json;
}

TEST(StoragePayload, WholeDocumentStrictness)
{
    // "notes" must be present as an array, while "projects" and the selections may be null or
    // missing. One bad note or project refuses the whole document. Syntax is checked everywhere,
    // even under the ignored key "other" and after the closing brace, where only white space may
    // follow. In the UTF-8 case, byte C3 needs a continuation byte from 80 to BF, and 28 isn't
    // one.
    const struct {
        const char* json;
        bool readable;
    } cases[] = {
        {R"({"notes": []})", true},
        {R"({"notes": [], "projects": null, "selectedNoteID": null})", true},
        {R"({"notes": [{}], "other": 1})", true},
        {R"({})", false},
        {R"({"notes": null})", false},
        {R"({"notes": {}})", false},
        {R"({"notes": [1]})", false},
        {R"({"notes": [{"title": 1}]})", false},
        {R"({"notes": [], "projects": [{}]})", false},
        {R"({"notes": [], "projects": {}})", false},
        {R"({"notes": [], "selectedProjectID": "nope"})", false},
        {R"({"notes": [], "selectedNoteID": 7})", false},
        {R"([])", false},
        {R"({"notes": [])", false},
        {"", false},
        {R"({"notes": []} x)", false},
        {R"({"notes": []} {})", false},
        {"{\"notes\": []}  \n", true},
        {R"({"notes": [] "projects": []})", false},
        {R"({"notes": [], "other": [1,,2]})", false},
        {R"({"notes": [], "other": tru})", false},
        {R"({"notes": [], "other": {"a" 1}})", false},
        {R"({"notes": [], "other": 01})", false},
        {R"({"notes": [{"title": "bad \q escape"}]})", false},
        {R"({"notes": [{"title": "bad \u12G4 escape"}]})", false},
        {"{\"notes\": [{\"title\": \"raw\ttab\"}]}", false},
        {"{\"notes\": [{\"title\": \"bad \xC3\x28 UTF-8\"}]}", false},
        {R"({"notes": [{"title": "unclosed}]})", false},
        {R"({"notes": [], "other": [[[[{"deep": [true, false, null, -1.5e3, "\u00e9"]}]]]]})", true},
        {R"({"n\u006ftes": [{"title": "an escaped key is the same key"}]})", true},
    };
    for (const auto& c : cases) {
        QString error;
        const bool readable = StoragePayload::decode(QByteArray(c.json), &error).has_value();
        EXPECT_EQ(readable, c.readable) << c.json;
        // The error text must be set exactly when the document is refused, so callers can rely on
        // either sign.
        EXPECT_EQ(error.isEmpty(), c.readable) << c.json << " " << error.toStdString();
    }
}

TEST(StoragePayload, NestingBeyondTheLimitIsRefusedWithoutDeepRecursion)
{
    // The brackets are balanced, so depth alone decides. With the enclosing object, 100 brackets
    // make 101 levels and must pass; 100000 must be refused with an error and not by exhausting
    // the stack.
    for (const int depth : {100, 100000}) {
        const QByteArray json = "{\"notes\": [], \"other\": " + QByteArray(depth, '[') + QByteArray(depth, ']') + "}";
        QString error;
        EXPECT_EQ(StoragePayload::decode(json, &error).has_value(), depth == 100) << depth << " " << error.toStdString();
    }
}

TEST(StoragePayload, WritesTheDocumentPrettyPrintedWithSortedKeys)
{
    const UUID project = *UUID::fromString(idA);
    const UUID note = *UUID::fromString(idB);
    StoragePayload payload;
    payload.projects = std::vector<NoteProject>{{project, QStringLiteral("Work"), at("2025-03-01T09:30:00Z"), at("2025-03-02T09:30:00Z")}};
    payload.selectedProjectID = project;
    // Both notes carry the same id on purpose: notes are written in list order and none is merged
    // or dropped. The second one shows that a null QString is written as "" and that Date{0} is
    // the start of 1970. The 7F character passes through unescaped.
    payload.notes = {Note{note, project, QStringLiteral("Plan"), at("2025-03-01T09:30:00Z"), at("2025-03-01T10:00:00Z"),
                          QStringLiteral("# Plan\n- [ ] \"call\" C:\\dir\tnow \u00e9\u65e5\U0001F680 \x7f")},
                     Note{note, std::nullopt, QString(), Date{0}, Date{0}, QString()}};
    payload.selectedNoteID = note;
    EXPECT_EQ(payload.encode().toStdString(),
              "{\n"
              "  \"notes\": [\n"
              "    {\n"
              "      \"createdAt\": \"2025-03-01T09:30:00Z\",\n"
              "      \"id\": \"0A1B2C3D-0000-4000-8000-00000000000B\",\n"
              "      \"projectID\": \"0A1B2C3D-0000-4000-8000-00000000000A\",\n"
              "      \"text\": \"# Plan\\n- [ ] \\\"call\\\" C:\\\\dir\\tnow \xc3\xa9\xe6\x97\xa5\xf0\x9f\x9a\x80 \x7f\",\n"
              "      \"title\": \"Plan\",\n"
              "      \"updatedAt\": \"2025-03-01T10:00:00Z\"\n"
              "    },\n"
              "    {\n"
              "      \"createdAt\": \"1970-01-01T00:00:00Z\",\n"
              "      \"id\": \"0A1B2C3D-0000-4000-8000-00000000000B\",\n"
              "      \"text\": \"\",\n"
              "      \"title\": \"\",\n"
              "      \"updatedAt\": \"1970-01-01T00:00:00Z\"\n"
              "    }\n"
              "  ],\n"
              "  \"projects\": [\n"
              "    {\n"
              "      \"createdAt\": \"2025-03-01T09:30:00Z\",\n"
              "      \"id\": \"0A1B2C3D-0000-4000-8000-00000000000A\",\n"
              "      \"name\": \"Work\",\n"
              "      \"updatedAt\": \"2025-03-02T09:30:00Z\"\n"
              "    }\n"
              "  ],\n"
              "  \"selectedNoteID\": \"0A1B2C3D-0000-4000-8000-00000000000B\",\n"
              "  \"selectedProjectID\": \"0A1B2C3D-0000-4000-8000-00000000000A\"\n"
              "}\n");
    // An unset project list is still written as an empty array, whereas unset selections leave no
    // key behind.
    payload.projects.reset();
    payload.notes.clear();
    payload.selectedNoteID.reset();
    payload.selectedProjectID.reset();
    EXPECT_EQ(payload.encode().toStdString(), "{\n  \"notes\": [],\n  \"projects\": []\n}\n");
}

// The encoder that keeps each note's JSON between saves must write exactly what a fresh write gives,
// whatever changed in between.
TEST(StoragePayloadEncoder, KeptNotesNeverHideAChange)
{
    const UUID project = *UUID::fromString(idA);
    std::vector<NoteProject> projects{{project, QStringLiteral("Work"), Date{10}, Date{20}}};
    std::vector<Note> notes;
    for (int i = 0; i < 4; ++i)
        notes.push_back(Note{UUID(), project, QStringLiteral("Note %1").arg(i), Date{100.0 + i}, Date{200.0 + i},
                             QStringLiteral("text %1 with \"quotes\"\n").arg(i)});
    // The changes pile up on one list, so their order matters: n[3] exists only before "note
    // removed". The changes in place aim at shortcuts in spotting a change: with the same length,
    // a check of size alone would miss the new text. The cases with a repeated id fail for an
    // encoder that keeps JSON by id alone, as two notes with one id then differ in text.
    const struct {
        const char* change;
        std::function<void(std::vector<Note>&)> apply;
    } changes[] = {
        {"nothing", [](std::vector<Note>&) {}},
        {"text replaced", [](std::vector<Note>& n) { n[1].text = QStringLiteral("new"); }},
        {"text changed in place", [](std::vector<Note>& n) { n[2].text.append(u'!'); }},
        {"text changed in place, same length", [](std::vector<Note>& n) { n[2].text[0] = u'T'; }},
        {"equal text in a new buffer", [](std::vector<Note>& n) { n[0].text = QString(n[0].text.constData(), n[0].text.size()); }},
        {"title", [](std::vector<Note>& n) { n[3].title += u'x'; }},
        {"updatedAt", [](std::vector<Note>& n) { n[0].updatedAt = Date{300}; }},
        {"createdAt", [](std::vector<Note>& n) { n[0].createdAt = Date{50}; }},
        {"project removed", [](std::vector<Note>& n) { n[1].projectID.reset(); }},
        {"note removed", [](std::vector<Note>& n) { n.erase(n.begin() + 1); }},
        {"note added", [](std::vector<Note>& n) { n.push_back(Note{UUID(), std::nullopt, QStringLiteral("a"), Date{1}, Date{1}, QStringLiteral("b")}); }},
        {"order", [](std::vector<Note>& n) { std::reverse(n.begin(), n.end()); }},
        {"same id, other text", [](std::vector<Note>& n) { n.push_back(n.front()); n.back().text = QStringLiteral("other"); }},
        {"same id, same text", [](std::vector<Note>& n) { n.push_back(n.front()); }},
        {"all gone", [](std::vector<Note>& n) { n.clear(); }},
    };
    // Must live outside the loop, so that what it kept from one change is there to go stale at the
    // next.
    StoragePayloadEncoder encoder;
    for (const auto& c : changes) {
        c.apply(notes);
        const QByteArray fresh = StoragePayload::encode(projects, project, notes, std::nullopt);
        EXPECT_EQ(encoder.encode(projects, project, notes, std::nullopt).joined().toStdString(), fresh.toStdString()) << c.change;
        // The second call gets unchanged input, so it checks the output when everything could come
        // from what was kept.
        EXPECT_EQ(encoder.encode(projects, project, notes, std::nullopt).joined(), fresh) << c.change << ", written twice";
    }
}

// Long random texts of every kind of unit, so that the wide copying paths, their ends and the slices a
// long text is converted in are all crossed: written as JSON requires, and read back unit for unit.
TEST(JSONText, RandomTextIsEscapedAsJSONRequiresAndReadsBackExactly)
{
    // The fixed seed gives the same texts on every run with the same standard library, so a
    // reported round can be repeated.
    std::mt19937 random(7);
    // The units sit at the edges of the encoding: 7FF and 800 divide two-byte from three-byte
    // UTF-8, and 1F is the last that must be escaped as a control. Surrogate halves are drawn
    // singly, so true pairs, lone halves and halves in the wrong order all can occur.
    const char16_t pool[] = {u'a', u'Z', u' ', u'~', u'\x7f', u'"', u'\\', u'/', u'\n', u'\t', u'\x01', u'\x1f',
                             u'\u00e9', u'\u07ff', u'\u0800', u'\u65e5', u'\uffff', 0xD83D, 0xDE80, 0xDBFF, 0xDC00};
    // The reference: one unit at a time.
    auto expected = [](const QString& text) {
        QByteArray out = "\"";
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t unit = text[i].unicode();
            // The length check comes before the look at the next unit, so a high surrogate at the
            // very end counts as lone.
            const bool pair = QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode());
            if (pair) {
                out += text.mid(i, 2).toUtf8();
                ++i;
            } else if (unit == u'"' || unit == u'\\') {
                out += '\\';
                out += char(unit);
            } else if (unit == u'\n') {
                out += "\\n";
            } else if (unit == u'\t') {
                out += "\\t";
            } else if (unit < 0x20 || QChar::isSurrogate(unit)) {
                out += "\\u" + QByteArray::number(unit, 16).rightJustified(4, '0');
            } else {
                out += QString(QChar(unit)).toUtf8();
            }
        }
        // The newline belongs to the expected bytes because take() ends its output with one.
        return out + "\"\n";
    };
    for (int round = 0; round < 60; ++round) {
        QString text;
        // The first 50 rounds stay within about a hundred units, to hit many short lengths and
        // ends; the last ten may reach 20000.
        const int length = std::uniform_int_distribution<int>(0, round < 50 ? 80 : 20000)(random);
        // Drawn once per round: near 0 the special units stand side by side, near 40 they are
        // parted by long plain stretches.
        const int plainRun = std::uniform_int_distribution<int>(0, 40)(random);
        // A pass adds up to 41 units, so the text may end up to 40 beyond the drawn length. A
        // length of 0 gives the empty string.
        while (text.size() < length) {
            text += QString(std::uniform_int_distribution<int>(0, plainRun)(random), u'x');
            text += QChar(pool[std::uniform_int_distribution<size_t>(0, std::size(pool) - 1)(random)]);
        }
        JSONWriter writer;
        writer.string(text);
        const QByteArray json = writer.take();
        ASSERT_EQ(json, expected(text)) << "round " << round;

        QString error;
        // The newline at the end of json falls before the closing brace, where JSON allows white
        // space.
        const std::optional<JSONObject> back = readJSONObject("{\"t\": " + json + "}", &error);
        ASSERT_TRUE(back) << "round " << round << " " << error.toStdString();
        ASSERT_EQ(back->size(), 1u);
        EXPECT_EQ(back->front().value.string, text) << "round " << round;
    }
}

TEST(StoragePayload, LegacyDocument)
{
    QString error;
    const auto legacy = LegacyStoragePayload::decode(
        R"({"projects": [{"title": "Work", "text": "a", "projectID": "0A1B2C3D-0000-4000-8000-00000000000B"},
                         {"name": "Home", "notes": "b"}],
            "selectedProjectID": "0A1B2C3D-0000-4000-8000-00000000000A"})",
        &error);
    ASSERT_TRUE(legacy) << error.toStdString();
    ASSERT_EQ(legacy->projects.size(), 2u);
    EXPECT_EQ(legacy->projects[0].title, QStringLiteral("Work"));
    EXPECT_EQ(legacy->projects[1].title, QStringLiteral("Home"));
    EXPECT_EQ(legacy->projects[1].text, QStringLiteral("b"));
    EXPECT_EQ(legacy->selectedProjectID->uuidString(), idA);
    // The list itself is required here, and null doesn't count as one; an item with a wrong kind
    // of id refuses the whole document.
    EXPECT_FALSE(LegacyStoragePayload::decode(R"({"selectedProjectID": null})", &error));
    EXPECT_FALSE(LegacyStoragePayload::decode(R"({"projects": null})", &error));
    EXPECT_FALSE(LegacyStoragePayload::decode(R"({"projects": [{"id": 1}]})", &error));
}
