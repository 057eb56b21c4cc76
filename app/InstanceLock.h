#pragma once

#include <QString>

#include <memory>

class QLockFile;

namespace velun {

/// Keeps a second running copy of the application away from the notes file: a lock file in the data
/// folder, held for the life of the object. A lock left by a process that is gone is taken over.
class InstanceLock {
public:
    /// The lock file beside the notes file at `notesFile`.
    static QString lockFilePath(const QString& notesFile);

    /// Takes the lock for `notesFile`, creating its folder when needed; none when another running
    /// process holds it (logged as one line) or it cannot be made.
    static std::unique_ptr<InstanceLock> acquire(const QString& notesFile);

    ~InstanceLock();

private:
    explicit InstanceLock(std::unique_ptr<QLockFile> file);
    std::unique_ptr<QLockFile> file_;
};

} // namespace velun
