#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/UUID.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace velun {

/// Writes pretty-printed JSON (two spaces per level, one member per line) straight to UTF-8. Keys are
/// written in the order they are given, so callers give them sorted. Text is escaped as JSON requires;
/// a lone surrogate is kept as a \u escape so that no code unit is lost.
class JSONWriter {
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    /// The key of the next member of the current object.
    void key(QStringView name);
    void string(QStringView text);
    void uuid(const platform::UUID& id);
    /// A point in time in the file's ISO 8601 form (whole seconds, UTC, "Z").
    void date(const platform::Date& date);

    /// The bytes written so far, with a final line break; the writer is empty afterwards.
    QByteArray take();

private:
    void beforeValue();
    void newLine();
    void closeContainer(char bracket);

    QByteArray out_;
    std::vector<int> counts_; // members written per open container
    bool afterKey_ = false;
};

/// Reading the members of one JSON object with the strictness the notes file needs: a member that is
/// absent or null counts as absent, one of the wrong kind is an error. Errors name the member by its
/// path, as in "notes[3].createdAt".
class JSONFields {
public:
    JSONFields(const QJsonObject& object, QString path) : object_(object), path_(std::move(path)) {}

    /// Whether reading failed; the first failure is kept.
    bool failed() const { return !error_.isEmpty(); }
    const QString& error() const { return error_; }

    std::optional<QString> optionalString(const QString& key);
    std::optional<platform::UUID> optionalUUID(const QString& key);
    std::optional<platform::Date> optionalDate(const QString& key);

    /// As above, but absence and null are errors too; a default value comes back on failure.
    QString requiredString(const QString& key);
    platform::UUID requiredUUID(const QString& key);
    platform::Date requiredDate(const QString& key);

    void fail(const QString& key, const QString& problem);

private:
    bool present(const QString& key, bool required);

    const QJsonObject& object_;
    QString path_;
    QString error_;
};

/// The description of a document that could not be read, for the log: `detail` says what was wrong.
QString unreadableDataDescription(const QString& detail);

} // namespace velun
