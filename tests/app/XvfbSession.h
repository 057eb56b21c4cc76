#pragma once

// A virtual X server (Xvfb) for one test, with helpers to start programs on it, read their
// reports line by line and send input through the XTEST extension (xdotool).

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace velun::test {

class XvfbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps brings it): this X11 case is not run";
        xdotool_ = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        ASSERT_FALSE(xdotool_.isEmpty()) << "xdotool is missing; scripts/install-deps installs it";
        server_.setProgram(xvfb);
        server_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                              QStringLiteral("0"), QStringLiteral("800x600x24"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp")});
        server_.start();
        const QString number = QString::fromUtf8(readLine(server_, 10000)).trimmed();
        if (number.isEmpty()) {
            const QString why = QString::fromUtf8(server_.readAllStandardError()).trimmed();
            GTEST_SKIP() << "Xvfb could not start, this X11 case is not run: " << why.toStdString();
        }
        display_ = QLatin1Char(':') + number;
    }

    void TearDown() override
    {
        // Programs first (they end at the end of their input), the server last.
        for (auto it = programs_.rbegin(); it != programs_.rend(); ++it) {
            QProcess& p = **it;
            p.closeWriteChannel();
            if (!p.waitForFinished(5000))
                p.kill();
            p.waitForFinished(2000);
        }
        programs_.clear();
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            if (!server_.waitForFinished(5000))
                server_.kill();
        }
    }

    /// The next line `process` prints, without its line break; empty after `timeoutMs` or its end.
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

    /// Starts `program` (a path, or a helper's name beside the test) on the display; it is ended with
    /// the test.
    QProcess& start(const QString& program, const QStringList& arguments = {})
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(displayEnvironment());
        const QString path = program.contains(u'/') ? program : QCoreApplication::applicationDirPath() + u'/' + program;
        process->start(path, arguments);
        programs_.push_back(std::move(process));
        return *programs_.back();
    }

    /// Reads the lines `process` prints up to "ready" (left out).
    static QByteArrayList readUntilReady(QProcess& process)
    {
        QByteArrayList report;
        for (QByteArray line; (line = readLine(process, 15000)) != "ready" && !line.isEmpty();)
            report.append(line);
        return report;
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
    std::vector<std::unique_ptr<QProcess>> programs_;
};

} // namespace velun::test
