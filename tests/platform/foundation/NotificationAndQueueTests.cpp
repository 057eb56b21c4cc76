/*
 * Exercises two ways of handing work to other code: a notification centre that calls its observers
 * before post() returns, and a main queue that keeps blocks until the event loop turns or
 * runPending() is called. The notification tests register callbacks, keep the returned tokens
 * alive for as long as they should hear posts, and compare what was recorded. The queue tests
 * record block order in local variables captured by reference, so every block that uses them has
 * to run before its test returns.
 */
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <gtest/gtest.h>

#include <thread>

using platform::MainQueue;
using platform::Notification;
using platform::NotificationCenter;
using platform::ObserverToken;

namespace {

// Processes what is pending without waiting for more. Several turns let work queued during one
// turn run in a following one.
void spinEventLoop(int turns = 3)
{
    for (int i = 0; i < turns; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(NotificationCenter, DeliversByNameAndObject)
{
    NotificationCenter center;
    // Only the addresses of these two matter: they stand for two different senders.
    int a = 0, b = 0;
    std::vector<QString> seen;
    ObserverToken byName = center.addObserver(u"Changed"_qs, nullptr, [&](const Notification& n) { seen.push_back(n.name); });
    ObserverToken byObject = center.addObserver(u"Changed"_qs, &a, [&](const Notification& n) {
        EXPECT_EQ(n.userInfo.value(u"level"_qs).toInt(), 2);
        seen.push_back(u"object"_qs);
    });
    // A default-constructed name with a null object filters nothing, so this observer hears
    // "Other" as well.
    ObserverToken any = center.addObserver(QString(), nullptr, [&](const Notification&) { seen.push_back(u"any"_qs); });

    center.post(u"Changed"_qs, &a, {{u"level"_qs, 2}});
    EXPECT_EQ(seen, (std::vector<QString>{u"Changed"_qs, u"object"_qs, u"any"_qs}));
    seen.clear();
    // Sent by b, so the observer bound to a stays silent; "Changed" then yields two entries and
    // "Other" one.
    center.post(u"Changed"_qs, &b, {{u"level"_qs, 2}});
    center.post(u"Other"_qs);
    EXPECT_EQ(seen, (std::vector<QString>{u"Changed"_qs, u"any"_qs, u"any"_qs}));

    seen.clear();
    byName.reset();
    any = ObserverToken(); // move-assigning ends the old observation
    center.post(u"Changed"_qs, &a, {{u"level"_qs, 2}});
    EXPECT_EQ(seen, (std::vector<QString>{u"object"_qs}));
}

TEST(NotificationCenter, ObserversMayRemoveThemselvesAndOthersDuringDelivery)
{
    NotificationCenter center;
    std::vector<int> calls;
    ObserverToken second;
    ObserverToken third;
    ObserverToken first = center.addObserver(u"N"_qs, nullptr, [&](const Notification&) {
        calls.push_back(1);
        // The closure goes on to use its captured third after this reset, so ending an observation
        // must not destroy the callback while it runs.
        first.reset(); // itself
        third.reset(); // a later one: not called any more
    });
    second = center.addObserver(u"N"_qs, nullptr, [&](const Notification&) {
        calls.push_back(2);
        // one added now hears only later posts
        static ObserverToken added;
        // The static token outlives this callback, which keeps the new observer registered for the
        // second post.
        added = center.addObserver(u"N"_qs, nullptr, [&](const Notification&) { calls.push_back(4); });
    });
    third = center.addObserver(u"N"_qs, nullptr, [&](const Notification&) { calls.push_back(3); });
    center.post(u"N"_qs);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    calls.clear();
    // The first two observations and the third are now all gone, leaving only the added one to
    // answer with 4.
    second.reset();
    center.post(u"N"_qs);
    EXPECT_EQ(calls, (std::vector<int>{4}));
}

TEST(NotificationCenter, TokensOutliveTheCentre)
{
    ObserverToken token;
    {
        NotificationCenter center;
        token = center.addObserver(u"N"_qs, nullptr, [](const Notification&) {});
    }
    token.reset(); // must not touch the destroyed centre
    EXPECT_FALSE(token.isActive());
}

TEST(MainQueue, RunsInOrderOnALaterTurn)
{
    std::vector<int> order;
    MainQueue::async([&] {
        order.push_back(1);
        MainQueue::async([&] { order.push_back(4); }); // queued while running: after 2 and 3
    });
    MainQueue::async([&] { order.push_back(2); });
    // Joining fixes the block's place behind 2. The worker only queues it; the push_back happens
    // later on the test's thread, so order needs no lock.
    std::thread([&] { MainQueue::async([&] { order.push_back(3); }); }).join();
    EXPECT_TRUE(order.empty()); // never inside the queuing call
    spinEventLoop();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST(MainQueue, NestedEventLoopsDoNotLetLaterBlocksOvertake)
{
    std::vector<int> order;
    MainQueue::async([&] {
        order.push_back(1);
        MainQueue::async([&] { order.push_back(3); });
        // Blocks 2 and 3 are both waiting here, and neither may start until block 1 has returned.
        spinEventLoop(); // as a modal dialog would
        EXPECT_EQ(order, (std::vector<int>{1}));
        MainQueue::runPending(); // nor when asked from inside a block
        EXPECT_EQ(order, (std::vector<int>{1}));
    });
    MainQueue::async([&] { order.push_back(2); });
    spinEventLoop();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    // the queue keeps working afterwards
    MainQueue::async([&] { order.push_back(4); });
    // Shows that whatever held blocks back during the nested loop was released again.
    spinEventLoop();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST(MainQueue, WeakOwnersThatAreGoneSkipTheBlock)
{
    // Each block adds a different amount, so the sum tells which ones ran: 7 + 1000 = 1007,
    // without 100 or 5000.
    int ran = 0;
    auto owner = std::make_shared<int>(7);
    MainQueue::async(std::weak_ptr<int>(owner), [&](int& value) { ran += value; });
    auto gone = std::make_shared<int>(100);
    MainQueue::async(std::weak_ptr<int>(gone), [&](int& value) { ran += value; });
    // The owner was alive when its block was queued, so liveness has to be checked when the block
    // is about to run.
    gone.reset();

    auto* object = new QObject;
    auto* deleted = new QObject;
    MainQueue::async(QPointer<QObject>(object), [&](QObject&) { ran += 1000; });
    MainQueue::async(QPointer<QObject>(deleted), [&] { ran += 5000; });
    delete deleted;

    MainQueue::runPending();
    EXPECT_EQ(ran, 1007);
    delete object;
}

TEST(MainQueue, AsyncAfterWaitsForTheDelay)
{
    QElapsedTimer clock;
    clock.start();
    bool ran = false;
    qint64 at = 0;
    MainQueue::asyncAfter(std::chrono::milliseconds(30), [&] {
        ran = true;
        at = clock.elapsed();
    });
    spinEventLoop();
    EXPECT_FALSE(ran);
    // Gives up after about 2000 ms, so a block that never runs shows as a failed expectation
    // below.
    while (!ran && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(ran);
    // One millisecond of slack, because elapsed() counts whole milliseconds.
    EXPECT_GE(at, 29);
}
