/*
 * Converts a project to and from its JSON object, using one set of key names for both directions
 * so that written objects can be read back.
 */
#include "app/NoteProject.h"

#include "app/JSONCoding.h"

namespace velun {

namespace {

namespace Keys {
const QString& id = FileKeys::id;
const QString& name = FileKeys::name;
const QString& createdAt = FileKeys::createdAt;
const QString& updatedAt = FileKeys::updatedAt;
} // namespace Keys

} // namespace

std::optional<NoteProject> NoteProject::fromJSON(const JSONObject& object, const QString& path, QString* error)
{
    JSONFields fields(object, path);
    NoteProject project{fields.requiredUUID(Keys::id), QString(), platform::Date(), platform::Date()};
    project.name = fields.requiredString(Keys::name);
    project.createdAt = fields.requiredDate(Keys::createdAt);
    project.updatedAt = fields.requiredDate(Keys::updatedAt);
    // The reads above run on after a failure, so the project may be half filled by now; this
    // single check keeps such a value from reaching the caller. A null `error` is allowed and only
    // loses the message.
    if (fields.failed()) {
        if (error)
            *error = fields.error();
        return std::nullopt;
    }
    return project;
}

void NoteProject::writeJSON(JSONWriter& writer) const
{
    writer.beginObject();
    writer.key(Keys::createdAt);
    writer.date(createdAt);
    writer.key(Keys::id);
    writer.uuid(id);
    writer.key(Keys::name);
    writer.string(name);
    writer.key(Keys::updatedAt);
    writer.date(updatedAt);
    writer.endObject();
}

} // namespace velun
