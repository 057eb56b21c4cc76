#include "app/Note.h"

#include "app/JSONCoding.h"

namespace velun {

namespace {

namespace Keys {
const QString& id = FileKeys::id;
const QString& projectID = FileKeys::projectID;
const QString& title = FileKeys::title;
const QString& createdAt = FileKeys::createdAt;
const QString& updatedAt = FileKeys::updatedAt;
const QString& text = FileKeys::text;
const QString& legacyName = FileKeys::name;
const QString& legacyNotes = FileKeys::notes;
} // namespace Keys

} // namespace

std::optional<Note> Note::fromJSON(const JSONObject& object, const QString& path, QString* error)
{
    JSONFields fields(object, path);
    // A new id is made only when the note has none: making one costs far more than reading one.
    const std::optional<platform::UUID> id = fields.optionalUUID(Keys::id);
    Note note{id ? *id : platform::UUID(), std::nullopt, QString(), platform::Date(), platform::Date(), QString()};
    note.projectID = fields.optionalUUID(Keys::projectID);
    // The older key is looked at only when the newer one is absent, so a stray value there is harmless.
    if (auto title = fields.optionalString(Keys::title))
        note.title = *title;
    else if (!fields.failed())
        note.title = fields.optionalString(Keys::legacyName).value_or(QStringLiteral("Untitled"));
    const std::optional<platform::Date> createdAt = fields.optionalDate(Keys::createdAt);
    note.createdAt = createdAt ? *createdAt : platform::Date::now();
    note.updatedAt = fields.optionalDate(Keys::updatedAt).value_or(note.createdAt);
    if (auto text = fields.optionalString(Keys::text))
        note.text = *text;
    else if (!fields.failed())
        note.text = fields.optionalString(Keys::legacyNotes).value_or(QString());
    if (fields.failed()) {
        if (error)
            *error = fields.error();
        return std::nullopt;
    }
    return note;
}

void Note::writeJSON(JSONWriter& writer) const
{
    writer.beginObject();
    writer.key(Keys::createdAt);
    writer.date(createdAt);
    writer.key(Keys::id);
    writer.uuid(id);
    if (projectID) {
        writer.key(Keys::projectID);
        writer.uuid(*projectID);
    }
    writer.key(Keys::text);
    writer.string(text);
    writer.key(Keys::title);
    writer.string(title);
    writer.key(Keys::updatedAt);
    writer.date(updatedAt);
    writer.endObject();
}

} // namespace velun
