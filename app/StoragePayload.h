#pragma once

#include "app/Note.h"
#include "app/JSONCoding.h"
#include "app/NoteProject.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace velun {

/// The notes document: the whole content of the notes file.
struct StoragePayload {
    /// Absent when the file had no "projects" (or null there).
    std::optional<std::vector<NoteProject>> projects;
    std::optional<platform::UUID> selectedProjectID;
    std::vector<Note> notes;
    std::optional<platform::UUID> selectedNoteID;

    /// Reads a document. It is unreadable as a whole (none, with `error` set) when the bytes are not a
    /// JSON object, "notes" is missing or null, or any note or project in it is unreadable.
    /// The bytes are let go as soon as they are read, so that a large file is not held twice; bytes with
    /// `readPadding` spare capacity (JSONCoding.h) are read where they are.
    static std::optional<StoragePayload> decode(QByteArray bytes, QString* error);

    /// The document as pretty-printed JSON with the keys of every object sorted; "projects" is always
    /// written (an absent list as []), the two selections only when present.
    QByteArray encode() const;
    /// The same document from the store's own lists, without copying them into a payload first.
    static QByteArray encode(const std::vector<NoteProject>& projects, const std::optional<platform::UUID>& selectedProjectID,
                             const std::vector<Note>& notes, const std::optional<platform::UUID>& selectedNoteID);
};

/// Writes the notes document again and again, as the store saves it: the JSON of each note is kept from
/// the last write and used again while the note is unchanged, so that a save after one edit converts
/// one note. The bytes are always those of `StoragePayload::encode`; they come in pieces, so that the
/// kept JSON is written out without being copied into one buffer, and stay valid until the next encode.
class StoragePayloadEncoder {
public:
    JSONWriter::Pieces encode(const std::vector<NoteProject>& projects, const std::optional<platform::UUID>& selectedProjectID,
                      const std::vector<Note>& notes, const std::optional<platform::UUID>& selectedNoteID);

private:
    struct Written {
        Note note; // shares the note's text, so that an unchanged text is known by its buffer
        QByteArray json; // null once used again
    };
    /// In the order of the last document, which the next one mostly keeps.
    std::vector<Written> written_;
};

/// The older single-list document, read only: every item becomes a project with one note.
struct LegacyStoragePayload {
    /// Read with the tolerant note reader: the item's title is the project's name, its text the note's.
    std::vector<Note> projects;
    std::optional<platform::UUID> selectedProjectID;

    /// Reads a legacy document; "projects" is required.
    static std::optional<LegacyStoragePayload> decode(QByteArray bytes, QString* error);
};

} // namespace velun
