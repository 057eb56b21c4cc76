#include "app/Note.h"

#include "app/JSONCoding.h"

namespace velun {

namespace {

namespace Keys {
const QString id = QStringLiteral("id");
const QString projectID = QStringLiteral("projectID");
const QString title = QStringLiteral("title");
const QString createdAt = QStringLiteral("createdAt");
const QString updatedAt = QStringLiteral("updatedAt");
const QString text = QStringLiteral("text");
const QString legacyName = QStringLiteral("name");
const QString legacyNotes = QStringLiteral("notes");
} // namespace Keys

} // namespace

std::optional<Note> Note::fromJSON(const JSONObject& object, const QString& path, QString* error)
{
    JSONFields fields(object, path);
    Note note;
    if (auto id = fields.optionalUUID(Keys::id))
        note.id = *id;
    note.projectID = fields.optionalUUID(Keys::projectID);
    // The older key is looked at only when the newer one is absent, so a stray value there is harmless.
    if (auto title = fields.optionalString(Keys::title))
        note.title = *title;
    else if (!fields.failed())
        note.title = fields.optionalString(Keys::legacyName).value_or(QStringLiteral("Untitled"));
    note.createdAt = fields.optionalDate(Keys::createdAt).value_or(platform::Date::now());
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
