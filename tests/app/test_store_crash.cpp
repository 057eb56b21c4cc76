// A process killed at any moment while saving leaves a notes file that holds one complete state.
#include "StoreTestSupport.h"

#include "app/StoragePayload.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <random>

using namespace velun;

namespace {

// The generation the file holds, after checking that all of it belongs to that one generation.
long completeGeneration(const QByteArray& bytes, int noteCount)
{
    QString error;
    const std::optional<StoragePayload> payload = StoragePayload::decode(bytes, &error);
    EXPECT_TRUE(payload) << error.toStdString();
    if (!payload || !payload->projects || payload->projects->size() != 1)
        return -1;
    const QString name = payload->projects->front().name;
    if (!name.startsWith(QStringLiteral("gen ")))
        return -1;
    const QString prefix = name + u'\n';
    EXPECT_EQ(int(payload->notes.size()), noteCount);
    for (const Note& note : payload->notes)
        EXPECT_TRUE(note.text.startsWith(prefix)) << "a note of another generation than " << name.toStdString();
    return name.mid(4).toLong();
}

} // namespace

TEST(StoreCrash, KilledWhileSavingLeavesACompleteEarlierOrLaterState)
{
    test::TemporaryHome home;
    const QString path = home.path(QStringLiteral("crash/notes.json"));
    const QString writer = QCoreApplication::applicationDirPath() + QStringLiteral("/store_crash_writer");
    ASSERT_TRUE(QFileInfo(writer).isExecutable()) << writer.toStdString();
    constexpr int noteCount = 200; // about 400 KB a save

    // Start from a full store of generation 0, so that every run of the writer goes straight to saving.
    StoragePayload initial;
    initial.projects.emplace();
    initial.projects->push_back(NoteProject{platform::UUID(), QStringLiteral("gen 0"), {}, {}});
    for (int i = 0; i < noteCount; ++i)
        initial.notes.push_back(Note{platform::UUID(), initial.projects->front().id, QStringLiteral("n"), {}, {},
                                     QStringLiteral("gen 0\n")});
    test::writeFile(path, initial.encode());

    // Each run waits for 0, 1 or 2 saves that the writer reports as done, then kills it a random
    // moment later: before its first save, or somewhere inside (or just after) the next one. Counting
    // saves rather than sleeping a fixed time keeps the kills inside saves however fast the build is.
    std::mt19937 random(20250301);
    std::uniform_int_distribution<int> savesToWait(0, 2);
    std::uniform_int_distribution<int> delayUs(0, 15000);
    long lastGeneration = 0;
    int kills = 0;
    int progressed = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    // At least 10 kills however slow the machine; up to 40 while the time lasts.
    while (kills < 10 || (kills < 40 && elapsed.elapsed() < 4000)) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(writer, {path, QString::number(noteCount)});
        ASSERT_TRUE(child.waitForStarted(2000));
        // The newest generation the writer said was saved: the file may never hold an older one.
        long reported = lastGeneration;
        for (int saves = savesToWait(random); saves > 0; --saves) {
            while (!child.canReadLine())
                ASSERT_TRUE(child.waitForReadyRead(5000)) << "the writer stopped without saving";
            const QByteArray line = child.readLine().trimmed();
            ASSERT_TRUE(line.startsWith("saved ")) << line.constData();
            reported = line.mid(6).toLong();
        }
        QThread::usleep(ulong(delayUs(random)));
        child.kill(); // SIGKILL
        ASSERT_TRUE(child.waitForFinished(2000));
        ++kills;
        const long generation = completeGeneration(test::readAll(path), noteCount);
        ASSERT_GE(generation, reported) << "a save that was done is not in the file";
        ASSERT_GE(generation, lastGeneration) << "the file went back to an older state";
        if (generation > lastGeneration)
            ++progressed;
        lastGeneration = generation;
    }
    EXPECT_GT(progressed, 0) << "the writer never completed a save, so the test proved nothing";
}
