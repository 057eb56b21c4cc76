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

/// A named group of notes. Equal when all four fields are equal; looked up by `id`.
struct NoteProject {
    platform::UUID id;
    QString name;
    platform::Date createdAt;
    /// The creation time, then the time of the last change of name.
    platform::Date updatedAt;

    friend bool operator==(const NoteProject&, const NoteProject&) = default;

    /// Reads a project strictly: "id", "name", "createdAt" and "updatedAt" must all be present, not null
    /// and of their kind; otherwise it fails, setting `error`. `path` names the object in that error.
    static std::optional<NoteProject> fromJSON(const JSONObject& object, const QString& path, QString* error);

    /// Writes the four keys in sorted order.
    void writeJSON(JSONWriter& writer) const;
};

} // namespace velun
