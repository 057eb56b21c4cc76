#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/UUID.h"

#include <QString>

#include <optional>
#include <vector>

namespace velun {

class JSONWriter;
struct JSONMember;
using JSONObject = std::vector<JSONMember>;

/// One Markdown note. Equal when all six fields are equal; looked up by `id`.
struct Note {
    platform::UUID id;
    /// Absent only for a note read without one; loading gives it a project.
    std::optional<platform::UUID> projectID;
    QString title;
    platform::Date createdAt;
    platform::Date updatedAt;
    QString text;

    friend bool operator==(const Note&, const Note&) = default;

    /// Reads a note tolerantly: every key may be missing or null ("id" gives a new id, "title" falls
    /// back to "name" and then "Untitled", "text" to "notes" and then empty, "createdAt" to now,
    /// "updatedAt" to "createdAt"). Fails, setting `error`, only when a key holds a value of the wrong
    /// kind. `path` names the object in that error.
    static std::optional<Note> fromJSON(const JSONObject& object, const QString& path, QString* error);

    /// Writes the six keys in sorted order, leaving out "projectID" when there is none.
    void writeJSON(JSONWriter& writer) const;
};

} // namespace velun
