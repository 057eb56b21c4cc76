/*
 * Checks that a durable write swaps in the new content as a whole, or reports an error, and that
 * the sweep for stale temp files touches nothing else. The fixture puts recordingFlush in the
 * place of the real flush, so a test can see what was flushed and in which order, and can make one
 * kind of flush fail. shortWrite and FileSizeLimit interfere with the writing itself. These hooks,
 * the flush list and the limit are process-wide state, so they are put back or reset around their
 * use.
 */
#include "platform/foundation/DurableFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <vector>

using platform::writeFileDurably;

namespace {

struct Flush {
    bool folder;
    ino_t inode;
};

// Filled by recordingFlush in call order and cleared by SetUp. It is a global because the hook is
// a plain function and can capture nothing.
std::vector<Flush> flushes;
int failFlushesOf = -1; // S_IFREG or S_IFDIR: flushes of that kind fail with EIO

int recordingFlush(int fd)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return -1;
    // Recorded before the failure is decided, so a flush that is made to fail shows up in the list
    // too.
    flushes.push_back(Flush{S_ISDIR(info.st_mode), info.st_ino});
    // The file type bits of the mode are compared, so S_IFREG hits the file's flush and leaves the
    // folder's alone, and S_IFDIR the other way round. At -1 nothing fails.
    if (failFlushesOf >= 0 && int(info.st_mode & S_IFMT) == failFlushesOf) {
        errno = EIO;
        return -1;
    }
    return ::fsync(fd);
}

// Gives 0 when the path cannot be read. An inode identifies the file behind a name, which tells a
// replaced file from one rewritten in place.
ino_t inodeOf(const QString& path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

QByteArray contents(const QString& path)
{
    // The marker text for a file that cannot be opened keeps it apart from an empty file in
    // comparisons.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Writes at most a few bytes per call, however many are asked for, as a write may.
ssize_t shortWrite(int fd, const iovec* pieces, int count)
{
    constexpr size_t most = 7;
    std::vector<iovec> cut;
    size_t total = 0;
    for (int i = 0; i < count && total < most; ++i) {
        // With pieces of 5, 0 and 5 bytes this takes 5, 0 and 2, so the caller gets 7 back and has
        // to resume two bytes into the third piece.
        const size_t take = std::min(pieces[i].iov_len, most - total);
        cut.push_back(iovec{pieces[i].iov_base, take});
        total += take;
    }
    return ::writev(fd, cut.data(), int(cut.size()));
}

struct DurableFileTest : ::testing::Test {
    // Declared before path, whose initializer uses it; members are initialized in declaration
    // order.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("notes.json"));
    const QByteArray oldBytes = QByteArray("{\"old\": true}\n");
    platform::FlushFunction previous = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(oldBytes);
        file.close();
        flushes.clear();
        failFlushesOf = -1;
        // Installed after the old file is in place, and kept in previous so that TearDown can put
        // the earlier function back.
        previous = platform::setFlushFunction(recordingFlush);
    }
    void TearDown() override { platform::setFlushFunction(previous); }

    QStringList folderEntries() const { return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }
};

// A file-size limit that lets only the first `limit` bytes of a write through, the way a full disk
// cuts a write short; the signal it raises is ignored so that the write reports EFBIG instead.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // Comes before the limit is lowered: the default action of SIGXFSZ ends the process.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lowered = saved_;
        // Lowers the soft limit alone. The hard limit stays, so the destructor may raise the soft
        // one again without privileges.
        lowered.rlim_cur = limit;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    // Undoes the constructor in reverse: the limit goes back first, so the signal is still ignored
    // for as long as the low limit holds.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    bool ok() const { return ok_; }

private:
    struct rlimit saved_ {};
    void (*previousHandler_)(int) = nullptr;
    bool ok_ = false;
};

} // namespace

TEST_F(DurableFileTest, ReplacesTheFileAfterFlushingItAndThenTheFolder)
{
    // Taken before the write, because afterwards the name leads to another inode.
    const ino_t oldInode = inodeOf(path);
    const QByteArray bytes(100000, 'x');
    const std::optional<platform::FileError> failure = writeFileDurably(path, bytes);
    ASSERT_FALSE(failure) << failure->description.toStdString();
    EXPECT_EQ(contents(path), bytes);
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("notes.json")}) << "no temp file is left";
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The new file itself is flushed (not the old one), then the folder that records the rename.
    ASSERT_EQ(flushes.size(), 2u);
    EXPECT_FALSE(flushes[0].folder);
    // A rename keeps the inode, so the one recorded while the file still had its temp name can be
    // compared with the one now found at path.
    EXPECT_EQ(flushes[0].inode, inodeOf(path));
    EXPECT_NE(flushes[0].inode, oldInode);
    EXPECT_TRUE(flushes[1].folder);
    EXPECT_EQ(flushes[1].inode, inodeOf(dir.path()));
}

TEST_F(DurableFileTest, PiecesAndShortWritesGiveTheWholeContent)
{
    QByteArray whole;
    for (int i = 0; i < 3000; ++i)
        whole += QByteArray::number(i) + (i % 3 ? "," : "\n");
    // More pieces than one call takes, empty ones among them, and pieces cut anywhere by short writes.
    std::vector<QByteArrayView> pieces;
    // The text is 13,890 bytes long, which gives 2,778 pieces of up to 5 bytes. An empty piece
    // follows at every multiple of 35, another 397, for 3,175 in all.
    for (qsizetype at = 0; at < whole.size(); at += 5) {
        pieces.push_back(QByteArrayView(whole).sliced(at, std::min<qsizetype>(5, whole.size() - at)));
        if (at % 35 == 0)
            pieces.push_back(QByteArrayView());
    }
    // Guards the premise of the test: with fewer pieces a single call could take the whole list.
    // IOV_MAX is 1024 on Linux.
    ASSERT_GT(pieces.size(), size_t(IOV_MAX));
    const platform::WriteFunction previousWrite = platform::setWriteFunction(shortWrite);
    const std::optional<platform::FileError> single = writeFileDurably(dir.filePath(QStringLiteral("single.json")), whole);
    const std::optional<platform::FileError> pieced = writeFileDurably(path, pieces);
    // Put back before the assertions, since a failing ASSERT leaves the test at once and
    // shortWrite would stay installed for later tests.
    platform::setWriteFunction(previousWrite);
    ASSERT_FALSE(single);
    ASSERT_FALSE(pieced);
    EXPECT_EQ(contents(dir.filePath(QStringLiteral("single.json"))), whole);
    EXPECT_EQ(contents(path), whole);
}

TEST_F(DurableFileTest, AFailureMidwayKeepsTheOldBytesAndLeavesNoTempFile)
{
    const QByteArray bytes(256 * 1024, 'n');
    // Each row breaks the save at one point and names the errno expected back. 4096 bytes is far
    // below the 256 KiB written, so the limit is hit partway through.
    const struct {
        const char* name;
        rlim_t sizeLimit; // 0: none
        int failingFlush;
        int code;
    } cases[] = {
        {"write cut short by the file-size limit", 4096, -1, EFBIG},
        {"the file's flush fails", 0, S_IFREG, EIO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        flushes.clear();
        failFlushesOf = c.failingFlush;
        std::optional<platform::FileError> failure;
        if (c.sizeLimit) {
            // The limit holds for the whole process, so it lives just for this write and is lifted
            // before the results are checked.
            FileSizeLimit limit(c.sizeLimit);
            ASSERT_TRUE(limit.ok());
            failure = writeFileDurably(path, bytes);
        } else {
            failure = writeFileDurably(path, bytes);
        }
        ASSERT_TRUE(failure) << "the failure is reported";
        EXPECT_EQ(failure->code, c.code);
        // The error names the hidden temp file, the one being written when things went wrong, not
        // the target.
        EXPECT_TRUE(failure->description.contains(QStringLiteral(".notes.json.tmp-"))) << failure->description.toStdString();
        EXPECT_EQ(contents(path), oldBytes);
        EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("notes.json")});
        for (const Flush& flush : flushes)
            EXPECT_FALSE(flush.folder) << "nothing was renamed, so the folder needs no flush";
    }
}

TEST_F(DurableFileTest, AFailedFolderFlushIsReported)
{
    failFlushesOf = S_IFDIR;
    const std::optional<platform::FileError> failure = writeFileDurably(path, QByteArray("new"));
    // An error from this step does not mean that the old bytes survive. The folder is flushed
    // after the rename, so the new content already stands at path, unlike in the failures before
    // the rename.
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, EIO);
    EXPECT_EQ(contents(path), QByteArray("new")) << "the rename itself went through";
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("notes.json")});
}

using platform::removeStaleTemporaryFiles;

namespace {

// ASSERT macros need a function returning void, and a failing one leaves this helper but not the
// test that called it.
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("{}");
}

} // namespace

TEST(DurableFileSweep, StaleTemporaryFilesOfTheTargetGoAndNothingElse)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("notes.json"));
    struct Case {
        const char* name;
        bool removed;
    };
    const Case cases[] = {
        {".notes.json.tmp-a1B2c3", true},
        {".notes.json.tmp-XXXXXX", true},
        {"notes.json", false},
        {"notes.json.lock", false},
        {".notes.json.tmp-a1B2c", false},     // not the six characters a save leaves
        {".notes.json.tmp-a1B2c3d", false},
        {"notes.json.tmp-a1B2c3", false},     // not hidden
        {".todos.json.tmp-a1B2c3", false},    // another file's
        {".defaults.json.tmp-a1B2c3", false},
        {"notes.json.corrupt-1", false},
    };
    for (const Case& c : cases)
        touch(dir.filePath(QString::fromLatin1(c.name)));
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    // Its name would match the pattern, but it lies one folder down, where the sweep must not
    // reach.
    touch(dir.filePath(QStringLiteral("sub/.notes.json.tmp-zzzzzz")));

    // The files a write leaves behind are the ones the sweep removes.
    ASSERT_FALSE(platform::writeFileDurably(target, "[]"));

    // The result is the number of files removed: the two rows marked true.
    EXPECT_EQ(removeStaleTemporaryFiles(target), 2);
    for (const Case& c : cases) {
        if (QString::fromLatin1(c.name) == u"notes.json")
            continue;
        EXPECT_EQ(QFile::exists(dir.filePath(QString::fromLatin1(c.name))), !c.removed) << c.name;
    }
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("sub/.notes.json.tmp-zzzzzz")))) << "only the target's folder";
    // With the matches gone a second sweep finds nothing, and a folder that does not exist counts
    // as 0, too.
    EXPECT_EQ(removeStaleTemporaryFiles(target), 0);
    EXPECT_EQ(removeStaleTemporaryFiles(dir.filePath(QStringLiteral("missing/notes.json"))), 0);
}
