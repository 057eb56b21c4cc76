// The status item on a real X server: in a tray (trayer) it is placed, and the tray's clicks reach
// its target; without a tray it says so once and the program goes on.

#include "XvfbSession.h"

#include <QThread>

#include <gtest/gtest.h>

namespace velun {
namespace {

using X11StatusItem = test::XvfbTest;

TEST_F(X11StatusItem, WithoutATrayTheProgramGoesOnAndSaysSoOnce)
{
    QProcess& probe = start(QStringLiteral("status_item_probe"));
    EXPECT_EQ(readUntilReady(probe), (QByteArrayList{"tray no", "at none"}));
    EXPECT_EQ(probe.state(), QProcess::Running);
    probe.closeWriteChannel();
    ASSERT_TRUE(probe.waitForFinished(10000));
    EXPECT_EQ(probe.exitCode(), 0);
    const QByteArray log = probe.readAllStandardError();
    EXPECT_EQ(log.count("Velun found no system tray: the status item is not shown\n"), 1) << log.toStdString();
}

TEST_F(X11StatusItem, InATrayClicksAreRoutedByButtonAndCount)
{
    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    ASSERT_FALSE(trayer.isEmpty()) << "trayer is missing; scripts/install-deps installs it";
    start(trayer, {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                   QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("100"),
                   QStringLiteral("--height"), QStringLiteral("24")});
    QThread::msleep(500); // the tray takes its selection

    QProcess& probe = start(QStringLiteral("status_item_probe"));
    const QByteArrayList report = readUntilReady(probe);
    ASSERT_EQ(report.size(), 2) << report.join('|').toStdString();
    EXPECT_EQ(report[0], "tray yes");
    // The panel is the top right 100 x 24 of the 800 x 600 screen: the item is inside it.
    const QByteArrayList at = report[1].split(' ');
    ASSERT_EQ(at.size(), 5) << report[1].toStdString();
    const int x = at[1].toInt(), y = at[2].toInt(), w = at[3].toInt(), h = at[4].toInt();
    EXPECT_GE(x, 700);
    EXPECT_LE(x + w, 800);
    EXPECT_GE(y, 0);
    EXPECT_LE(y + h, 24);
    EXPECT_GT(w, 0);

    send({QStringLiteral("mousemove"), QString::number(x + w / 2), QString::number(y + h / 2)});
    // Left mouse-up is type 2, right mouse-up type 4; a double click reports its first click too.
    const struct {
        QStringList click;
        QByteArrayList reported;
    } cases[] = {
        {{QStringLiteral("click"), QStringLiteral("1")}, {"click 2 1"}},
        {{QStringLiteral("click"), QStringLiteral("3")}, {"click 4 1"}},
        {{QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
          QStringLiteral("80"), QStringLiteral("1")},
         {"click 2 1", "click 2 2"}},
    };
    for (const auto& c : cases) {
        QThread::msleep(600); // apart from the click before, never counted as one double click
        send(c.click);
        for (const QByteArray& expected : c.reported)
            EXPECT_EQ(readLine(probe, 10000), expected) << c.click.join(' ').toStdString();
    }
}

} // namespace
} // namespace velun
