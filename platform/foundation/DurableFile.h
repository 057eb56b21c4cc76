#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <sys/types.h>
#include <sys/uio.h>
#include <vector>

namespace platform {

/// Why a file operation failed: the system's error number and a readable description that names the file.
struct FileError {
    int code = 0;
    QString description;
};

/// Writes `bytes` to `path` so that, after a crash or a power loss at any moment, the path holds either
/// its previous content or all of `bytes`, never a mix or an empty file. The bytes go to a new file in the
/// same folder, which is flushed to disk and then renamed over `path`; the folder is flushed last. The
/// folder must exist. The new file is readable and writable by its owner only.
std::optional<FileError> writeFileDurably(const QString& path, const QByteArray& bytes);
/// As above, with the content given as pieces written one after another, so that a large document need
/// not be joined in memory first.
std::optional<FileError> writeFileDurably(const QString& path, const std::vector<QByteArrayView>& pieces);

/// Removes the temporary files that `writeFileDurably` left beside `path` when it was stopped midway
/// (a killed process): the names "." + the file name + ".tmp-" + six characters, in the folder of
/// `path`, and nothing else. Only safe while no other process writes `path`. Returns how many went.
int removeStaleTemporaryFiles(const QString& path);

/// Renames `from` to `to` only when nothing exists at `to` (the error code is then EEXIST), and flushes
/// the folder. Both paths must be in the same file system.
std::optional<FileError> moveFileWithoutReplacing(const QString& from, const QString& to);

/// The call that flushes an open file or folder to disk: fsync unless a test puts another in its place
/// (to count or fail the flushes). Returns the one it replaces.
using FlushFunction = int (*)(int fd);
FlushFunction setFlushFunction(FlushFunction flush);

/// The call that writes to an open file: writev unless a test puts another in its place (to cut writes
/// short). Returns the one it replaces.
using WriteFunction = ssize_t (*)(int fd, const iovec* pieces, int count);
WriteFunction setWriteFunction(WriteFunction write);

/// Creates the folder `path` with any missing parent folders; an existing folder is fine.
std::optional<FileError> createDirectories(const QString& path);

} // namespace platform
