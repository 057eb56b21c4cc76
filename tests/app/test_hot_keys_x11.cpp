// The hot keys on a real X server, against a probe program that registers the app's two keys.

#include "XvfbSession.h"

#include <QThread>

#include <gtest/gtest.h>

namespace velun {
namespace {

using X11HotKeys = test::XvfbTest;

TEST_F(X11HotKeys, GrabsRunTheirOwnActionAndReleaseWithTheKey)
{
    QProcess& probe = start(QStringLiteral("hot_key_probe"));
    ASSERT_EQ(readUntilReady(probe), (QByteArrayList{"key 1 registered", "key 2 registered"}));

    // Each combination fires its own key, also with Caps Lock or Num Lock on.
    struct Case {
        const char* keys;
        QByteArray fired;
    };
    const Case cases[] = {
        {"ctrl+alt+space", "fired 1"},
        {"ctrl+alt+t", "fired 2"},
    };
    for (const char* lock : {"", "Caps_Lock", "Num_Lock"}) {
        if (*lock)
            key(QString::fromLatin1(lock));
        for (const Case& c : cases) {
            key(QString::fromLatin1(c.keys));
            EXPECT_EQ(readLine(probe, 10000), c.fired) << c.keys << " with " << lock;
        }
        if (*lock)
            key(QString::fromLatin1(lock));
    }

    // A key held down fires once, however long the server repeats it.
    send({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+t")});
    QThread::msleep(900);
    send({QStringLiteral("keyup"), QStringLiteral("ctrl+alt+t")});
    key(QStringLiteral("ctrl+alt+space"));
    EXPECT_EQ(readLine(probe, 10000), "fired 2");
    EXPECT_EQ(readLine(probe, 10000), "fired 1");

    // A new keyboard map moves T to another key: the grab follows it there.
    const QString xmodmap = QStandardPaths::findExecutable(QStringLiteral("xmodmap"));
    ASSERT_FALSE(xmodmap.isEmpty()) << "xmodmap is missing; scripts/install-deps installs it";
    QProcess remap;
    remap.setProcessEnvironment(displayEnvironment());
    remap.start(xmodmap, {QStringLiteral("-e"), QStringLiteral("keycode 28 = y Y"), QStringLiteral("-e"),
                          QStringLiteral("keycode 200 = t T")});
    ASSERT_TRUE(remap.waitForFinished(10000));
    ASSERT_EQ(remap.exitCode(), 0) << remap.readAllStandardError().toStdString();
    QThread::msleep(300); // the new map reaches the probe
    key(QStringLiteral("ctrl+alt+t"));
    EXPECT_EQ(readLine(probe, 10000), "fired 2") << "after the keyboard map changed";

    // A second client finds both combinations taken.
    QProcess& other = start(QStringLiteral("hot_key_probe"));
    EXPECT_EQ(readUntilReady(other), (QByteArrayList{"key 1 failed", "key 2 failed"}));
    other.closeWriteChannel();
    ASSERT_TRUE(other.waitForFinished(10000));
    const QByteArray otherLog = other.readAllStandardError();
    EXPECT_EQ(otherLog.count("Velun failed to register hotkey: -9878\n"), 2) << otherLog.toStdString();

    // Releasing the focus key frees its combination: its press no longer reaches the probe, which
    // reports the later new-note press next.
    probe.write("release 2\n");
    EXPECT_EQ(readLine(probe, 10000), "released 2");
    key(QStringLiteral("ctrl+alt+t"));
    key(QStringLiteral("ctrl+alt+space"));
    EXPECT_EQ(readLine(probe, 10000), "fired 1");
}

} // namespace
} // namespace velun
