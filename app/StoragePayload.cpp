#include "app/StoragePayload.h"

#include "app/JSONCoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace velun {

namespace {

namespace Keys {
const QString notes = QStringLiteral("notes");
const QString projects = QStringLiteral("projects");
const QString selectedNoteID = QStringLiteral("selectedNoteID");
const QString selectedProjectID = QStringLiteral("selectedProjectID");
} // namespace Keys

std::optional<QJsonObject> topLevelObject(QByteArray& bytes, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    bytes = QByteArray();
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("The data couldn\u2019t be read because it isn\u2019t valid JSON (%1 at byte %2).")
                     .arg(parseError.errorString())
                     .arg(parseError.offset);
        return std::nullopt;
    }
    if (!document.isObject()) {
        *error = unreadableDataDescription(QStringLiteral("the document is not an object"));
        return std::nullopt;
    }
    return document.object();
}

// The array under `key`: none and no error when absent or null, none with an error when not an array.
std::optional<QJsonArray> arrayMember(const QJsonObject& object, const QString& key, bool required, QString* error)
{
    const auto found = object.constFind(key);
    if (found == object.constEnd() || found->isNull()) {
        if (required)
            *error = unreadableDataDescription(key + (found == object.constEnd() ? QStringLiteral(" is missing")
                                                                                : QStringLiteral(" is null")));
        return std::nullopt;
    }
    if (!found->isArray()) {
        *error = unreadableDataDescription(key + QStringLiteral(" is not an array"));
        return std::nullopt;
    }
    return found->toArray();
}

template <typename Record>
bool readRecords(const QJsonArray& array, const QString& key, std::vector<Record>& records, QString* error)
{
    records.reserve(size_t(array.size()));
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QString path = key + u'[' + QString::number(i) + u']';
        const QJsonValue value = array.at(i);
        if (!value.isObject()) {
            *error = unreadableDataDescription(path + QStringLiteral(" is not an object"));
            return false;
        }
        std::optional<Record> record = Record::fromJSON(value.toObject(), path, error);
        if (!record)
            return false;
        records.push_back(std::move(*record));
    }
    return true;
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
    const std::optional<QJsonObject> object = topLevelObject(bytes, &problem);
    if (!object)
        return failed();

    JSONFields fields(*object, QStringLiteral("document"));
    payload.selectedProjectID = fields.optionalUUID(Keys::selectedProjectID);
    payload.selectedNoteID = fields.optionalUUID(Keys::selectedNoteID);
    if (fields.failed()) {
        problem = fields.error();
        return failed();
    }

    const std::optional<QJsonArray> notes = arrayMember(*object, Keys::notes, true, &problem);
    if (!notes || !readRecords(*notes, Keys::notes, payload.notes, &problem))
        return failed();

    const std::optional<QJsonArray> projects = arrayMember(*object, Keys::projects, false, &problem);
    if (!problem.isEmpty())
        return failed();
    if (projects) {
        payload.projects.emplace();
        if (!readRecords(*projects, Keys::projects, *payload.projects, &problem))
            return failed();
    }
    return payload;
}

QByteArray StoragePayload::encode() const
{
    JSONWriter writer;
    writer.beginObject();
    writer.key(Keys::notes);
    writer.beginArray();
    for (const Note& note : notes)
        note.writeJSON(writer);
    writer.endArray();
    writer.key(Keys::projects);
    writer.beginArray();
    if (projects) {
        for (const NoteProject& project : *projects)
            project.writeJSON(writer);
    }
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
    return writer.take();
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
    const std::optional<QJsonObject> object = topLevelObject(bytes, &problem);
    if (!object)
        return failed();
    JSONFields fields(*object, QStringLiteral("document"));
    payload.selectedProjectID = fields.optionalUUID(Keys::selectedProjectID);
    if (fields.failed()) {
        problem = fields.error();
        return failed();
    }
    const std::optional<QJsonArray> items = arrayMember(*object, Keys::projects, true, &problem);
    if (!items || !readRecords(*items, Keys::projects, payload.projects, &problem))
        return failed();
    return payload;
}

} // namespace velun
