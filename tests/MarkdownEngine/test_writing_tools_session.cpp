// A Writing Tools session as the editor follows it: the pipelines hold back while the service
// edits, the mode its first edit decides, undo during the session, the panel kept in place, and
// the one hand-over of the text to the host at the end. The service is the text view's stand-in.

#include "EditorHostSupport.h"

#include "platform/ui/ClipView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/UndoManager.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using editorhost::fontSizeAt;
using editorhost::Host;
using editorhost::nextTurns;
using platform::Range;

namespace {

// Puts a binding between the coordinator and the host's text that records every write.
std::shared_ptr<std::vector<QString>> recordBindingWrites(Host &host)
{
    // The list is held by a shared pointer because the setter below keeps its own reference, so
    // writes made after this function returns still reach the caller's copy.
    auto writes = std::make_shared<std::vector<QString>>();
    // The host's binding is copied before it is replaced. Reading it through the coordinator
    // inside the setter would find the recording binding itself and recurse.
    const platform::Binding<QString> hostText = *host.coordinator().text;
    host.coordinator().text = platform::Binding<QString>([hostText] { return hostText.get(); },
                                                         [hostText, writes](const QString &value) {
                                                             // The value is noted before it is forwarded, so the
                                                             // list keeps the order of the writes, and the host's
                                                             // text still changes as it would without the
                                                             // recorder.
                                                             writes->push_back(value);
                                                             hostText.set(value);
                                                         });
    return writes;
}

// Finds the first occurrence, in UTF-16 units of the shown text. A missing needle is reported as a
// non-fatal failure, since a fatal assertion cannot be used in a function that returns a value,
// and -1 then goes back to the caller.
qsizetype offsetOf(const Host &host, const QString &needle)
{
    const qsizetype at = host.view().string().indexOf(needle);
    EXPECT_GE(at, 0) << needle.toStdString();
    return at;
}

} // namespace

// Takes the caret and the report count as a baseline before the session, moves the caret during
// it, and expects both to be unchanged. An empty selection has to be recorded as no selection, not
// as a range of length 0.
TEST(WritingToolsSession, BeginRecordsTheSessionAndTheSelectionPipelineHoldsStill)
{
    struct Case {
        const char *name;
        Range selection;
        std::optional<Range> initialSelection;
    };
    for (const Case &c : std::vector<Case>{{"a selection is kept", Range(4, 6), Range(4, 6)},
                                           {"an empty selection is none", Range(3, 0), std::nullopt}}) {
        SCOPED_TRACE(c.name);
        Host host(QStringLiteral("One **two** three [[Four]]"));
        host.select(c.selection.location, c.selection.length);
        // The selection made above is given time to settle. Without this the baseline read below
        // could still change for reasons that have nothing to do with the session.
        nextTurns();
        md::NativeTextViewCoordinator &coordinator = host.coordinator();
        const std::optional<qsizetype> caretBefore = coordinator.previousCaretLocation;
        const size_t reportsBefore = host.inlineReports.size();

        host.view().beginWritingToolsSession();
        EXPECT_TRUE(coordinator.isWritingToolsActive);
        EXPECT_EQ(coordinator.wtStartDocumentId, QStringLiteral("A"));
        EXPECT_EQ(coordinator.wtInitialSelectionRange, c.initialSelection);
        EXPECT_EQ(coordinator.wtDetectedMode, md::WTMode::unknown);
        // One observer per session; the test of a second begin checks the same count, so that
        // observers do not pile up.
        EXPECT_EQ(coordinator.wtUndoObserverTokens.size(), 1u);
        EXPECT_FALSE(coordinator.wtUndoneDuringSession);
        EXPECT_FALSE(coordinator.wtPostUndoSnapshot);

        // Caret moves while the service works neither move the styled caret nor report links.
        host.select(21);
        // Offset 21 lies inside the link's name, since "Four" takes up 20 to 23. The turns let
        // deferred selection work run, so the checks below do not pass merely because it was still
        // waiting.
        nextTurns();
        EXPECT_EQ(coordinator.previousCaretLocation, caretBefore);
        EXPECT_EQ(host.inlineReports.size(), reportsBefore);
        host.view().endWritingToolsSession();
    }
}

// The mode is read after a first edit whose size is set against the selection, then again after a
// second edit of a very different size. The text is 120 characters long, so the largest selection
// of 100 fits.
TEST(WritingToolsSession, TheFirstEditDecidesTheModeForTheWholeSession)
{
    const QString text = QStringLiteral("abcdefghij").repeated(12);
    struct Case {
        qsizetype selected;
        qsizetype inserted; // the first edit's length
        md::WTMode mode;
    };
    // The pairs sit on both sides of the switch. With 100 selected, 60 characters rewrite and 59
    // proofread. With 10 selected, 9 still proofread, and 9 for 15 is the same 60 percent as 60
    // for 100 yet proofreads, so the ratio alone does not decide: short edits need more. With
    // nothing selected, one character is already a rewrite.
    for (const Case &c : {Case{100, 60, md::WTMode::rewrite}, Case{100, 59, md::WTMode::proofread},
                          Case{10, 10, md::WTMode::rewrite}, Case{10, 9, md::WTMode::proofread},
                          Case{15, 9, md::WTMode::proofread}, Case{0, 1, md::WTMode::rewrite}}) {
        SCOPED_TRACE(testing::Message() << "selected " << c.selected << ", first edit " << c.inserted);
        Host host(text);
        host.select(0, c.selected);
        host.view().beginWritingToolsSession();
        ASSERT_TRUE(host.view().replaceCharactersAsWritingTools(Range(0, 3), QString(c.inserted, u'x')));
        EXPECT_EQ(host.coordinator().wtDetectedMode, c.mode);
        // A later edit of another size keeps the mode.
        const qsizetype other = c.mode == md::WTMode::rewrite ? 1 : 80;
        // The second edit is 1 character after a rewrite and 80 after a proofread. Had it come
        // first, it would have given the other mode for each case with a selection; with nothing
        // selected, 1 character is a rewrite either way.
        ASSERT_TRUE(host.view().replaceCharactersAsWritingTools(Range(0, 1), QString(other, u'y')));
        EXPECT_EQ(host.coordinator().wtDetectedMode, c.mode);
        host.view().endWritingToolsSession();
    }
}

// Both edits put a heading marker at the start of the second line, offset 11, so the font size
// tells whether the edit was restyled. The selection is 26 characters: 2 inserted ones proofread,
// while 15 rewrite.
TEST(WritingToolsSession, ProofreadingEditsAreNotRestyledWhileRewritingEditsAre)
{
    const QString text = QStringLiteral("Intro line\nplain words to rewrite here\nEnd");
    struct Case {
        const char *name;
        Range replaced;
        QString replacement;
        md::WTMode mode;
        bool styled;
    };
    for (const Case &c : std::vector<Case>{
             {"a small edit proofreads: its heading stays unstyled", Range(11, 0), QStringLiteral("# "),
              md::WTMode::proofread, false},
             {"a large edit rewrites: its heading is styled", Range(11, 26), QStringLiteral("# A new heading"),
              md::WTMode::rewrite, true}}) {
        SCOPED_TRACE(c.name);
        Host host(text);
        host.select(11, 26);
        nextTurns();
        host.view().beginWritingToolsSession();
        ASSERT_TRUE(host.view().replaceCharactersAsWritingTools(c.replaced, c.replacement));
        EXPECT_EQ(host.coordinator().wtDetectedMode, c.mode);
        // Offset 13 is the first character after "# " in both cases: the old "p" when the marker
        // is inserted, the new "A" when the line is replaced. It is read before any turn runs, so
        // a rewrite has to be styled as part of the edit itself.
        const double size = fontSizeAt(host.storage(), 13);
        if (c.styled)
            EXPECT_GT(size, host.fontSize);
        else
            EXPECT_DOUBLE_EQ(size, host.fontSize);
        // Deferred work gets its chance here. Without these turns the host's text could look
        // untouched just because a write was still queued.
        nextTurns();
        EXPECT_EQ(host.text.value(), text) << "nothing reaches the host during the session";
        host.view().endWritingToolsSession();
    }
}

// Each case edits in its own way between begin and end, then goes through the same checks: the
// view's text is right at once, the host gets one write a turn later, and that write carries the
// link's id although the view shows none.
TEST(WritingToolsSession, TheEndHandsTheSessionsTextToTheHostOnceInStoredForm)
{
    const QString stored = QStringLiteral("# Title\nSee [[Note|N-1]] and these words to rewrite");
    struct Case {
        const char *name;
        std::function<void(Host &)> session; // between begin and the end
        bool cancelled; // the service reverts and ends
        QString shownAfter;
        QString storedAfter;
    };
    const std::vector<Case> cases{
        {"no edit: the unchanged text is still written", [](Host &) {}, false,
         QStringLiteral("# Title\nSee [[Note]] and these words to rewrite"), stored},
        {"a rewrite that leaves the link keeps its id",
         [](Host &host) {
             // The 22 characters are exactly "these words to rewrite", so the link before them is
             // untouched and its id N-1 has to appear again in the stored text.
             const qsizetype at = offsetOf(host, QStringLiteral("these"));
             host.view().replaceCharactersAsWritingTools(Range(at, 22), QStringLiteral("a fresh sentence instead"));
         },
         false,
         QStringLiteral("# Title\nSee [[Note]] and a fresh sentence instead"),
         QStringLiteral("# Title\nSee [[Note|N-1]] and a fresh sentence instead")},
        {"an undo: the text the undo left wins over later edits, restyled",
         [](Host &host) {
             // The first 7 characters are "# Title", so the heading marker goes with them. The
             // undo brings the marker back, and the size check at the end of the loop shows that
             // its style came back too.
             host.view().replaceCharactersAsWritingTools(Range(0, 7), QStringLiteral("Plain first line, longer"));
             nextTurns();
             host.view().undoManager()->undo();
             EXPECT_TRUE(host.coordinator().wtUndoneDuringSession);
             // The snapshot is in shown form, without the id; the stored form is made from it when
             // the session ends.
             EXPECT_EQ(host.coordinator().wtPostUndoSnapshot,
                       QStringLiteral("# Title\nSee [[Note]] and these words to rewrite"));
             nextTurns();
             // This edit comes after the undo and must not survive: the end puts the snapshot
             // back, so neither the view nor the host keeps "Another first line".
             host.view().replaceCharactersAsWritingTools(Range(0, 7), QStringLiteral("Another first line"));
         },
         false,
         QStringLiteral("# Title\nSee [[Note]] and these words to rewrite"), stored},
        {"the service's revert puts the original back",
         [](Host &host) {
             // The 16 characters are "See [[Note]] and", so the link itself disappears for a
             // while. After the revert it has to be stored with N-1 again, not as a bare [[Note]].
             host.view().replaceCharactersAsWritingTools(Range(8, 16), QStringLiteral("Look at [[Other]]"));
         },
         true,
         QStringLiteral("# Title\nSee [[Note]] and these words to rewrite"), stored},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Host host(stored);
        // The recorder goes in after the host is built, so writes made during setup are not
        // counted against the single one expected.
        const auto writes = recordBindingWrites(host);
        host.select(8, 20);
        nextTurns();
        host.view().beginWritingToolsSession();
        c.session(host);
        if (c.cancelled)
            host.view().cancelWritingToolsSession();
        else
            host.view().endWritingToolsSession();
        EXPECT_FALSE(host.coordinator().isWritingToolsActive);
        EXPECT_TRUE(host.coordinator().wtUndoObserverTokens.empty());
        EXPECT_TRUE(writes->empty()) << "the write waits for the next turn";
        EXPECT_EQ(host.view().string(), c.shownAfter);
        nextTurns();
        // This has to be a fatal check, because front() on an empty vector is undefined.
        ASSERT_EQ(writes->size(), 1u);
        EXPECT_EQ(writes->front(), c.storedAfter);
        EXPECT_EQ(host.text.value(), c.storedAfter);
        // The coordinator remembers the stored form, with ids, and not the text the view shows.
        EXPECT_EQ(host.coordinator().lastSyncedText, c.storedAfter);
        // The undo flag and the snapshot are cleared once the session has been handed over, so a
        // later session cannot pick up this one's undo.
        EXPECT_FALSE(host.coordinator().wtUndoneDuringSession);
        EXPECT_FALSE(host.coordinator().wtPostUndoSnapshot);
        // The heading is styled whatever the session did to it.
        EXPECT_GT(fontSizeAt(host.storage(), 3), host.fontSize);
    }
}

// The service's edit stays on the undo stack after the session, so undoing it restores the text,
// but the session's flag and snapshot must stay unset.
TEST(WritingToolsSession, AnUndoAfterTheSessionIsNoLongerTracked)
{
    Host host(QStringLiteral("Some words for the service"));
    host.select(0, 10);
    host.view().beginWritingToolsSession();
    host.view().replaceCharactersAsWritingTools(Range(0, 10), QStringLiteral("Other words"));
    host.view().endWritingToolsSession();
    // The write queued by the end runs first, so the undo below happens when the session is
    // completely over.
    nextTurns();
    host.view().undoManager()->undo();
    EXPECT_EQ(host.view().string(), QStringLiteral("Some words for the service"));
    EXPECT_FALSE(host.coordinator().wtUndoneDuringSession);
    EXPECT_FALSE(host.coordinator().wtPostUndoSnapshot);
}

// A session belongs to the document it began in. Both cases edit the text, make the document
// differ from that one before the end, and expect no write; the last part ends one session twice
// in the same document.
TEST(WritingToolsSession, NothingIsWrittenForAnotherDocumentOrASecondEnd)
{
    struct Case {
        const char *name;
        std::function<void(Host &)> beforeEnd;
        QString hostTextAfter;
        bool undoneKept; // the undo bookkeeping waits for the next begin
    };
    const std::vector<Case> cases{
        {"the host switched documents (the view update ends the session's hold)",
         [](Host &host) {
             // Text and id change together, as when another note is opened. The update that shows
             // the new note also clears the active flag, so the end called later has no session to
             // hand over.
             host.text.setValue(QStringLiteral("Other note"));
             host.documentId.setValue(QStringLiteral("B"));
             nextTurns();
             EXPECT_EQ(host.view().string(), QStringLiteral("Other note"));
             EXPECT_FALSE(host.coordinator().isWritingToolsActive);
         },
         QStringLiteral("Other note"), false},
        {"the document id changed under the session",
         [](Host &host) {
             // Only the coordinator's id changes, so the session is still active when the end
             // comes, but its start id "A" no longer matches "B". The undo after it sets the flag
             // and the snapshot, and the checks below show that an end which writes nothing leaves
             // them in place.
             host.coordinator().documentId = QStringLiteral("B");
             host.view().undoManager()->undo();
         },
         QStringLiteral("First note"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Host host(QStringLiteral("First note"));
        const auto writes = recordBindingWrites(host);
        host.select(0, 5);
        host.view().beginWritingToolsSession();
        host.view().replaceCharactersAsWritingTools(Range(0, 5), QStringLiteral("Rewritten"));
        c.beforeEnd(host);
        host.view().endWritingToolsSession();
        nextTurns();
        EXPECT_TRUE(writes->empty());
        EXPECT_EQ(host.text.value(), c.hostTextAfter);
        EXPECT_EQ(host.coordinator().wtUndoneDuringSession, c.undoneKept);
        EXPECT_EQ(bool(host.coordinator().wtPostUndoSnapshot), c.undoneKept);
    }

    Host host(QStringLiteral("First note"));
    const auto writes = recordBindingWrites(host);
    host.view().beginWritingToolsSession();
    // The end is called on the coordinator directly, twice in a row before any turn runs. The one
    // write expected is that of the first call, which writes even though nothing was edited.
    host.coordinator().endWritingToolsSession(host.view());
    host.coordinator().endWritingToolsSession(host.view());
    nextTurns();
    EXPECT_EQ(writes->size(), 1u) << "a second end does nothing";
}

// The end queues its write instead of making it at once, which leaves a gap in which the host can
// show newer text. The queued write then has to give way, or it would overwrite the host's change.
TEST(WritingToolsSession, AHostTextShownAfterTheEndWinsOverTheSessionsWrite)
{
    Host host(QStringLiteral("Original"));
    host.view().beginWritingToolsSession();
    host.select(0, 8);
    host.view().replaceCharactersAsWritingTools(Range(0, 8), QStringLiteral("Rewritten by the service"));
    host.text.setValue(QStringLiteral("Changed by host"));
    EXPECT_EQ(host.view().string(), QStringLiteral("Rewritten by the service")) << "held during the session";
    host.view().endWritingToolsSession();
    host.host->render(); // the host's text is shown before the session's write runs
    // The session's queued write gets its turn here; the checks below hold only if it leaves the
    // newer text alone.
    nextTurns();
    EXPECT_EQ(host.view().string(), QStringLiteral("Changed by host"));
    EXPECT_EQ(host.text.value(), QStringLiteral("Changed by host"));
    EXPECT_EQ(host.coordinator().lastSyncedText, QStringLiteral("Changed by host"));
}

// The first session is never ended. It is edited and undone so that mode, selection, flag and
// snapshot hold values, and the second begin must reset them.
TEST(WritingToolsSession, ASecondBeginStartsTheSessionAfresh)
{
    Host host(QStringLiteral("Words the service will rewrite twice"));
    host.select(0, 5);
    host.view().beginWritingToolsSession();
    host.view().replaceCharactersAsWritingTools(Range(0, 5), QStringLiteral("Phrases"));
    nextTurns();
    host.view().undoManager()->undo();
    md::NativeTextViewCoordinator &coordinator = host.coordinator();
    // These two are fatal because the checks after the second begin would prove nothing if there
    // were no old state to clear.
    ASSERT_TRUE(coordinator.wtUndoneDuringSession);
    ASSERT_NE(coordinator.wtDetectedMode, md::WTMode::unknown);

    // The empty selection differs from the first session's range of 5 characters, so a range left
    // over from that session would be noticed.
    host.select(6, 0);
    host.view().beginWritingToolsSession();
    EXPECT_TRUE(coordinator.isWritingToolsActive);
    EXPECT_EQ(coordinator.wtDetectedMode, md::WTMode::unknown);
    EXPECT_FALSE(coordinator.wtInitialSelectionRange);
    EXPECT_FALSE(coordinator.wtUndoneDuringSession);
    EXPECT_FALSE(coordinator.wtPostUndoSnapshot);
    // Still one: the first session's observer has to be dropped, or there would be two and an undo
    // would be noticed twice.
    EXPECT_EQ(coordinator.wtUndoObserverTokens.size(), 1u);
    host.view().endWritingToolsSession();
}

// The search for the panel runs on later turns and repeats, so it finds a panel that is visible
// from the start as well as one shown 200 ms into the session. The end must forget both the panel
// and its origin.
TEST(WritingToolsSession, ThePanelIsFoundOnceItShows)
{
    struct Case {
        const char *name;
        int showAfterMs; // -1: shown before the session begins
    };
    for (const Case &c : {Case{"already visible", -1}, Case{"shows during the search", 200}}) {
        SCOPED_TRACE(c.name);
        Host host(QStringLiteral("Text"));
        // This child is attached before the panel but is never shown, so a search that took the
        // first child without checking visibility would pick it.
        platform::Window hidden(QRectF(700, 100, 120, 60), platform::WindowStyle::borderless);
        platform::Window panel(QRectF(600, 400, 240, 120), platform::WindowStyle::borderless);
        host.window.addChildWindow(&hidden);
        host.window.addChildWindow(&panel);
        if (c.showAfterMs < 0)
            panel.orderFront();
        host.view().beginWritingToolsSession();
        md::NativeTextViewCoordinator &coordinator = host.coordinator();
        EXPECT_FALSE(coordinator.wtChildWindow) << "looked for on a later turn";
        if (c.showAfterMs >= 0) {
            // Tries made during this wait see two hidden children, and must neither settle on one
            // nor end the search.
            QTest::qWait(c.showAfterMs);
            EXPECT_FALSE(coordinator.wtChildWindow);
            panel.orderFront();
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return bool(coordinator.wtChildWindow); }, 2000));
        EXPECT_EQ(coordinator.wtChildWindow.get(), &panel) << "the hidden child is passed over";
        // Fatal because the next line dereferences the optional.
        ASSERT_TRUE(coordinator.wtInitialChildOrigin);
        EXPECT_EQ(*coordinator.wtInitialChildOrigin, QPointF(panel.frame().x(), panel.frame().y()));
        host.view().endWritingToolsSession();
        EXPECT_FALSE(coordinator.wtChildWindow);
        EXPECT_FALSE(coordinator.wtInitialChildOrigin);
    }
}

TEST(WritingToolsSession, TheSearchGivesUpAfterItsTries)
{
    Host host(QStringLiteral("Text"));
    platform::Window panel(QRectF(600, 400, 240, 120), platform::WindowStyle::borderless);
    host.window.addChildWindow(&panel);
    md::NativeTextViewCoordinator &coordinator = host.coordinator();
    // A session's bookkeeping without its own search: one try only.
    coordinator.isWritingToolsActive = true;
    // The second argument is the number of tries. Each search looks after a delay, so this single
    // try is used up while the panel is still hidden.
    coordinator.pollForWritingToolsPanel(host.view(), 1);
    // Timers run in the order they fall due, so the panel shows only after the one try.
    QTimer::singleShot(std::chrono::milliseconds(300), Qt::PreciseTimer, [&panel] { panel.orderFront(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.isVisible(); }, 5000));
    // The panel is visible by now, so a second try made by mistake would find it within this wait.
    QTest::qWait(200);
    EXPECT_FALSE(coordinator.wtChildWindow) << "no try is left to see it";
    coordinator.pollForWritingToolsPanel(host.view(), 0);
    QTest::qWait(150);
    EXPECT_FALSE(coordinator.wtChildWindow) << "a search of no tries does not look";
    // The same visible panel is found with one try, which shows that the two misses above came
    // from the number of tries and not from the window.
    coordinator.pollForWritingToolsPanel(host.view(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bool(coordinator.wtChildWindow); }, 2000));
    // The flag was set by hand, so it is cleared by hand; no end is called here.
    coordinator.isWritingToolsActive = false;
}

// The origin noted when the panel was found is its proper place. The test shifts the panel,
// scrolls, and expects that origin again; after the session the same steps must leave the panel
// where it was put.
TEST(WritingToolsSession, ScrollingMovesADriftedPanelBack)
{
    // With 120 lines the text is long enough to scroll; a short one would leave the clip view
    // nowhere to go.
    QString text;
    for (int i = 0; i < 120; ++i)
        text += QStringLiteral("Line %1\n").arg(i);
    // Window geometry is in whole pixels here, so the smallest drift there is already counts.
    for (const QPointF drift : {QPointF(1, 0), QPointF(0, -1), QPointF(30, 20)}) {
        SCOPED_TRACE(testing::Message() << "drift " << drift.x() << ", " << drift.y());
        Host host(text);
        platform::Window panel(QRectF(600, 400, 240, 120), platform::WindowStyle::borderless);
        host.window.addChildWindow(&panel);
        panel.orderFront();
        host.view().beginWritingToolsSession();
        md::NativeTextViewCoordinator &coordinator = host.coordinator();
        ASSERT_TRUE(QTest::qWaitFor([&] { return bool(coordinator.wtChildWindow); }, 2000));
        // Copied out, because the end of the session clears the optional and the value is needed
        // after that.
        const QPointF found = *coordinator.wtInitialChildOrigin;
        const QRectF frame = panel.frame();
        panel.setFrameOrigin(found + drift);
        // Makes sure the window really took the shifted position. If it had stayed put, the check
        // after the scroll would pass without anything having been moved back.
        ASSERT_EQ(QPointF(panel.frame().x(), panel.frame().y()), found + drift);

        platform::ScrollView *scroll = host.view().enclosingScrollView();
        platform::ClipView *clip = scroll->contentView();
        clip->scrollToPoint(QPointF(0, 200));
        // Scrolling the clip view and telling the scroll view about it are two separate steps, and
        // both are made here as for a real scroll.
        scroll->reflectScrolledClipView(clip);
        EXPECT_EQ(QPointF(panel.frame().x(), panel.frame().y()), found);
        // Only the origin is put back; the panel keeps its size.
        EXPECT_EQ(panel.frame().size(), frame.size());

        // After the session the panel is the user's to move.
        host.view().endWritingToolsSession();
        panel.setFrameOrigin(found + QPointF(50, 50));
        // From 200 back to 100, so the position really changes and the panel's staying put is not
        // due to a scroll that did nothing.
        clip->scrollToPoint(QPointF(0, 100));
        scroll->reflectScrolledClipView(clip);
        EXPECT_EQ(QPointF(panel.frame().x(), panel.frame().y()), found + QPointF(50, 50));
    }
}
