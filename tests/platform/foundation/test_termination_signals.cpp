/*
 * Raises real signals in the test process and checks that the installed function receives their
 * numbers from the event loop, not from inside raise. Installing has to come first, because the
 * default action of SIGTERM, SIGINT and SIGHUP ends the process.
 */
#include "platform/foundation/TerminationSignals.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

TEST(TerminationSignalsTest, EachSignalReachesTheHandlerOnALaterTurn)
{
    std::vector<int> received;
    ASSERT_TRUE(platform::TerminationSignals::install([&](int signalNumber) { received.push_back(signalNumber); }));
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        received.clear();
        ASSERT_EQ(std::raise(signalNumber), 0);
        EXPECT_TRUE(received.empty()) << "the signal handler itself runs no code of the application";
        QElapsedTimer clock;
        clock.start();
        // Waits in steps of at most 50 ms, so the five-second limit is looked at even when no
        // event arrives.
        while (received.empty() && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        EXPECT_EQ(received, std::vector<int>{signalNumber});
    }

    // A second install replaces the handler.
    int replaced = 0;
    received.clear();
    ASSERT_TRUE(platform::TerminationSignals::install([&](int) { ++replaced; }));
    ASSERT_EQ(std::raise(SIGTERM), 0);
    QElapsedTimer clock;
    clock.start();
    while (replaced == 0 && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(replaced, 1);
    // The first function must stay silent, so replacing does not add a second receiver.
    EXPECT_TRUE(received.empty());
}
