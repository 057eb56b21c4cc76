#include "app/StoragePayload.h"

#include "app/JSONCoding.h"

#include <unordered_map>


namespace velun {

namespace {

namespace Keys {
const QString& notes = FileKeys::notes;
const QString& projects = FileKeys::projects;
const QString& selectedNoteID = FileKeys::selectedNoteID;
const QString& selectedProjectID = FileKeys::selectedProjectID;
} // namespace Keys

// Checks the kind of the array member `key` of the root: absent or null is fine unless it is required.
bool checkArrayMember(const JSONFields& root, const QString& key, bool required, QString* error)
{
    const JSONValue* found = root.find(key);
    if (!found || found->kind == JSONValue::Kind::null) {
        if (required)
            *error = unreadableDataDescription(key + (!found ? QStringLiteral(" is missing") : QStringLiteral(" is null")));
        return !required;
    }
    if (found->kind != JSONValue::Kind::array) {
        *error = unreadableDataDescription(key + QStringLiteral(" is not an array"));
        return false;
    }
    return true;
}

template <typename Record>
bool readRecord(const QString& key, qsizetype index, const JSONValue& value, std::vector<Record>& records, QString* error)
{
    const QString path = key + u'[' + QString::number(index) + u']';
    if (value.kind != JSONValue::Kind::object) {
        *error = unreadableDataDescription(path + QStringLiteral(" is not an object"));
        return false;
    }
    std::optional<Record> record = Record::fromJSON(value.children, path, error);
    if (!record)
        return false;
    records.push_back(std::move(*record));
    return true;
}

// Reads the root's members, keeping everything but the record arrays in `root` and the records of the
// arrays named `first` and `second` (when given) in their lists. A repeated key counts as its last value.
template <typename First, typename Second>
bool readDocument(QByteArray bytes, JSONObject& root, const QString& firstKey, std::vector<First>& first,
                  const QString* secondKey, std::vector<Second>* second, QString* error)
{
    return readJSONObjectMembers(
        std::move(bytes),
        [&](const QString& key, JSONValue& value, QString*) {
            if (key == firstKey)
                first.clear();
            else if (secondKey && key == *secondKey)
                second->clear();
            root.push_back(JSONMember{key, std::move(value)});
            return true;
        },
        [&](const QString& key, qsizetype index, JSONValue& value, QString* problem) {
            if (key == firstKey)
                return readRecord(key, index, value, first, problem);
            if (secondKey && key == *secondKey)
                return readRecord(key, index, value, *second, problem);
            return true;
        },
        error);
}

} // namespace

std::optional<StoragePayload> StoragePayload::decode(QByteArray bytes, QString* error)
{
    QString problem;
    StoragePayload payload;
    auto failed = [&] {
        if (error)
            *error = problem;
        return std::nullopt;
    };
    JSONObject root;
    std::vector<NoteProject> projects;
    if (!readDocument(std::move(bytes), root, Keys::notes, payload.notes, &Keys::projects, &projects, &problem))
        return failed();

    JSONFields fields(root, QStringLiteral("document"));
    payload.selectedProjectID = fields.optionalUUID(Keys::selectedProjectID);
    payload.selectedNoteID = fields.optionalUUID(Keys::selectedNoteID);
    if (fields.failed()) {
        problem = fields.error();
        return failed();
    }
    if (!checkArrayMember(fields, Keys::notes, true, &problem))
        return failed();
    if (!checkArrayMember(fields, Keys::projects, false, &problem))
        return failed();
    if (fields.find(Keys::projects) && fields.find(Keys::projects)->kind == JSONValue::Kind::array)
        payload.projects = std::move(projects);
    return payload;
}

QByteArray StoragePayload::encode() const
{
    static const std::vector<NoteProject> none;
    return encode(projects ? *projects : none, selectedProjectID, notes, selectedNoteID);
}

namespace {

// The nesting level of a note's object in the document: inside the root object and its "notes".
constexpr int noteDepth = 2;

// Whether `a` is the very same text as `b`. A kept copy holds a share of the buffer, so the buffer
// cannot change or be reused while kept: the same buffer means the same text.
bool sameText(const QString& a, const QString& b)
{
    return a.constData() == b.constData() && a.size() == b.size();
}

bool unchanged(const Note& kept, const Note& note)
{
    return sameText(kept.text, note.text) && sameText(kept.title, note.title) && kept.projectID == note.projectID
        && kept.createdAt == note.createdAt && kept.updatedAt == note.updatedAt;
}

// Writes the document; `noteJSON` gives each note's JSON when notes are written apart, or null.
template <typename NoteJSON>
JSONWriter::Pieces writeDocument(const std::vector<NoteProject>& projects, const std::optional<platform::UUID>& selectedProjectID,
                         const std::vector<Note>& notes, const std::optional<platform::UUID>& selectedNoteID,
                         NoteJSON&& noteJSON)
{
    JSONWriter writer;
    // Room for three bytes per unit of text plus each record's keys, ids and dates, so that the buffer
    // never has to be copied while it grows; the pages beyond what is written are never touched.
    qsizetype estimate = 256;
    for (const Note& note : notes)
        estimate += (note.text.size() + note.title.size()) * 3 + 320;
    writer.reserve(estimate + qsizetype(projects.size()) * 192);
    writer.beginObject();
    writer.key(Keys::notes);
    writer.beginArray();
    for (const Note& note : notes) {
        if (const QByteArray* json = noteJSON(note))
            writer.json(*json);
        else
            note.writeJSON(writer);
    }
    writer.endArray();
    writer.key(Keys::projects);
    writer.beginArray();
    for (const NoteProject& project : projects)
        project.writeJSON(writer);
    writer.endArray();
    if (selectedNoteID) {
        writer.key(Keys::selectedNoteID);
        writer.uuid(*selectedNoteID);
    }
    if (selectedProjectID) {
        writer.key(Keys::selectedProjectID);
        writer.uuid(*selectedProjectID);
    }
    writer.endObject();
    return writer.takePieces();
}

} // namespace

QByteArray StoragePayload::encode(const std::vector<NoteProject>& projects, const std::optional<platform::UUID>& selectedProjectID,
                                  const std::vector<Note>& notes, const std::optional<platform::UUID>& selectedNoteID)
{
    return writeDocument(projects, selectedProjectID, notes, selectedNoteID, [](const Note&) { return static_cast<const QByteArray*>(nullptr); }).own;
}

JSONWriter::Pieces StoragePayloadEncoder::encode(const std::vector<NoteProject>& projects, const std::optional<platform::UUID>& selectedProjectID,
                                         const std::vector<Note>& notes, const std::optional<platform::UUID>& selectedNoteID)
{
    // Only the notes of this document are kept for the next one.
    std::vector<Written> kept;
    kept.reserve(notes.size());
    // Where each id stood in the last document, made only when the order changed.
    std::unordered_map<platform::UUID, size_t> positions;
    auto previousOf = [&](const Note& note) -> Written* {
        const size_t at = kept.size();
        if (at < written_.size() && written_[at].note.id == note.id)
            return &written_[at];
        if (positions.empty()) {
            for (size_t i = 0; i < written_.size(); ++i)
                positions.try_emplace(written_[i].note.id, i);
        }
        const auto found = positions.find(note.id);
        return found == positions.end() ? nullptr : &written_[found->second];
    };
    auto noteJSON = [&](const Note& note) -> const QByteArray* {
        Written* previous = previousOf(note);
        if (previous && !previous->json.isNull() && unchanged(previous->note, note)) {
            kept.push_back(std::move(*previous));
            previous->json = QByteArray();
        } else {
            JSONWriter writer(noteDepth);
            note.writeJSON(writer);
            kept.push_back(Written{note, writer.takeValue()});
        }
        return &kept.back().json;
    };
    JSONWriter::Pieces document = writeDocument(projects, selectedProjectID, notes, selectedNoteID, noteJSON);
    written_ = std::move(kept);
    return document;
}

std::optional<LegacyStoragePayload> LegacyStoragePayload::decode(QByteArray bytes, QString* error)
{
    QString problem;
    LegacyStoragePayload payload;
    auto failed = [&] {
        if (error)
            *error = problem;
        return std::nullopt;
    };
    JSONObject root;
    if (!readDocument<Note, Note>(std::move(bytes), root, Keys::projects, payload.projects, nullptr, nullptr, &problem))
        return failed();
    JSONFields fields(root, QStringLiteral("document"));
    payload.selectedProjectID = fields.optionalUUID(Keys::selectedProjectID);
    if (fields.failed()) {
        problem = fields.error();
        return failed();
    }
    if (!checkArrayMember(fields, Keys::projects, true, &problem))
        return failed();
    return payload;
}

} // namespace velun
