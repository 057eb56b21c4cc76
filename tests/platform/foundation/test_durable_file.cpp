#include "platform/foundation/DurableFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using platform::removeStaleTemporaryFiles;

namespace {

void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("{}");
}

} // namespace

TEST(DurableFileTest, StaleTemporaryFilesOfTheTargetGoAndNothingElse)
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
    touch(dir.filePath(QStringLiteral("sub/.notes.json.tmp-zzzzzz")));

    // The files a write leaves behind are the ones the sweep removes.
    ASSERT_FALSE(platform::writeFileDurably(target, "[]"));

    EXPECT_EQ(removeStaleTemporaryFiles(target), 2);
    for (const Case& c : cases) {
        if (QString::fromLatin1(c.name) == u"notes.json")
            continue;
        EXPECT_EQ(QFile::exists(dir.filePath(QString::fromLatin1(c.name))), !c.removed) << c.name;
    }
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("sub/.notes.json.tmp-zzzzzz")))) << "only the target's folder";
    EXPECT_EQ(removeStaleTemporaryFiles(target), 0);
    EXPECT_EQ(removeStaleTemporaryFiles(dir.filePath(QStringLiteral("missing/notes.json"))), 0);
}
