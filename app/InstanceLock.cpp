/*
 * Guards a notes file with a QLockFile placed next to it. Acquiring creates the folder, tries the
 * lock once and hands back an owning object, or null after logging the reason.
 */
#include "app/InstanceLock.h"

#include "platform/foundation/DurableFile.h"
#include "platform/foundation/Log.h"

#include <QFileInfo>
#include <QLockFile>

namespace velun {

QString InstanceLock::lockFilePath(const QString& notesFile)
{
    // Keeps the full file name, so "/data/notes.json" is guarded by "/data/notes.json.lock".
    const QFileInfo notes(notesFile);
    return notes.absolutePath() + u'/' + notes.fileName() + QStringLiteral(".lock");
}

std::unique_ptr<InstanceLock> InstanceLock::acquire(const QString& notesFile)
{
    const QString path = lockFilePath(notesFile);
    // The folder must exist first, since QLockFile creates the lock file but not the directories
    // above it.
    if (std::optional<platform::FileError> failure = platform::createDirectories(QFileInfo(path).absolutePath())) {
        platform::log(QStringLiteral("Velun failed to lock the notes: ") + failure->description);
        return nullptr;
    }
    auto file = std::make_unique<QLockFile>(path);
    // A running instance renews nothing, so its lock never goes stale by age; only by its death.
    file->setStaleLockTime(0);
    // A timeout of 0 means one attempt without waiting, so a second instance finds out at once.
    if (file->tryLock(0))
        return std::unique_ptr<InstanceLock>(new InstanceLock(std::move(file)));
    // This error means that another holder has the lock; other errors mean that the lock file
    // could not be made.
    if (file->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host, app;
        file->getLockInfo(&pid, &host, &app);
        platform::log(QStringLiteral("Velun is already running (process %1); this instance quits without touching %2")
                          .arg(pid)
                          .arg(notesFile));
    } else {
        platform::log(QStringLiteral("Velun failed to lock the notes: cannot write ") + path);
    }
    return nullptr;
}

InstanceLock::InstanceLock(std::unique_ptr<QLockFile> file) : file_(std::move(file)) {}

// Defined here because unique_ptr needs the complete QLockFile type, whose destructor releases the
// lock.
InstanceLock::~InstanceLock() = default;

} // namespace velun
