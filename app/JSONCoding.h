#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/UUID.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace velun {

/// Writes pretty-printed JSON (two spaces per level, one member per line) straight to UTF-8. Keys are
/// written in the order they are given, so callers give them sorted. Text is escaped as JSON requires;
/// a lone surrogate is kept as a \u escape so that no code unit is lost.
class JSONWriter {
public:
    /// `depth`: the nesting level the first value stands at, for a value that is later put into a
    /// larger document with `json`.
    explicit JSONWriter(int depth = 0) : depth_(depth) {}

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

    /// A value written by another writer made at this nesting level (see `takeValue`). It is not
    /// copied: it must stay as it is until the bytes are taken.
    void json(QByteArrayView value);

    /// Room for about `bytes` more bytes, so that a large document is not copied while it grows.
    void reserve(qsizetype bytes);

    /// The bytes written so far, with a final line break; the writer is empty afterwards.
    QByteArray take();
    /// The bytes written so far as one value, without the final line break; the writer is empty afterwards.
    QByteArray takeValue();
    /// The bytes written so far, with a final line break, as pieces in order (the values given to `json`
    /// stay where they are); the writer is empty afterwards.
    struct Pieces {
        QByteArray own;
        /// Each value given to `json`, with the offset in `own` it goes in at.
        std::vector<std::pair<qsizetype, QByteArrayView>> spliced;

        std::vector<QByteArrayView> views() const;
        QByteArray joined() const;
    };
    Pieces takePieces();

private:
    void beforeValue();
    void newLine();
    void closeContainer(char bracket);

    QByteArray out_;
    std::vector<int> counts_; // members written per open container
    std::vector<std::pair<qsizetype, QByteArrayView>> spliced_;
    int depth_ = 0;
    bool afterKey_ = false;
};

/// The keys of the notes file. A member read from a file under one of these keys holds this very
/// string, so that looking it up mostly compares pointers.
namespace FileKeys {
extern const QString createdAt;
extern const QString id;
extern const QString name;
extern const QString notes;
extern const QString projectID;
extern const QString projects;
extern const QString selectedNoteID;
extern const QString selectedProjectID;
extern const QString text;
extern const QString title;
extern const QString updatedAt;
} // namespace FileKeys

struct JSONMember;

/// One JSON value as the readers below give it: text decoded to UTF-16 unit for unit (a lone surrogate
/// written as a \u escape comes back as that unit), numbers as doubles, containers in document order.
struct JSONValue {
    enum class Kind : unsigned char { null, boolean, number, string, array, object };
    Kind kind = Kind::null;
    double number = 0; // a boolean is 0 or 1
    QString string;
    /// The members of an object, or the elements of an array (with empty keys).
    std::vector<JSONMember> children;
};

struct JSONMember {
    QString key;
    JSONValue value;
};

using JSONObject = std::vector<JSONMember>;

/// Reads a whole document whose root is an object. None, with `error` set, when the bytes are not
/// valid JSON or the root is not an object.
std::optional<JSONObject> readJSONObject(QByteArray bytes, QString* error);

/// Reads a document whose root is an object member by member, so that a long array is never held whole:
/// `member` is called for each member of the root in order; for an array it is called with the array's
/// kind and no children, then `element` is called for each of its elements. Either may fail by returning
/// false with `error` set, which ends reading. The bytes are taken over and let go when reading ends;
/// a buffer with `readPadding` bytes of spare capacity is not copied.
bool readJSONObjectMembers(QByteArray bytes, const std::function<bool(const QString& key, JSONValue& value, QString* error)>& member,
                           const std::function<bool(const QString& key, qsizetype index, JSONValue& value, QString* error)>& element,
                           QString* error);

/// Spare capacity a buffer handed to the readers should have beyond its bytes.
constexpr qsizetype readPadding = 64;

/// Reading the members of one JSON object with the strictness the notes file needs: a member that is
/// absent or null counts as absent, one of the wrong kind is an error. Errors name the member by its
/// path, as in "notes[3].createdAt".
class JSONFields {
public:
    JSONFields(const JSONObject& object, QString path) : object_(object), path_(std::move(path)) {}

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

    /// The value of the last member named `key` (a repeated key counts once, as its last value).
    const JSONValue* find(const QString& key) const;

private:
    bool present(const QString& key, bool required);

    const JSONObject& object_;
    QString path_;
    QString error_;
};

/// The description of a document that could not be read, for the log: `detail` says what was wrong.
QString unreadableDataDescription(const QString& detail);

} // namespace velun
