/*
 * Replaces a file so that its name leads to either the old contents or the complete new ones. The
 * bytes go to a hidden temporary file in the same folder, which is flushed, closed and renamed
 * over the target, and then the folder itself is flushed. The writing, moving and folder-making
 * functions return a FileError on failure and no value on success. Flushes and writes go through
 * two process-wide pointers that the setters can swap.
 */
#include "platform/foundation/DurableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace platform {

namespace {

FlushFunction flushFunction = ::fsync;
WriteFunction writeFunction = ::writev;

FileError errorFor(int code, const QString& action, const QString& path)
{
    return FileError{code, QStringLiteral("Could not %1 \u201C%2\u201D: %3")
                               .arg(action, QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(code)))};
}

// A rename is only sure to last once the folder that holds the name has been flushed too.
std::optional<FileError> syncFolder(const QString& folder)
{
    const QByteArray name = QFile::encodeName(folder);
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errorFor(errno, QStringLiteral("open the folder"), folder);
    std::optional<FileError> failure;
    if (flushFunction(fd) != 0 && errno != EINVAL) // some file systems cannot sync a folder; the rename stands
        failure = errorFor(errno, QStringLiteral("flush the folder"), folder);
    ::close(fd);
    return failure;
}

bool writeAll(int fd, const std::vector<QByteArrayView>& pieces)
{
    std::vector<iovec> vectors;
    vectors.reserve(pieces.size());
    for (const QByteArrayView piece : pieces) {
        // A call with only empty pieces would write 0 bytes and be taken for a stall below, so
        // they are left out; with nothing left the loop is skipped and the result is true.
        if (!piece.isEmpty())
            vectors.push_back(iovec{const_cast<char*>(piece.data()), size_t(piece.size())});
    }
    size_t next = 0; // the first piece not yet written whole
    while (next < vectors.size()) {
        const int count = int(std::min<size_t>(vectors.size() - next, IOV_MAX));
        ssize_t written = writeFunction(fd, vectors.data() + next, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) { // no progress and no reason given: never spin on it
            errno = EIO;
            return false;
        }
        // A write may stop anywhere, also inside a piece: go on from there.
        while (written > 0) {
            // With pieces of 4 and 10 bytes and 7 written, the first is passed and 3 bytes remain,
            // so the second starts 3 bytes further on with 7 left.
            iovec& piece = vectors[next];
            if (size_t(written) >= piece.iov_len) {
                written -= ssize_t(piece.iov_len);
                ++next;
            } else {
                piece.iov_base = static_cast<char*>(piece.iov_base) + written;
                piece.iov_len -= size_t(written);
                written = 0;
            }
        }
    }
    return true;
}

} // namespace

namespace {

const QString temporarySuffix = QStringLiteral(".tmp-");
// mkostemp fills in exactly this many characters.
constexpr qsizetype temporaryUniqueLength = 6;

} // namespace

// Must not run during a write to the same path, whose temporary file would match too.
int removeStaleTemporaryFiles(const QString& path)
{
    const QFileInfo target(path);
    const QString prefix = u'.' + target.fileName() + temporarySuffix;
    QDir folder(target.absolutePath());
    int removed = 0;
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString name = entry.fileName();
        // For a.txt the name must be .a.txt.tmp- plus exactly six characters, so a longer name
        // such as .a.txt.tmp-backup1 is kept.
        if (!name.startsWith(prefix) || name.size() != prefix.size() + temporaryUniqueLength || entry.isSymLink())
            continue;
        if (folder.remove(name))
            ++removed;
    }
    return removed;
}

FlushFunction setFlushFunction(FlushFunction flush)
{
    const FlushFunction previous = flushFunction;
    flushFunction = flush ? flush : ::fsync;
    return previous;
}

WriteFunction setWriteFunction(WriteFunction write)
{
    const WriteFunction previous = writeFunction;
    writeFunction = write ? write : ::writev;
    return previous;
}

std::optional<FileError> writeFileDurably(const QString& path, const QByteArray& bytes)
{
    return writeFileDurably(path, std::vector<QByteArrayView>{QByteArrayView(bytes)});
}

std::optional<FileError> writeFileDurably(const QString& path, const std::vector<QByteArrayView>& pieces)
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    // The temporary file lies beside the target because rename cannot cross file systems. mkostemp
    // replaces the X characters in this buffer, which the later calls use as the name.
    QByteArray tempName = QFile::encodeName(folder + u'/' + u'.' + target.fileName() + temporarySuffix + QStringLiteral("XXXXXX"));
    const int fd = ::mkostemp(tempName.data(), O_CLOEXEC);
    if (fd < 0)
        return errorFor(errno, QStringLiteral("create a temporary file beside"), path);
    const QString tempPath = QFile::decodeName(tempName);

    auto fail = [&](const QString& action, const QString& subject) {
        // Built first, since close and unlink may overwrite errno.
        const FileError error = errorFor(errno, action, subject);
        ::close(fd);
        ::unlink(tempName.constData());
        return error;
    };
    if (!writeAll(fd, pieces))
        return fail(QStringLiteral("write"), tempPath);
    // Flushed before the rename, or a crash could leave the target's name on contents that never
    // reached the disk.
    if (flushFunction(fd) != 0)
        return fail(QStringLiteral("flush"), tempPath);
    // A late write error may surface here. The fail helper is not used because it would close the
    // descriptor a second time.
    if (::close(fd) != 0) {
        const FileError error = errorFor(errno, QStringLiteral("close"), tempPath);
        ::unlink(tempName.constData());
        return error;
    }
    if (::rename(tempName.constData(), QFile::encodeName(path).constData()) != 0) {
        const FileError error = errorFor(errno, QStringLiteral("replace"), path);
        ::unlink(tempName.constData());
        return error;
    }
    // An error from here leaves the new contents in place; only their survival of a crash is in
    // doubt.
    return syncFolder(folder);
}

std::optional<FileError> moveFileWithoutReplacing(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray destination = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, destination.constData(), RENAME_NOREPLACE) != 0) {
        // These two codes are taken to mean that the flag is not supported; others, such as
        // EEXIST, are returned as failures.
        if (errno != EINVAL && errno != ENOSYS)
            return errorFor(errno, QStringLiteral("move aside"), from);
        // The file system cannot refuse to replace by itself: check first (racy, but only we write here).
        struct stat existing;
        // lstat also finds a link that leads nowhere, which rename would replace.
        if (::lstat(destination.constData(), &existing) == 0)
            return errorFor(EEXIST, QStringLiteral("move aside"), from);
        if (::rename(source.constData(), destination.constData()) != 0)
            return errorFor(errno, QStringLiteral("move aside"), from);
    }
    return syncFolder(QFileInfo(to).absolutePath());
}

std::optional<FileError> createDirectories(const QString& path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Walk down from the root so that the error names the first folder that could not be made.
    qsizetype next = 1;
    // For /a/b this makes /a, then /a/b; for / alone it runs once and finds the folder existing.
    while (next <= absolute.size()) {
        qsizetype end = absolute.indexOf(u'/', next);
        if (end < 0)
            end = absolute.size();
        const QString prefix = absolute.left(end);
        const QByteArray name = QFile::encodeName(prefix);
        if (::mkdir(name.constData(), 0755) != 0) {
            // Saved because stat may overwrite errno. An existing folder, or a link to one, is
            // accepted; anything else in its place is reported as ENOTDIR.
            const int code = errno;
            struct stat existing;
            if (code != EEXIST || ::stat(name.constData(), &existing) != 0 || !S_ISDIR(existing.st_mode))
                return errorFor(code == EEXIST ? ENOTDIR : code, QStringLiteral("create the folder"), prefix);
        }
        next = end + 1;
    }
    return std::nullopt;
}

} // namespace platform
