// The editing text view driven by real key and mouse events: the delegate protocol and its
// order, undo, marked text, the pasteboard, the context menu, drags and reveal scrolling.
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TextStorage.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextInsertionIndicator.h"
#include "platform/ui/TextView.h"
#include "platform/ui/UndoManager.h"

#include <QApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Records the delegate calls and notifications in the order they come.
struct Recorder : TextViewDelegate {
    QStringList log;
    // Left empty, every change is accepted. A test sets it to refuse a change or to make its own
    // edit from inside the request.
    std::function<bool(TextView&, Range, const std::optional<QString>&)> shouldChange;
    // Gains one entry for each selection report, in step with the selection lines in the log, so a
    // test can tell which mouse phase caused which report.
    std::vector<EventType> selectionEventTypes;

    bool textViewShouldChangeTextInRange(TextView& tv, Range r, const std::optional<QString>& s) override
    {
        // Logged before the answer is worked out, so refused requests show up as well. A missing
        // string, which means no replacement text was given, reads "<attrs>", while a deletion has
        // an empty string and reads like "should(0,5,)".
        log << QString("should(%1,%2,%3)").arg(r.location).arg(r.length).arg(s.value_or("<attrs>"));
        return shouldChange ? shouldChange(tv, r, s) : true;
    }
    void textDidChange(TextView& tv) override { log << "didChange:" + tv.string(); }
    void textViewDidChangeSelection(TextView& tv) override
    {
        log << QString("selection(%1,%2)").arg(tv.selectedRange().location).arg(tv.selectedRange().length);
        const Event* e = Application::shared().currentEvent();
        // Selection changes made directly by code may come with no current event; they are stored
        // as none so that the list keeps one entry per report.
        selectionEventTypes.push_back(e ? e->type : EventType::none);
    }
};

// Puts a focused text view into a 400 by 200 scroll view, with the recorder as its delegate. The
// raw pointer is for access only once the view has been set as the document view. Tests that swap
// in another delegate get their log from that object, not from recorder.
struct Fixture {
    ScrollView scroll{QRectF(0, 0, 400, 200)};
    TextView* view = new TextView(QRectF(0, 0, 400, 200));
    Recorder recorder;

    // The order keeps set-up out of the results: the text is set before the delegate, the undo
    // stack is emptied after it, and the log is cleared last, once focus and pending events have
    // had their effect. The caret is left at the end of the text; selectionEventTypes is not
    // cleared here.
    explicit Fixture(const QString& text = {})
    {
        view->setAutoresizingMask(AutoresizingMask::widthSizable);
        scroll.setDocumentView(view);
        scroll.setHasVerticalScroller(true);
        view->setFont(Font::systemFont(14));
        view->setString(text);
        view->setDelegate(&recorder);
        view->undoManager()->removeAllActions();
        scroll.show();
        view->setFocus();
        QApplication::processEvents();
        recorder.log.clear();
    }
    void type(const QString& keys) { QTest::keyClicks(view, keys); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(view, k, m); }
    Range sel() const { return view->selectedRange(); }
};

// Runs what the view has put off to a later turn. The tests call it before undoing, so that the
// edits made so far form a finished step, and before checking reveals or sizes that are not
// updated on the spot.
void nextTurn()
{
    QApplication::processEvents();
}

// Puts a test hook back when the test ends, also when an assertion ends it early.
template <typename Hook>
struct HookReset {
    // A reference, so the guard changes the hook itself. It must be declared after whatever the
    // hook captures, because locals are destroyed in reverse order and the hook then goes first.
    Hook& hook;
    ~HookReset() { hook = nullptr; }
};

} // namespace

TEST(TextView, typingRunsShouldChangeEditSelectionThenDidChange)
{
    Fixture f("ab");
    f.view->setSelectedRange(Range(1, 0));
    f.recorder.log.clear();
    QStringList center;
    auto t1 = NotificationCenter::defaultCenter().addObserver(TextView::didChangeNotification, f.view,
                                                              [&](const Notification&) { center << "N:change"; });
    auto t2 = NotificationCenter::defaultCenter().addObserver(TextView::didChangeSelectionNotification, f.view,
                                                              [&](const Notification&) { center << "N:selection"; });
    // Typing at offset 1 moves the caret to 2. The delegate and the notification centre both hear
    // of the selection before the text change, so a selection handler already sees the new string
    // while didChange is still to come.
    f.type("X");
    EXPECT_EQ(f.view->string(), "aXb");
    EXPECT_EQ(f.recorder.log, (QStringList{"should(1,0,X)", "selection(2,0)", "didChange:aXb"}));
    EXPECT_EQ(center, (QStringList{"N:selection", "N:change"}));

    // A refused change leaves everything as it was.
    f.recorder.shouldChange = [](TextView&, Range, const std::optional<QString>&) { return false; };
    f.type("Y");
    EXPECT_EQ(f.view->string(), "aXb");
    EXPECT_EQ(f.sel(), Range(2, 0));

    // Not editable: no delegate call at all.
    f.recorder.shouldChange = nullptr;
    f.view->setEditable(false);
    f.recorder.log.clear();
    // The answer is false without consulting the delegate, so a caller that respects it needs no
    // separate test for an editable view.
    EXPECT_FALSE(f.view->shouldChangeTextInRange(Range(0, 0), QString("z")));
    EXPECT_TRUE(f.recorder.log.isEmpty());
}

TEST(TextView, delegateMayMakeItsOwnEditInsideShouldChange)
{
    Fixture f("- a");
    f.view->setSelectedRange(Range(3, 0));
    bool inner = false;
    // The nested request comes back into this callback. It is let through because inner is set,
    // and also because its text is "\n- " and not a bare "\n"; otherwise the callback would go on
    // replacing its own edit.
    f.recorder.shouldChange = [&](TextView& tv, Range r, const std::optional<QString>& s) {
        if (inner || !s || *s != "\n")
            return true;
        // Continue the list instead of the plain line break, through the protocol.
        inner = true;
        if (tv.shouldChangeTextInRange(r, QString("\n- "))) {
            tv.textStorage()->replaceCharacters(r, QString("\n- "));
            tv.didChangeText();
        }
        inner = false;
        // Refusing the outer request keeps the plain line break from being inserted on top of the
        // edit just made.
        return false;
    };
    f.recorder.log.clear();
    f.key(Qt::Key_Return);
    EXPECT_EQ(f.view->string(), "- a\n- ");
    // Three characters went in at offset 3, so the caret lands at 6 although the callback edited
    // the storage directly and set no selection.
    EXPECT_EQ(f.sel(), Range(6, 0)); // the caret followed the inserted text
    EXPECT_EQ(f.recorder.log,
              (QStringList{"should(3,0,\n)", "should(3,0,\n- )", "selection(6,0)", "didChange:- a\n- "}));
    // The inner edit is one undo step.
    nextTurn();
    f.view->undoManager()->undo();
    EXPECT_EQ(f.view->string(), "- a");
}

TEST(TextView, commandsGoToTheDelegateFirst)
{
    Fixture f("one two");
    struct Commands : Recorder {
        QStringList seen;
        bool textViewDoCommandBySelector(TextView&, const QString& s) override
        {
            seen << s;
            // True means the command is finished, so no tab is inserted. For the other selectors
            // false lets the view's own handling run, which is why the backspace still deletes.
            return s == "insertTab:";
        }
    } d;
    f.view->setDelegate(&d);
    f.view->setSelectedRange(Range(7, 0));
    f.key(Qt::Key_Tab);
    EXPECT_EQ(f.view->string(), "one two"); // handled by the delegate
    f.key(Qt::Key_Backspace);
    EXPECT_EQ(f.view->string(), "one tw");
    f.key(Qt::Key_Left, Qt::ShiftModifier);
    f.key(Qt::Key_Backtab);
    EXPECT_EQ(d.seen, (QStringList{"insertTab:", "deleteBackward:", "moveLeftAndModifySelection:", "insertBacktab:"}));
    // Backspace left the caret at 6, at the end of "one tw", and Shift+Left extended it back to 5.
    // The Backtab that follows is offered to the delegate and leaves this selection as it was.
    EXPECT_EQ(f.sel(), Range(5, 1));
}

TEST(TextView, movesAndDeletesByClusterWordParagraphAndDocument)
{
    // An emoji with a skin tone is one cluster of four code units.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
    Fixture f("first word\nsecond " + emoji + "\nthird");
    struct Case {
        const char* name;
        Range start;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        Range expected;
    };
    // "first word\n" takes 11 code units and "second " another 7, so the emoji starts at 18; with
    // its 4 units the next caret position is 22. Offsets 19 to 21 lie inside the cluster and must
    // never be stops.
    const qsizetype afterEmoji = 18 + emoji.size();
    const Case cases[] = {
        {"right over a cluster", Range(18, 0), Qt::Key_Right, {}, Range(afterEmoji, 0)},
        {"left over a cluster", Range(afterEmoji, 0), Qt::Key_Left, {}, Range(18, 0)},
        {"word right", Range(0, 0), Qt::Key_Right, Qt::AltModifier, Range(5, 0)},
        {"word right again", Range(5, 0), Qt::Key_Right, Qt::AltModifier, Range(10, 0)},
        {"word left", Range(10, 0), Qt::Key_Left, Qt::AltModifier, Range(6, 0)},
        {"paragraph end", Range(12, 0), Qt::Key_Down, Qt::AltModifier, Range(afterEmoji, 0)},
        {"paragraph start", Range(15, 0), Qt::Key_Up, Qt::AltModifier, Range(11, 0)},
        {"document end", Range(3, 0), Qt::Key_Down, Qt::ControlModifier, Range(f.view->string().size(), 0)},
        {"extend to document start", Range(3, 0), Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier, Range(0, 3)},
        {"collapse to the left end", Range(2, 4), Qt::Key_Left, {}, Range(2, 0)},
    };
    // Each case sets its own starting selection, so the cases do not depend on one another. Word
    // moves to the right stop at word ends (0, 5, 10), while a move to the left stops at a word's
    // start (10 to 6).
    for (const Case& c : cases) {
        f.view->setSelectedRange(c.start);
        f.key(c.key, c.mods);
        EXPECT_EQ(f.sel(), c.expected) << c.name;
    }
    // A single Backspace takes all 4 code units. Removing just the last one would leave half a
    // surrogate pair in the text.
    f.view->setSelectedRange(Range(afterEmoji, 0));
    f.key(Qt::Key_Backspace);
    EXPECT_EQ(f.view->string(), "first word\nsecond \nthird");
    f.view->setSelectedRange(Range(10, 0));
    // From offset 10 this deletes back to the word's start at 6, so the space at 5 stays and
    // "first " remains.
    f.key(Qt::Key_Backspace, Qt::AltModifier);
    EXPECT_EQ(f.view->string(), "first \nsecond \nthird");
    f.key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(f.sel(), Range(0, f.view->string().size()));
}

TEST(TextView, upAndDownKeepTheirColumn)
{
    Fixture f("abcdefgh\nab\nabcdefgh");
    // Column 6 of the first line. The second line runs from 9 to 11, too short for that column, so
    // the caret stops at 11; the third starts at 12, and 12 + 6 gives 18. The column has to
    // outlive the stop on the short line, or the caret would end at 14.
    f.view->setSelectedRange(Range(6, 0));
    f.key(Qt::Key_Down);
    EXPECT_EQ(f.sel(), Range(11, 0)); // the short line's end
    f.key(Qt::Key_Down);
    EXPECT_EQ(f.sel(), Range(18, 0)); // back to the remembered column
    f.key(Qt::Key_Up, Qt::ShiftModifier);
    // Extending upwards from 18 clamps to the short line's end again, so the selection covers 11
    // to 18.
    EXPECT_EQ(f.sel(), Range(11, 7));
}

TEST(TextView, typingCoalescesUntilTheCaretMovesAndUndoRestoresTheSelection)
{
    Fixture f("start");
    f.view->setSelectedRange(Range(5, 0));
    f.type(" one");
    nextTurn();
    f.type(" two");
    nextTurn();
    // Left and Right bring the caret back to where it was, yet the movement alone ends the run of
    // typing. The "!" therefore becomes a step of its own, whereas " one" and " two" share one
    // despite the turn between them.
    f.key(Qt::Key_Left);
    f.key(Qt::Key_Right);
    f.type("!");
    nextTurn();
    UndoManager* undo = f.view->undoManager();
    EXPECT_EQ(undo->undoActionName(), "Typing");
    f.recorder.log.clear();
    undo->undo();
    EXPECT_EQ(f.view->string(), "start one two");
    // Replay passes should-change and did-change with the undoing flag up.
    ASSERT_FALSE(f.recorder.log.isEmpty());
    // The "!" sits at offset 13, after the 5 + 4 + 4 characters of "start one two", so undoing it
    // asks to replace one character there.
    EXPECT_TRUE(f.recorder.log.front().startsWith("should(13,1,"));
    EXPECT_EQ(f.recorder.log.back(), "didChange:start one two");
    undo->undo();
    EXPECT_EQ(f.view->string(), "start");
    EXPECT_EQ(f.sel(), Range(5, 0));
    undo->redo();
    EXPECT_EQ(f.view->string(), "start one two");
    // Closes the redone run, so the shortcut below has a finished step to take back.
    f.view->breakUndoCoalescing();

    // Undo through the shortcut, validated first.
    f.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.view->string(), "start");
}

TEST(TextView, undoFlagsAreUpDuringReplayAndStaleRecordsAreSkipped)
{
    Fixture f("abc");
    f.view->setSelectedRange(Range(3, 0));
    f.type("def");
    nextTurn();
    bool sawUndoing = false;
    f.recorder.shouldChange = [&](TextView& tv, Range, const std::optional<QString>&) {
        // Once true it stays true, so a single call made during a replay is enough, and later
        // calls outside one do not erase it.
        sawUndoing = sawUndoing || tv.undoManager()->isUndoing();
        return true;
    };
    // Shorten the text behind undo's back: the record's range no longer fits.
    f.view->textStorage()->replaceCharacters(Range(0, 6), QString("x"));
    // The record speaks of "def" at offsets 3 to 6, but only one character is left. The replay
    // drops it before asking the delegate, so neither the text nor sawUndoing changes.
    f.view->undoManager()->undo();
    EXPECT_EQ(f.view->string(), "x");
    EXPECT_FALSE(sawUndoing);

    // Starts from an empty stack, so that the undo below replays the "yz" record, whose range does
    // fit.
    f.view->undoManager()->removeAllActions();
    f.view->setSelectedRange(Range(1, 0));
    f.type("yz");
    nextTurn();
    f.view->undoManager()->undo();
    EXPECT_TRUE(sawUndoing);
    EXPECT_EQ(f.view->string(), "x");
}

TEST(TextView, markedTextComposesAndCommitsAsOneInsertion)
{
    Fixture f("ab");
    f.view->setSelectedRange(Range(1, 0));
    // The cursor attribute counts from the start of the composed text: 2 within "ka", which is
    // inserted at 1, puts the caret at 3. The composed characters are really in the string, so
    // ranges and queries count them.
    QInputMethodEvent compose("ka", {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 2, 1)});
    QApplication::sendEvent(f.view, &compose);
    EXPECT_TRUE(f.view->hasMarkedText());
    EXPECT_EQ(f.view->markedRange(), Range(1, 2));
    EXPECT_EQ(f.view->string(), "akab");
    EXPECT_EQ(f.sel(), Range(3, 0));
    EXPECT_EQ(f.view->inputMethodQuery(Qt::ImCursorPosition).toInt(), 3);

    // An update replaces the marked characters and does not add to them, so the two units of "ka"
    // give way to one and the marked range shrinks to match.
    QInputMethodEvent more(QString::fromUtf8("\xE3\x81\x8B"), {});
    QApplication::sendEvent(f.view, &more);
    EXPECT_EQ(f.view->markedRange(), Range(1, 1));

    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("\xE5\x8A\xA0"));
    // The committed character takes the place of the marked one, and the caret follows it to 2.
    // One undo then goes straight back to "ab", with no stop at the two composed stages.
    QApplication::sendEvent(f.view, &commit);
    EXPECT_FALSE(f.view->hasMarkedText());
    EXPECT_EQ(f.view->string(), QString::fromUtf8("a\xE5\x8A\xA0" "b"));
    EXPECT_EQ(f.sel(), Range(2, 0));
    nextTurn();
    f.view->undoManager()->undo();
    EXPECT_EQ(f.view->string(), "ab");
}

TEST(TextView, copyCutAndPasteTextHtmlAndFileUrls)
{
    Fixture f("hello world");
    Pasteboard& board = Pasteboard::general();
    f.view->setSelectedRange(Range(0, 5));
    f.key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(board.stringForType(PasteboardType::string), "hello");
    EXPECT_TRUE(board.stringForType(PasteboardType::html)->contains("hello"));

    f.recorder.log.clear();
    f.key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(f.view->string(), " world");
    // The cut goes through the same request as typing, with an empty replacement for the five
    // characters.
    EXPECT_EQ(f.recorder.log.front(), "should(0,5,)");

    f.view->setSelectedRange(Range(6, 0));
    f.key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.view->string(), " worldhello");

    // The board has to be emptied first; otherwise the plain string from the cut would still be
    // there beside the HTML. With HTML alone, the paste inserts its text without the tags.
    board.clearContents();
    board.setString("<p>from <b>html</b></p>", PasteboardType::html);
    f.view->setSelectedRange(Range(0, 0));
    f.view->paste(nullptr);
    EXPECT_TRUE(f.view->string().startsWith("from html"));

    QTemporaryDir dir;
    board.clearContents();
    board.writeFileURLs({QUrl::fromLocalFile(dir.filePath("a.md"))});
    f.view->setString("");
    f.view->paste(nullptr);
    EXPECT_EQ(f.view->string(), dir.filePath("a.md"));

    // Paste is refused (and not offered) when nothing pasteable is there.
    board.clearContents();
    MenuItem paste("Paste", "paste:");
    EXPECT_FALSE(f.view->validateUserInterfaceItem(paste));
}

TEST(TextView, contextMenuHasFontAndSpellingTogglesAndTheDelegateMayReplaceIt)
{
    Fixture f("text");
    struct MenuDelegate : Recorder {
        std::shared_ptr<Menu> textViewMenuForEvent(TextView&, std::shared_ptr<Menu> menu, const Event&, qsizetype) override
        {
            const int i = menu->indexOfItemWithTitle("Font");
            if (i >= 0) {
                // The replacement goes in at the index just freed, so the order of the other
                // entries stays the same.
                menu->removeItemAt(i);
                menu->insertItem(std::make_shared<MenuItem>("Format", ""), i);
            }
            return menu;
        }
    } d;
    std::shared_ptr<Menu> shown;
    // The hook accessor returns a reference, so decltype gives a reference type that collapses
    // with Hook&; the guard is bound to the live hook and not to a copy.
    HookReset<decltype(Menu::popUpInterceptor())> resetMenu{Menu::popUpInterceptor()};
    Menu::popUpInterceptor() = [&](Menu& m) {
        // Sharing ownership keeps the menu alive after the click has returned, since its entries
        // are examined only then. The returned submenu entry counts as the user's choice.
        shown = m.shared_from_this();
        return m.itemWithTitle("Spelling and Grammar")->submenu()->itemWithTitle("Check Spelling While Typing");
    };
    // Checking starts off, so finding it on after the click can come only from the chosen entry's
    // action.
    f.view->setContinuousSpellCheckingEnabled(false);
    QTest::mouseClick(f.view, Qt::RightButton, {}, QPoint(10, 8));
    ASSERT_TRUE(shown);
    EXPECT_GE(shown->indexOfItemWithTitle("Font"), 0);
    EXPECT_TRUE(f.view->isContinuousSpellCheckingEnabled()); // the chosen toggle ran

    f.view->setDelegate(&d);
    shown.reset();
    QTest::mouseClick(f.view, Qt::RightButton, {}, QPoint(10, 8));
    Menu::popUpInterceptor() = nullptr;
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->indexOfItemWithTitle("Font"), -1);
    EXPECT_GE(shown->indexOfItemWithTitle("Format"), 0);
    auto spelling = shown->itemWithTitle("Spelling and Grammar")->submenu();
    // The first click left checking on, and the second menu shows that as its mark. Grammar
    // checking was not touched.
    EXPECT_EQ(spelling->itemWithTitle("Check Spelling While Typing")->state, ControlState::on);
    EXPECT_EQ(spelling->itemWithTitle("Check Grammar With Spelling")->state, ControlState::off);
}

TEST(TextView, mouseClicksSelectAndADragReportsItsEventTypes)
{
    Fixture f("alpha beta gamma\nsecond line");
    const QRectF beta = f.view->firstRectForCharacterRange(Range(7, 1));
    const QPoint inBeta = beta.center().toPoint();
    QTest::mouseClick(f.view, Qt::LeftButton, {}, inBeta);
    // "beta" covers offsets 6 to 9, so a plain click within it leaves an empty selection at 7.
    // That becomes the anchor for the shift-click, which extends to 13 and selects 6 characters.
    EXPECT_EQ(f.sel(), Range(7, 0));
    EXPECT_TRUE(f.view->hasFocus());

    const QPoint inGamma = f.view->firstRectForCharacterRange(Range(13, 1)).center().toPoint();
    QTest::mouseClick(f.view, Qt::LeftButton, Qt::ShiftModifier, inGamma);
    EXPECT_EQ(f.sel(), Range(7, 6));

    QTest::mouseClick(f.view, Qt::LeftButton, {}, inBeta);
    QTest::mouseDClick(f.view, Qt::LeftButton, {}, inBeta);
    QTest::mouseRelease(f.view, Qt::LeftButton, {}, inBeta);
    EXPECT_EQ(f.sel(), Range(6, 4)); // the word
    QTest::mouseDClick(f.view, Qt::LeftButton, {}, inBeta);
    QTest::mouseRelease(f.view, Qt::LeftButton, {}, inBeta);
    // The paragraph includes its line break: 16 characters of text and the "\n" make 17.
    EXPECT_EQ(f.sel(), Range(0, 17)); // third click: the paragraph

    // A drag from alpha into the second line.
    auto leftEdge = [&](qsizetype i) {
        const QRectF r = f.view->firstRectForCharacterRange(Range(i, 1));
        return QPoint(int(std::ceil(r.left())), int(r.center().y()));
    };
    const QPoint start = leftEdge(1);
    const QPoint end = leftEdge(20);
    // The set-up and the clicks above have added entries of their own, so the list is emptied for
    // the drag alone.
    f.recorder.selectionEventTypes.clear();
    QTest::mousePress(f.view, Qt::LeftButton, {}, start);
    QTest::mouseMove(f.view, end);
    QTest::mouseRelease(f.view, Qt::LeftButton, {}, end);
    EXPECT_EQ(f.sel().location, 1);
    EXPECT_EQ(f.sel().end(), 20);
    const auto& types = f.recorder.selectionEventTypes;
    // At least one report each for the press, the drag and the release. More drag reports are
    // allowed, so the checks fix the first and last entries and look for a drag among them.
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types.front(), EventType::leftMouseDown);
    EXPECT_NE(std::find(types.begin(), types.end(), EventType::leftMouseDragged), types.end());
    EXPECT_EQ(types.back(), EventType::leftMouseUp); // the final report comes with the release
}

TEST(TextView, clickOnLinkGoesToTheDelegateThenOnlyToSafeSchemes)
{
    Fixture f("see link here and evil here");
    f.view->textStorage()->addAttribute(AttributeName::link, AttributeValue(QUrl("https://example.com")), Range(4, 4));
    f.view->textStorage()->addAttribute(AttributeName::link, AttributeValue(QUrl("file:///etc/passwd")), Range(18, 4));
    QList<QUrl> opened;
    // Afterwards nothing is handed to the desktop, whatever a later test clicks.
    struct OpenerReset {
        // This object is declared after opened, so it is destroyed first and replaces the opener
        // that captures the list by reference while the list still exists.
        ~OpenerReset() { TextView::urlOpener() = [](const QUrl&) { return false; }; }
    } resetOpener;
    TextView::urlOpener() = [&](const QUrl& u) {
        opened << u;
        return true;
    };
    QTest::mouseClick(f.view, Qt::LeftButton, {}, f.view->firstRectForCharacterRange(Range(5, 1)).center().toPoint());
    QTest::mouseClick(f.view, Qt::LeftButton, {}, f.view->firstRectForCharacterRange(Range(19, 1)).center().toPoint());
    // Both clicks land on link text, the "link" at 4 to 7 and the "evil" at 18 to 21, but only the
    // https address gets as far as the opener. The file address is dropped on the way.
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://example.com")});
    EXPECT_FALSE(TextView::openLinkSafely(QUrl("javascript:alert(1)")));
    EXPECT_TRUE(TextView::openLinkSafely(QUrl("mailto:a@b.c")));

    struct Links : Recorder {
        int clicks = 0;
        // Counts and answers in one expression: the result is true from the first click on, which
        // marks the link as handled and keeps the opener from being called.
        bool textViewClickedOnLink(TextView&, const AttributeValue&, qsizetype) override { return ++clicks > 0; }
    } d;
    f.view->setDelegate(&d);
    opened.clear();
    QTest::mouseClick(f.view, Qt::LeftButton, {}, f.view->firstRectForCharacterRange(Range(5, 1)).center().toPoint());
    EXPECT_EQ(d.clicks, 1);
    EXPECT_TRUE(opened.isEmpty());
}

TEST(TextView, revealScrollsTheCaretIntoViewAndTheViewSizesItself)
{
    QString text;
    for (int i = 0; i < 60; ++i)
        text += QString("line %1\n").arg(i);
    Fixture f(text);
    EXPECT_GT(f.view->frame().height(), 600); // grew to the laid-out text
    // Setting the text put the caret at the end, yet the scroll position is still at the top; it
    // is the key command below that brings the caret into view.
    EXPECT_EQ(f.scroll.contentView()->bounds().top(), 0);
    f.key(Qt::Key_Down, Qt::ControlModifier); // to the end of the document
    const QRectF caret = f.view->firstRectForCharacterRange(f.sel());
    const QRectF visible = f.scroll.contentView()->documentVisibleRect();
    EXPECT_GT(f.scroll.contentView()->bounds().top(), 0);
    EXPECT_TRUE(visible.contains(caret.center())) << visible.top() << " " << caret.top();

    // The caret indicator sits at the caret and is hidden over a selection.
    TextInsertionIndicator* indicator = f.view->insertionIndicator();
    ASSERT_TRUE(indicator);
    EXPECT_FALSE(indicator->isHidden());
    EXPECT_NEAR(indicator->frame().center().y(), caret.center().y(), 1.0);
    f.key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_TRUE(indicator->isHidden());
}

TEST(TextView, screenshotOfCaretAndSelectionInAScrollView)
{
    Fixture f("The quick brown fox\njumps over the lazy dog.\nThird line of text");
    // A steady caret, so that the grab cannot fall into the dark half of a blink. The interval is
    // shared by all indicators, so the test sets it again before it ends.
    TextInsertionIndicator::setBlinkInterval(0);
    f.view->setSelectedRange(Range(4, 5)); // "quick"
    QApplication::processEvents();
    QImage shot = f.scroll.grab().toImage();
    // The selection is painted behind "quick"; a caret elsewhere is drawn as a bar.
    const QRectF quick = f.view->firstRectForCharacterRange(Range(4, 5));
    // One pixel in from the corner of the range's rectangle, where the background is expected to
    // show and not the strokes of the letter.
    const QColor behind = shot.pixelColor(int(quick.left()) + 1, int(quick.top()) + 1);
    EXPECT_EQ(behind, f.view->selectedTextBackgroundColor());

    // The first line takes 20 characters with its break, so offset 30 lies in the second line,
    // well away from "quick".
    f.view->setSelectedRange(Range(30, 0));
    QApplication::processEvents();
    shot = f.scroll.grab().toImage();
    const QRectF bar = f.view->insertionIndicator()->frame();
    const QColor caretPixel = shot.pixelColor(int(bar.center().x()), int(bar.center().y()));
    EXPECT_LT(caretPixel.lightness(), 80);
    f.view->setSelectedRange(Range(4, 5));
    QApplication::processEvents();
    shot = f.scroll.grab().toImage();
    // Saving an image does not create folders, so the path has to exist before the save below.
    QDir().mkpath(VELUN_TEST_ARTIFACTS);
    EXPECT_TRUE(shot.save(QString(VELUN_TEST_ARTIFACTS) + "/text_view_selection.png"));
    TextInsertionIndicator::setBlinkInterval(530);
}

namespace {

// Counts the reveal requests that reach the overridable hook.
struct RevealCounter : TextView {
    using TextView::TextView;
    int reveals = 0;
    void scrollRangeToVisible(Range range) override
    {
        ++reveals;
        // The base call keeps the scrolling real, so a test can check both the number of requests
        // and where the view ends up.
        TextView::scrollRangeToVisible(range);
    }
};

// Every line ends with a break, the last one included, so the text closes with an empty paragraph
// and its end offset is the start of that paragraph.
QString lines(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QString("line %1\n").arg(i);
    return text;
}

} // namespace

TEST(TextView, setStringIsAProgrammaticChangeWithoutDidChange)
{
    Fixture f("old");
    f.view->setString(lines(30));
    // The delegate hears of the new selection only: nothing asked, no text change reported.
    EXPECT_EQ(f.recorder.log, QStringList{QString("selection(%1,0)").arg(f.view->string().size())});
    EXPECT_GT(f.view->frame().height(), 200); // sized to the new text at once
    // Replacing the whole text this way leaves no undo step, so the old string cannot be brought
    // back by undo.
    EXPECT_FALSE(f.view->undoManager()->canUndo());
}

TEST(TextView, typingAfterAllUndoActionsWereRemovedStartsANewUndoStep)
{
    Fixture f("");
    f.type("ab");
    nextTurn();
    f.view->undoManager()->removeAllActions();
    // Joining this to the removed run would leave the new characters without a record of their
    // own, and canUndo would stay false. The run has to be forgotten along with the actions.
    f.type("cd"); // the caret is still where the removed run ended
    nextTurn();
    ASSERT_TRUE(f.view->undoManager()->canUndo());
    f.view->undoManager()->undo();
    EXPECT_EQ(f.view->string(), "ab");
}

TEST(TextView, aDelegateEditInPlaceOfTheTypedOneIsRevealed)
{
    Fixture f("top");
    f.view->setSelectedRange(Range(3, 0));
    // No re-entry flag is needed: the nested request carries the long text, which is not a bare
    // "\n", so it passes the first test and is accepted.
    f.recorder.shouldChange = [](TextView& tv, Range r, const std::optional<QString>& s) {
        if (!s || *s != "\n")
            return true;
        // Its own, longer edit instead of the typed line break (as a list continuation would).
        const QString mine = lines(40);
        if (tv.shouldChangeTextInRange(r, mine)) {
            tv.replaceCharactersInRange(r, mine);
            tv.didChangeText();
            // The edit went in at the end of "top", so this puts the caret at the end of the text,
            // far below the 200 point viewport.
            tv.setSelectedRange(Range(r.location + mine.size(), 0));
        }
        return false;
    };
    f.key(Qt::Key_Return);
    const QRectF caret = f.view->firstRectForCharacterRange(f.sel());
    EXPECT_EQ(f.sel().location, f.view->string().size());
    EXPECT_TRUE(f.scroll.contentView()->documentVisibleRect().contains(caret.center()));
}

TEST(TextView, anEditByCodeRevealsTheSelectionItSetsOnTheNextTurn)
{
    ScrollView scroll(QRectF(0, 0, 300, 150));
    auto* view = new RevealCounter(QRectF(0, 0, 300, 150));
    scroll.setDocumentView(view);
    view->setString(lines(50));
    // Setting the text left the caret at the end. Moving it to the top before the first turn is
    // over keeps that old position from counting as something to reveal.
    view->setSelectedRange(Range(0, 0));
    scroll.show();
    nextTurn();
    const qsizetype end = view->string().size();

    // An edit that sets no selection (a ticked task box) leaves the view where it is.
    view->reveals = 0;
    ASSERT_TRUE(view->shouldChangeTextInRange(Range(end - 3, 1), QString("x")));
    view->replaceCharactersInRange(Range(end - 3, 1), "x");
    view->didChangeText();
    nextTurn();
    EXPECT_EQ(view->reveals, 0);
    EXPECT_EQ(scroll.contentView()->bounds().top(), 0);

    // An edit followed by the selection it sets (a formatting command) is revealed once, later.
    ASSERT_TRUE(view->shouldChangeTextInRange(Range(end, 0), QString("**")));
    view->replaceCharactersInRange(Range(end, 0), "**");
    view->didChangeText();
    // Places the caret between the two asterisks. The reveal waits for the next turn because the
    // selection is set only after didChangeText; revealing inside that call would aim at the old
    // one.
    view->setSelectedRange(Range(end + 1, 0));
    EXPECT_EQ(view->reveals, 0);
    EXPECT_EQ(scroll.contentView()->bounds().top(), 0);
    nextTurn();
    EXPECT_EQ(view->reveals, 1);
    EXPECT_GT(scroll.contentView()->bounds().top(), 0);
}

TEST(TextView, compositionCommitIsOneChangeAndUndoBringsBackWhatItReplaced)
{
    Fixture f("say hello");
    // Offsets 4 to 9 are "hello". The first composition event replaces the selection, as
    // "should(4,5,ni)" shows, and the commit then replaces just the two composed characters, as
    // "should(4,2,...)" shows.
    f.view->setSelectedRange(Range(4, 5)); // "hello" is replaced by the composition
    f.recorder.log.clear();
    QInputMethodEvent compose("ni", {});
    QApplication::sendEvent(f.view, &compose);
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("\xE4\xBD\xA0"));
    QApplication::sendEvent(f.view, &commit);
    EXPECT_EQ(f.view->string(), QString::fromUtf8("say \xE4\xBD\xA0"));
    const QStringList asked = f.recorder.log.filter("should(");
    EXPECT_EQ(asked, (QStringList{"should(4,5,ni)", QString::fromUtf8("should(4,2,\xE4\xBD\xA0)")}));
    f.type("!"); // typing on joins the committed text
    nextTurn();
    f.view->undoManager()->undo();
    EXPECT_EQ(f.view->string(), "say hello");
    EXPECT_EQ(f.sel(), Range(4, 5));
    // The composition, its commit and the "!" were a single step, so nothing is left once the
    // selected "hello" is back.
    EXPECT_FALSE(f.view->undoManager()->canUndo());

    // Giving a composition up: undo brings back the selection it had replaced.
    f.view->setSelectedRange(Range(0, 3));
    QInputMethodEvent start("x", {});
    QApplication::sendEvent(f.view, &start);
    QInputMethodEvent cancel;
    // An event with neither composed nor committed text ends the composition and removes the "x".
    // The "say" it had replaced does not return by itself, which leaves " hello" until undo
    // restores it.
    QApplication::sendEvent(f.view, &cancel);
    EXPECT_EQ(f.view->string(), " hello");
    EXPECT_FALSE(f.view->hasMarkedText());
    nextTurn();
    f.view->undoManager()->undo();
    EXPECT_EQ(f.view->string(), "say hello");
}

TEST(TextView, aRefusedCommitLeavesTheTextUnmarkedAndReported)
{
    Fixture f("ab");
    f.view->setSelectedRange(Range(1, 0));
    QInputMethodEvent compose("k", {});
    QApplication::sendEvent(f.view, &compose);
    // Starts as true, so a false at the end proves that a text change was reported and that the
    // mark was already gone by then.
    bool markedAtLastChange = true;
    struct Refuser : Recorder {
        bool* marked = nullptr;
        bool textViewShouldChangeTextInRange(TextView& tv, Range r, const std::optional<QString>& s) override
        {
            Recorder::textViewShouldChangeTextInRange(tv, r, s);
            // The composition was made under the earlier delegate, so this refuses only the
            // commit, which is asked for while the text is still marked.
            return !tv.hasMarkedText(); // no commit while composing
        }
        void textDidChange(TextView& tv) override { *marked = tv.hasMarkedText(); }
    } refuser;
    refuser.marked = &markedAtLastChange;
    // Installed between the two events on purpose; set any earlier, it would also be asked about
    // the composition.
    f.view->setDelegate(&refuser);
    QInputMethodEvent commit;
    commit.setCommitString("K");
    QApplication::sendEvent(f.view, &commit);
    // The refusal concerns "K" alone: the composed "k" is already in the text and stays there as
    // ordinary, unmarked text.
    EXPECT_EQ(f.view->string(), "akb");
    EXPECT_FALSE(f.view->hasMarkedText());
    EXPECT_FALSE(markedAtLastChange);
}

TEST(TextView, sizesItselfAfterALayoutChangeThatIsNoEdit)
{
    struct SizeRecorder : TextView {
        using TextView::TextView;
        std::vector<double> requested;
        void setFrameSize(const QSizeF& size) override
        {
            // Notes what was asked for and then passes it on, so the view really takes each size.
            requested.push_back(size.height());
            TextView::setFrameSize(size);
        }
    };
    ScrollView scroll(QRectF(0, 0, 300, 100));
    auto* view = new SizeRecorder(QRectF(0, 0, 300, 100));
    scroll.setDocumentView(view);
    view->setFont(Font::systemFont(12));
    view->setString("one\ntwo\nthree");
    nextTurn();
    const double before = view->frame().height();
    view->requested.clear();
    // Styling makes the text larger without changing a character.
    view->textStorage()->addAttribute(AttributeName::font, AttributeValue(Font::systemFont(40)),
                                      Range(0, view->string().size()));
    // Resizing inside the storage edit would mean measuring while the edit is still under way; the
    // request comes on the next turn instead.
    EXPECT_TRUE(view->requested.empty()); // not inside the storage edit
    nextTurn();
    ASSERT_FALSE(view->requested.empty());
    // The font grows from 12 to 40 points, more than threefold, so twice the old height is a loose
    // bound that does not depend on exact font metrics.
    EXPECT_GT(view->requested.back(), before * 2);
}

TEST(TextView, wheelOverTheTextReachesTheScrollViewsOverridableHandler)
{
    struct WheelScroll : ScrollView {
        using ScrollView::ScrollView;
        int wheels = 0;
        void scrollWheel(const Event& event) override
        {
            ++wheels;
            ScrollView::scrollWheel(event);
        }
    };
    WheelScroll scroll(QRectF(0, 0, 300, 100));
    auto* view = new TextView(QRectF(0, 0, 300, 100));
    scroll.setDocumentView(view);
    view->setString(lines(40));
    scroll.show();
    nextTurn();
    // The first point is the pixel delta (-60) and the second the angle delta (-120). The scroll
    // position ends at exactly 60, so the pixel delta is applied one to one.
    QWheelEvent wheel(QPointF(20, 20), QPointF(20, 20), QPoint(0, -60), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Sent to the text view and not to the scroll view, so the count shows that the view passes
    // the event on to the overridden handler.
    QApplication::sendEvent(view, &wheel);
    EXPECT_EQ(scroll.wheels, 1);
    EXPECT_EQ(scroll.contentView()->bounds().top(), 60);
}

TEST(TextView, pageKeysMoveByAViewportAndLineKeysKeepToTheVisualLine)
{
    Fixture f(lines(80));
    f.view->setSelectedRange(Range(0, 0));
    const double page = f.scroll.contentView()->bounds().height();
    const double lineTop = f.view->firstRectForCharacterRange(Range(0, 0)).top();
    f.key(Qt::Key_PageDown);
    const QRectF caret = f.view->firstRectForCharacterRange(f.sel());
    // The caret lands on a line, not at an exact distance, so the move may differ from the
    // viewport height by up to 40 points.
    EXPECT_NEAR(caret.top() - lineTop, page, 40); // about one viewport further down
    EXPECT_GT(f.scroll.contentView()->bounds().top(), page / 2);
    EXPECT_TRUE(f.scroll.contentView()->documentVisibleRect().contains(caret.center()));
    f.key(Qt::Key_PageUp, Qt::ShiftModifier);
    // Shift keeps the caret's earlier place as the anchor, so paging back up selects from the
    // start of the text to there.
    EXPECT_EQ(f.sel().location, 0);
    EXPECT_GT(f.sel().length, 0);

    // Home and End stop at the ends of the visual line of a wrapped paragraph.
    QString words;
    for (int i = 0; i < 40; ++i)
        words += "word ";
    f.view->setString(words + "\nnext");
    f.view->setSelectedRange(Range(2, 0));
    f.key(Qt::Key_End);
    const qsizetype lineEnd = f.sel().location;
    EXPECT_GT(lineEnd, 2);
    // The 200 characters of "word " repeated 40 times do not fit one line of the 400 point view,
    // so End must stop short of the paragraph's end.
    EXPECT_LT(lineEnd, words.size()); // not the paragraph's end: the line wrapped
    EXPECT_EQ(f.view->string().at(lineEnd), QChar(u' ')); // before the space it broke at
    f.key(Qt::Key_Home);
    EXPECT_EQ(f.sel(), Range(0, 0));
    // The line break sits at words.size() and "next" starts one later, so this is the position
    // after its "n". On an unwrapped last line End goes to the end of the text.
    f.view->setSelectedRange(Range(words.size() + 2, 0));
    f.key(Qt::Key_End);
    EXPECT_EQ(f.sel(), Range(f.view->string().size(), 0));
}

TEST(TextView, theDelegateFiltersTypingAttributesAlsoInAnEmptyText)
{
    Fixture f("styled");
    struct Filter : Recorder {
        Attributes textViewShouldChangeTypingAttributes(TextView&, const Attributes&, const Attributes& proposed) override
        {
            // Works on a copy of the proposed attributes and adds the colour, so the rest, such as
            // the font, carries over to the typed text.
            Attributes a = proposed;
            a.insert(AttributeName::foregroundColor, AttributeValue(Color::fromQColor(QColor(Qt::red))));
            return a;
        }
    } filter;
    f.view->setDelegate(&filter);
    f.key(Qt::Key_A, Qt::ControlModifier);
    f.key(Qt::Key_Backspace);
    // With no character left there is nothing to inherit a style from, so the colour found at
    // offset 0 below can come only from the filtered typing attributes.
    ASSERT_TRUE(f.view->string().isEmpty());
    f.type("n");
    const auto color = f.view->textStorage()->attribute(AttributeName::foregroundColor, 0).colorValue();
    ASSERT_TRUE(color.has_value());
    EXPECT_EQ(color->toQColor(), QColor(Qt::red));
}

TEST(TextView, pastingOrEditingDuringACompositionEndsIt)
{
    Fixture f("ab");
    f.view->setSelectedRange(Range(1, 0));
    QInputMethodEvent compose("ka", {});
    QApplication::sendEvent(f.view, &compose);
    Pasteboard::general().clearContents();
    Pasteboard::general().setString("X");
    f.view->paste(nullptr);
    // The paste replaces the marked "ka" and does not land beside it. A single undo then gives
    // back the text from before the composition.
    EXPECT_EQ(f.view->string(), "aXb");
    EXPECT_FALSE(f.view->hasMarkedText());
    nextTurn();
    f.view->undoManager()->undo();
    EXPECT_EQ(f.view->string(), "ab");

    QInputMethodEvent again("ka", {});
    QApplication::sendEvent(f.view, &again);
    // Undo left "ab" with the caret at 1, and composing again made it "akab" with the caret after
    // "ka". The command first ends the composition, then deletes the "b" that follows.
    f.view->doCommandBySelector("deleteForward:");
    EXPECT_FALSE(f.view->hasMarkedText());
    EXPECT_EQ(f.view->string(), "aka"); // the composed characters were kept
}

TEST(TextView, aDelegateMayInsertItsOwnTextInPlaceOfACommit)
{
    Fixture f("ab");
    f.view->setSelectedRange(Range(1, 0));
    QInputMethodEvent compose("(", {});
    QApplication::sendEvent(f.view, &compose);
    bool inner = false;
    f.recorder.shouldChange = [&](TextView& tv, Range r, const std::optional<QString>& s) {
        if (inner || tv.hasMarkedText() == false || !s || *s != "(")
            return true;
        // Both kinds of request can carry "(", so the range tells them apart: a commit replaces
        // exactly the marked range, here offset 1 with length 1.
        if (r != tv.markedRange())
            return true; // a composition update, not the commit
        inner = true;
        tv.insertText("()", r); // closes the pair, as a typing assistant would
        tv.setSelectedRange(Range(r.location + 1, 0));
        inner = false;
        // The pair is already in the text, so accepting the commit as well would insert a second
        // "(".
        return false;
    };
    QInputMethodEvent commit;
    commit.setCommitString("(");
    QApplication::sendEvent(f.view, &commit);
    EXPECT_EQ(f.view->string(), "a()b");
    EXPECT_EQ(f.sel(), Range(2, 0));
    EXPECT_FALSE(f.view->hasMarkedText());
}

TEST(TextView, twoEditsByCodeInOneTurnUndoBackToTheOriginalText)
{
    Fixture f("abcdef");
    // The second edit overlaps what the first one inserted, so only the reverse order restores.
    const auto edit = [&](Range range, const QString& text) {
        // ASSERT_TRUE returns from this lambda only. After a failure the test carries on, and the
        // checks on the string below catch the skipped edit.
        ASSERT_TRUE(f.view->shouldChangeTextInRange(range, text));
        f.view->replaceCharactersInRange(range, text);
        f.view->didChangeText();
    };
    edit(Range(1, 2), "XYZ");
    edit(Range(3, 3), "");
    // The first edit turns "abcdef" into "aXYZdef" and the second removes "Zde". Undo has to put
    // "Zde" back before it swaps "XYZ" for "bc", while redo goes forwards through the same two
    // edits.
    ASSERT_EQ(f.view->string(), "aXYf");
    nextTurn();
    f.view->undoManager()->undo();
    EXPECT_EQ(f.view->string(), "abcdef");
    EXPECT_FALSE(f.view->undoManager()->canUndo());
    f.view->undoManager()->redo();
    EXPECT_EQ(f.view->string(), "aXYf");
}

TEST(TextView, deletingBackPastWhatWasTypedUndoesToTheOriginalText)
{
    // One keystroke per turn, as a user types: the run of typing is one step however far it deletes.
    Fixture f("start");
    f.view->setSelectedRange(Range(5, 0));
    for (const char* keys : {"a", "b"}) {
        f.type(keys);
        nextTurn();
    }
    for (int i = 0; i < 4; ++i) {
        f.key(Qt::Key_Backspace);
        nextTurn();
    }
    // The four deletions take the typed "b" and "a" and then "t" and "r" of the original. The step
    // therefore has to remember characters that were there before the typing began.
    ASSERT_EQ(f.view->string(), "sta");
    f.view->undoManager()->undo();
    EXPECT_EQ(f.view->string(), "start");
    EXPECT_EQ(f.sel(), Range(5, 0));
    EXPECT_FALSE(f.view->undoManager()->canUndo());
}

TEST(TextView, textTypedRightAfterALinkIsNotPartOfIt)
{
    Fixture f("see link");
    const AttributeValue url(QUrl("https://example.com"));
    f.view->textStorage()->addAttribute(AttributeName::link, url, Range(4, 4));
    // The caret arrives after the link the way a user brings it there.
    f.view->setSelectedRange(Range(7, 0));
    // Moves over the last character of the link with the key, from 7 to 8, so the attributes for
    // typing are worked out as for a real caret move.
    f.key(Qt::Key_Right);
    ASSERT_EQ(f.sel(), Range(8, 0));
    f.type("ed");
    ASSERT_EQ(f.view->string(), "see linked");
    // The link still covers its own last character at 7, while the typed "e" and "d" at 8 and 9
    // carry none, so the link neither grows nor shrinks.
    EXPECT_EQ(f.view->textStorage()->attribute(AttributeName::link, 7), url);
    EXPECT_TRUE(f.view->textStorage()->attribute(AttributeName::link, 8).isEmpty());
    EXPECT_TRUE(f.view->textStorage()->attribute(AttributeName::link, 9).isEmpty());
}
