// The hot keys on a real X server: a virtual one (Xvfb) with keys sent through the XTEST extension
// (xdotool), against a probe program that registers the app's two keys.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

class X11HotKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps brings it): the X11 hot keys are not tested";
        xdotool_ = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        ASSERT_FALSE(xdotool_.isEmpty()) << "xdotool is missing; scripts/install-deps installs it";
        server_.setProgram(xvfb);
        server_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                              QStringLiteral("0"), QStringLiteral("800x600x24"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp")});
        server_.setProcessChannelMode(QProcess::SeparateChannels);
        server_.start();
        const QString number = QString::fromUtf8(readLine(server_, 10000)).trimmed();
        if (number.isEmpty()) {
            const QString why = QString::fromUtf8(server_.readAllStandardError()).trimmed();
            GTEST_SKIP() << "Xvfb could not start, the X11 hot keys are not tested: " << why.toStdString();
        }
        display_ = QLatin1Char(':') + number;
    }

    void TearDown() override
    {
        for (auto& probe : probes_) {
            probe->closeWriteChannel();
            if (!probe->waitForFinished(5000))
                probe->kill();
            probe->waitForFinished(2000);
        }
        probes_.clear();
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            if (!server_.waitForFinished(5000))
                server_.kill();
        }
    }

    static QByteArray readLine(QProcess& process, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (!process.canReadLine()) {
            const int left = timeoutMs - int(clock.elapsed());
            if (left <= 0 || (!process.waitForReadyRead(left) && process.state() == QProcess::NotRunning))
                break;
        }
        return process.canReadLine() ? process.readLine().trimmed() : QByteArray();
    }

    QProcessEnvironment displayEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return env;
    }

    /// Starts a probe and reads its report up to "ready".
    QProcess& startProbe(QByteArrayList& report)
    {
        auto probe = std::make_unique<QProcess>();
        probe->setProcessEnvironment(displayEnvironment());
        probe->setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/hot_key_probe"));
        probe->start();
        for (QByteArray line; (line = readLine(*probe, 15000)) != "ready" && !line.isEmpty();)
            report.append(line);
        probes_.push_back(std::move(probe));
        return *probes_.back();
    }

    void send(const QStringList& xdotoolArguments)
    {
        QProcess tool;
        tool.setProcessEnvironment(displayEnvironment());
        tool.start(xdotool_, xdotoolArguments);
        ASSERT_TRUE(tool.waitForFinished(10000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    }
    void key(const QString& combination) { send({QStringLiteral("key"), combination}); }

    QProcess server_;
    QString display_;
    QString xdotool_;
    std::vector<std::unique_ptr<QProcess>> probes_;
};

TEST_F(X11HotKeys, GrabsRunTheirOwnActionAndReleaseWithTheKey)
{
    QByteArrayList report;
    QProcess& probe = startProbe(report);
    ASSERT_EQ(report, (QByteArrayList{"key 1 registered", "key 2 registered"}));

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

    // A second client finds both combinations taken.
    QByteArrayList second;
    QProcess& other = startProbe(second);
    EXPECT_EQ(second, (QByteArrayList{"key 1 failed", "key 2 failed"}));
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
