// Global hot keys on the in-process backend: ids, the handler chain, release and failures.

#include "app/GlobalHotKey.h"

#include "StoreTestSupport.h"

#include "platform/foundation/MainQueue.h"
#include "platform/ui/HotKeys.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>

namespace velun {
namespace {

using namespace platform;

constexpr std::uint32_t controlOption = hotKeyModifier::control | hotKeyModifier::option;

// The backend is declared before the keys. Members are destroyed in reverse order, so the keys
// unregister while it still exists. SetUp makes newNote first and focus second, and the tests rely
// on that order for the ids and the handler chain.
struct TwoHotKeys : ::testing::Test {
    InProcessHotKeys backend;
    int newNoteRuns = 0;
    int focusRuns = 0;
    std::unique_ptr<GlobalHotKey> newNote;
    std::unique_ptr<GlobalHotKey> focus;

    void SetUp() override
    {
        newNote = std::make_unique<GlobalHotKey>(virtualKey::space, controlOption, [this] { ++newNoteRuns; });
        focus = std::make_unique<GlobalHotKey>(virtualKey::t, controlOption, [this] { ++focusRuns; });
    }
    // Queued actions capture the fixture and write its counters, so they have to run before it is
    // destroyed.
    void TearDown() override { MainQueue::runPending(); }
};

// A press only reports whether it was taken; the action waits for the main queue. The counters add
// up over the cases: T with Control alone is not taken and leaves both at 1, and the next space
// press raises newNoteRuns to 2.
TEST_F(TwoHotKeys, EachCombinationRunsOnlyItsOwnActionOnALaterTurn)
{
    ASSERT_TRUE(newNote->isRegistered());
    ASSERT_TRUE(focus->isRegistered());
    struct Case {
        std::uint32_t keyCode;
        std::uint32_t modifiers;
        bool taken;
        int newNoteRuns;
        int focusRuns;
    };
    // The focus key's handler was installed last and is offered every press first.
    const Case cases[] = {
        {virtualKey::space, controlOption, true, 1, 0},
        {virtualKey::t, controlOption, true, 1, 1},
        {virtualKey::t, hotKeyModifier::control, false, 1, 1},
        {virtualKey::space, controlOption, true, 2, 1},
    };
    for (const Case& c : cases) {
        const int before = newNoteRuns + focusRuns;
        EXPECT_EQ(backend.press(c.keyCode, c.modifiers), c.taken) << c.keyCode;
        EXPECT_EQ(newNoteRuns + focusRuns, before) << "an action ran inside the press";
        MainQueue::runPending();
        EXPECT_EQ(newNoteRuns, c.newNoteRuns) << c.keyCode;
        EXPECT_EQ(focusRuns, c.focusRuns) << c.keyCode;
    }
}

// Only differences between ids are checked, so the test does not depend on how many keys were made
// before it.
TEST_F(TwoHotKeys, IdsCountUpUnderOneSignature)
{
    EXPECT_EQ(GlobalHotKey::signature, 0x56454C4Eu);
    EXPECT_EQ(newNote->hotKeyID().signature, GlobalHotKey::signature);
    EXPECT_EQ(focus->hotKeyID().id, newNote->hotKeyID().id + 1);
    GlobalHotKey third(virtualKey::space, hotKeyModifier::command, [] {});
    EXPECT_EQ(third.hotKeyID().id, focus->hotKeyID().id + 1);
}

TEST_F(TwoHotKeys, ReleasingAKeyUnregistersItsCombination)
{
    focus.reset();
    EXPECT_FALSE(backend.isGrabbed(virtualKey::t, controlOption));
    EXPECT_FALSE(backend.press(virtualKey::t, controlOption));
    EXPECT_TRUE(backend.press(virtualKey::space, controlOption));
    MainQueue::runPending();
    EXPECT_EQ(focusRuns, 0);
    EXPECT_EQ(newNoteRuns, 1);
    // The combination is free again, and the new key never reuses an id.
    GlobalHotKey again(virtualKey::t, controlOption, [this] { focusRuns += 10; });
    EXPECT_TRUE(again.isRegistered());
    // The released focus key had the id right after newNote's, so the new key's id must be higher
    // than that.
    EXPECT_GT(again.hotKeyID().id, newNote->hotKeyID().id + 1);
    EXPECT_TRUE(backend.press(virtualKey::t, controlOption));
    MainQueue::runPending();
    // The released key's action adds 1 and the new one adds 10, so exactly 10 means that only the
    // new key ran.
    EXPECT_EQ(focusRuns, 10);
}

TEST_F(TwoHotKeys, AKeyReleasedBeforeTheQueueRunsStillRunsItsPress)
{
    EXPECT_TRUE(backend.press(virtualKey::t, controlOption));
    focus.reset();
    MainQueue::runPending();
    // The press queued the action independently of the key object. Whatever an action captures
    // must therefore outlive the queue run, not just the key.
    EXPECT_EQ(focusRuns, 1);
}

TEST(GlobalHotKeyFailures, ACombinationHeldElsewhereIsLoggedAndNeverFires)
{
    InProcessHotKeys backend;
    // The combination is taken before the keys are made, because registration happens in their
    // constructor.
    backend.holdElsewhere(virtualKey::t, controlOption);
    test::LogCapture log;
    int focusRuns = 0;
    int newNoteRuns = 0;
    GlobalHotKey newNote(virtualKey::space, controlOption, [&] { ++newNoteRuns; });
    GlobalHotKey focus(virtualKey::t, controlOption, [&] { ++focusRuns; });
    EXPECT_TRUE(newNote.isRegistered());
    EXPECT_FALSE(focus.isRegistered());
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("Velun failed")),
              QStringList{QStringLiteral("Velun failed to register hotkey: -9878")});
    // The failed key's handler stays installed in front and passes the other key's presses on.
    EXPECT_TRUE(backend.press(virtualKey::space, controlOption));
    // The failed key's handler is installed, but its own combination is not grabbed, so the press
    // is reported as not taken.
    EXPECT_FALSE(backend.press(virtualKey::t, controlOption));
    MainQueue::runPending();
    EXPECT_EQ(newNoteRuns, 1);
    EXPECT_EQ(focusRuns, 0);
}

// The first key keeps its registration; only the later one fails, with the same status as for a
// combination held elsewhere.
TEST(GlobalHotKeyFailures, TheSameCombinationTwiceInOneProcessFails)
{
    InProcessHotKeys backend;
    test::LogCapture log;
    GlobalHotKey first(virtualKey::space, controlOption, [] {});
    GlobalHotKey second(virtualKey::space, controlOption, [] {});
    EXPECT_TRUE(first.isRegistered());
    EXPECT_FALSE(second.isRegistered());
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("Velun failed")),
              QStringList{QStringLiteral("Velun failed to register hotkey: -9878")});
}

TEST(GlobalHotKeyFailures, WithoutAnX11DisplayRegistrationFailsWithAStatus)
{
    // The tests run on the offscreen platform: the platform's own backend has no way to grab keys.
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    test::LogCapture log;
    GlobalHotKey key(virtualKey::space, controlOption, [] {});
    // Failure does not throw: the object exists, reports itself as unregistered and leaves the
    // status in the log.
    EXPECT_FALSE(key.isRegistered());
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("Velun failed")),
              QStringList{QStringLiteral("Velun failed to register hotkey: ") + QString::number(hotKeyUnavailableErr)});
}

} // namespace
} // namespace velun
