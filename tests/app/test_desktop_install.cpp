// scripts/install-desktop puts the program, its desktop entry and its icon into the user's folders.

#include "StoreTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velun {
namespace {

// Runs the real script on a tiny shell program inside a temporary home, then reads back the files
// it wrote. A second run with a missing program checks the refusal.
TEST(DesktopInstall, EntryAndIconGoToTheXdgDataFolder)
{
    QTemporaryDir home;
    const QString program = home.filePath(QStringLiteral("built-velun"));
    test::writeFile(program, "#!/bin/sh\nexit 0\n");
    // The installed copy is expected to be executable, so the source gets the owner's execute bit
    // on top of the permissions it has.
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);

    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both variables point into the temporary folder, which keeps the run out of the real home.
    // The data folder differs from the usual .local/share, so the script must honour
    // XDG_DATA_HOME.
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    script.setProcessEnvironment(env);
    script.start(QStringLiteral(VELUN_SOURCE_DIR "/scripts/install-desktop"), {program});
    ASSERT_TRUE(script.waitForFinished(30000));
    ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();

    const QString binary = home.filePath(QStringLiteral(".local/bin/velun"));
    EXPECT_TRUE(QFileInfo(binary).isExecutable());
    const QString entryPath = home.filePath(QStringLiteral("data/applications/velun.desktop"));
    const QByteArray entry = test::readAll(entryPath);
    const QByteArrayList lines = entry.split('\n');
    EXPECT_EQ(lines.first(), "[Desktop Entry]");
    // Whole lines are compared, so Exec and TryExec must hold the full path of the installed
    // binary, not that of the built program.
    for (const QByteArray& expected : {QByteArray("Type=Application"), QByteArray("Name=Velun"),
                                       QByteArray("Icon=velun"), "Exec=" + binary.toUtf8(), "TryExec=" + binary.toUtf8()})
        EXPECT_TRUE(lines.contains(expected)) << expected.toStdString() << "\n" << entry.toStdString();
    EXPECT_FALSE(entry.contains('@')) << "every placeholder is filled";
    const QByteArray icon = test::readAll(home.filePath(QStringLiteral("data/icons/hicolor/scalable/apps/velun.svg")));
    EXPECT_TRUE(icon.contains("<svg")) << "the icon is the project's drawing";

    // A program that was never built is refused, and nothing is written.
    QTemporaryDir other;
    env.insert(QStringLiteral("HOME"), other.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), other.filePath(QStringLiteral("data")));
    // A QProcess reads its environment when it starts, so the changed copy has to be set again
    // before the second run.
    script.setProcessEnvironment(env);
    script.start(QStringLiteral(VELUN_SOURCE_DIR "/scripts/install-desktop"), {other.filePath(QStringLiteral("none"))});
    ASSERT_TRUE(script.waitForFinished(30000));
    EXPECT_NE(script.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(other.filePath(QStringLiteral("data/applications/velun.desktop"))));
}

} // namespace
} // namespace velun
