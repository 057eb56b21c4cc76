// The undo manager's grouping and replay, the menu model and its validation, and the pasteboard.
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActionTarget.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/UndoManager.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Running the pending events ends the current event turn, which closes the undo group opened
// during it. Tests call this to make the next registration start a new group.
void nextTurn()
{
    QCoreApplication::processEvents();
}

// A value the undo actions change back and forth, each action registering its inverse.
struct Counter {
    UndoManager& undo;
    int value = 0;
    void add(int n)
    {
        value += n;
        // The inverse goes back through add, so replaying it registers its own inverse. Undoing
        // add(10) calls add(-10), which registers add(10) for redo. Passing this as the target
        // ties the record to this counter.
        undo.registerUndo([this, n] { add(-n); }, this);
    }
};

} // namespace

TEST(UndoManager, groupsByEventTurnAndReplaysThroughTheOtherStack)
{
    UndoManager undo;
    Counter c{undo};
    c.add(1);
    c.add(2); // same turn: one group
    undo.setActionName("Typing");
    nextTurn();
    c.add(10);
    nextTurn();
    // The newest group holds only add(10) and was never named. "Typing" belongs to the older group
    // and shows once the newer one is undone.
    EXPECT_EQ(undo.undoActionName(), "");
    undo.undo();
    // The value was 1 + 2 + 10 = 13, and one undo takes back only the last turn's 10.
    EXPECT_EQ(c.value, 3);
    EXPECT_EQ(undo.undoActionName(), "Typing");
    EXPECT_EQ(undo.undoMenuItemTitle(), "Undo Typing");
    undo.undo();
    EXPECT_EQ(c.value, 0);
    EXPECT_FALSE(undo.canUndo());
    ASSERT_TRUE(undo.canRedo());
    EXPECT_EQ(undo.redoActionName(), "Typing");
    undo.redo();
    EXPECT_EQ(c.value, 3);
    undo.redo();
    EXPECT_EQ(c.value, 13);
    // A new change after an undo drops the redo stack.
    undo.undo();
    // The undo just before took the value from 13 to 3 and left add(10) ready to redo. Registering
    // outside a replay discards that record.
    c.add(5);
    EXPECT_FALSE(undo.canRedo());
}

TEST(UndoManager, flagsAreSetOnlyWhileReplayingAndExplicitGroupsNest)
{
    UndoManager undo;
    // With event grouping off, the begin and end calls alone mark the groups, so this test never
    // needs nextTurn().
    undo.setGroupsByEvent(false);
    bool sawUndoing = false, sawRedoing = false;
    // The closure captures registerToggle by reference so that it can register itself again on
    // each replay, which gives redo something to run. The flags are latched with ||, so a later
    // replay cannot clear what an earlier one saw.
    std::function<void()> registerToggle = [&] {
        undo.registerUndo([&] {
            sawUndoing = sawUndoing || undo.isUndoing();
            sawRedoing = sawRedoing || undo.isRedoing();
            registerToggle();
        });
    };
    undo.beginUndoGrouping();
    undo.beginUndoGrouping();
    registerToggle();
    // Closing the inner group leaves the outer one open, so both records land in one group and a
    // single undo replays them together.
    undo.endUndoGrouping();
    registerToggle();
    undo.setActionName("Both");
    undo.endUndoGrouping();
    EXPECT_FALSE(undo.isUndoing());
    undo.undo();
    EXPECT_TRUE(sawUndoing);
    EXPECT_FALSE(undo.isUndoing());
    undo.redo();
    EXPECT_TRUE(sawRedoing);
    // The name was set before the undo, so it has to travel to the redo stack and back with its
    // group.
    EXPECT_EQ(undo.undoActionName(), "Both");

    undo.removeAllActions();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
}

TEST(UndoManager, disabledRegistrationAndRemovalByTarget)
{
    UndoManager undo;
    int a = 0, b = 0;
    undo.disableUndoRegistration();
    undo.registerUndo([&] { ++a; }, &a);
    undo.enableUndoRegistration();
    undo.registerUndo([&] { ++a; }, &a);
    undo.registerUndo([&] { ++b; }, &b);
    nextTurn();
    // Both targets share one event group. Removing by target takes out only the records for a, and
    // the group survives with b's record, so undo still has something to run.
    undo.removeAllActionsWithTarget(&a);
    undo.undo();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
}

namespace {

// Text that only its own inverse steps can take back: removing a character checks that it is the
// last one, so replaying a group in any order but the reverse one leaves a "!" behind.
struct Letters {
    UndoManager& undo;
    QString text{};
    void append(QChar c)
    {
        text += c;
        undo.registerUndo([this, c] { removeLast(c); }, this);
    }
    void removeLast(QChar c)
    {
        // If "abc" were undone in forward order, removeLast('a') would find 'c' at the end and add
        // "!". This path also registers no inverse, so the failure stays visible in the text.
        if (!text.endsWith(c)) {
            text += u'!';
            return;
        }
        text.chop(1);
        // append and removeLast register each other, so a group can go back and forth any number
        // of times.
        undo.registerUndo([this, c] { append(c); }, this);
    }
};

} // namespace

TEST(UndoManager, aGroupOfSeveralRecordsIsUndoneInReverseAndRedoneInOrder)
{
    for (const bool byEvent : {true, false}) {
        SCOPED_TRACE(byEvent ? "event group" : "explicit group");
        UndoManager undo;
        Letters letters{undo};
        if (!byEvent)
            undo.beginUndoGrouping();
        for (QChar c : QStringLiteral("abc"))
            letters.append(c);
        if (!byEvent)
            undo.endUndoGrouping();
        nextTurn();
        undo.undo();
        EXPECT_EQ(letters.text, "");
        EXPECT_FALSE(undo.canUndo());
        undo.redo();
        EXPECT_EQ(letters.text, "abc");
        // The second undo checks that redo registered its inverses in an order that can be
        // reversed again.
        undo.undo();
        EXPECT_EQ(letters.text, "");
    }
}

TEST(UndoManager, levelsOfUndoKeepExactlyThatManyOfTheNewestGroups)
{
    UndoManager undo;
    Letters letters{undo};
    undo.setLevelsOfUndo(3);
    for (QChar c : QStringLiteral("abcde")) {
        letters.append(c);
        nextTurn();
    }
    int undone = 0;
    while (undo.canUndo()) {
        undo.undo();
        ++undone;
    }
    EXPECT_EQ(undone, 3);
    // Five turns make five groups. The limit of 3 drops those for 'a' and 'b', so only 'e', 'd'
    // and 'c' can be taken back.
    EXPECT_EQ(letters.text, "ab");

    // Lowering the limit drops the oldest groups at once.
    while (undo.canRedo())
        undo.redo();
    ASSERT_EQ(letters.text, "abcde");
    undo.setLevelsOfUndo(1);
    undo.undo();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(letters.text, "abcd");
}

TEST(UndoManager, theGroupClosedNotificationComesOnceForEachOutermostGroupThatHoldsRecords)
{
    UndoManager undo;
    UndoManager other;
    int closed = 0;
    // The observer is bound to undo as the sender, so groups closed by other are not counted.
    auto token = NotificationCenter::defaultCenter().addObserver(UndoManager::didCloseUndoGroupNotification, &undo,
                                                                 [&](const Notification&) { ++closed; });
    Letters letters{undo};
    letters.append('a');
    letters.append('b');
    EXPECT_EQ(closed, 0); // the event group is still open
    nextTurn();
    EXPECT_EQ(closed, 1);

    undo.beginUndoGrouping();
    undo.beginUndoGrouping();
    letters.append('c');
    undo.endUndoGrouping();
    EXPECT_EQ(closed, 1); // a nested group folds into its parent
    undo.endUndoGrouping();
    EXPECT_EQ(closed, 2);

    undo.beginUndoGrouping();
    undo.endUndoGrouping(); // empty: dropped
    Letters elsewhere{other};
    elsewhere.append('x');
    nextTurn();
    EXPECT_EQ(closed, 2);
}

namespace {

struct Target : ActionTarget {
    QStringList performed;
    bool allowBold = true;
    bool respondsToAction(const QString& action) const override
    {
        return action == "bold:" || action == "italic:";
    }
    void performAction(const QString& action, MenuItem*) override { performed << action; }
    bool validateMenuItem(MenuItem& item) override
    {
        // The state is set whatever the verdict, so a disabled Bold item still shows as on.
        if (item.action == "bold:") {
            item.state = ControlState::on;
            return allowBold;
        }
        return true;
    }
};

} // namespace

TEST(Menu, modelCanBeEditedCopiedAndValidated)
{
    auto menu = std::make_shared<Menu>("Context");
    Target target;
    menu->addItem("Cut", "cut:");
    auto font = menu->addItem("Font", "");
    font->setSubmenu(std::make_shared<Menu>("Font"));
    auto bold = font->submenu()->addItem("Bold", "bold:");
    bold->setTarget(&target);
    menu->addItem(MenuItem::separatorItem());
    auto unknown = menu->addItem("Nobody", "noSuchAction:");
    unknown->setTarget(&target);

    EXPECT_EQ(menu->indexOfItemWithTitle("Font"), 1);
    auto copy = menu->copy();
    copy->removeItemAt(1);
    // Removing and inserting at the same index keeps the other items in place, so index 1 can be
    // compared directly between the copy and the original.
    copy->insertItem(std::make_shared<MenuItem>("Format", ""), 1);
    EXPECT_EQ(copy->itemAt(1)->title, "Format");
    EXPECT_EQ(menu->itemAt(1)->title, "Font"); // the original is untouched

    target.allowBold = false;
    // Bold sits inside the Font submenu, so update() has to descend into submenus to reach it.
    menu->update();
    EXPECT_FALSE(bold->isEnabled);
    EXPECT_EQ(bold->state, ControlState::on);
    EXPECT_FALSE(unknown->isEnabled); // its target does not take the action
    EXPECT_TRUE(font->isEnabled);     // opens a submenu

    // Choosing through the pop-up runs the item's action on its target.
    target.allowBold = true;
    // The interceptor supplies the chosen item in place of a user. It is set on the class, not on
    // this menu, so it is cleared afterwards to keep it from affecting later pop-ups.
    Menu::popUpInterceptor() = [&](Menu& shown) { return shown.itemWithTitle("Font")->submenu()->itemAt(0); };
    menu->popUp(QPointF(), nullptr);
    Menu::popUpInterceptor() = nullptr;
    EXPECT_EQ(target.performed, QStringList{"bold:"});
}

TEST(Menu, keyEquivalentRunsOnlyAfterValidation)
{
    Menu menu;
    Target target;
    auto bold = menu.addItem("Bold", "bold:", "b");
    bold->setTarget(&target);
    Event key = Event::make(EventType::keyDown, {}, ModifierFlag::command);
    key.charactersIgnoringModifiers = "b";
    target.allowBold = false;
    // The test never calls update(), so the key path itself has to ask the target. A refused item
    // leaves the key unhandled and performs nothing.
    EXPECT_FALSE(menu.performKeyEquivalent(key));
    EXPECT_TRUE(target.performed.isEmpty());
    target.allowBold = true;
    EXPECT_TRUE(menu.performKeyEquivalent(key));
    EXPECT_EQ(target.performed, QStringList{"bold:"});
}

TEST(Pasteboard, keepsTextHtmlFileUrlsAndImages)
{
    Pasteboard& board = Pasteboard::general();
    // The general pasteboard is shared, so its count may start anywhere and is only compared with
    // this earlier reading.
    const int before = board.changeCount();
    board.clearContents();
    EXPECT_FALSE(board.stringForType(PasteboardType::string).has_value());
    board.setString("plain");
    // Writing a second type adds to the contents, so the plain string must still be readable
    // beside the HTML.
    board.setString("<b>bold</b>", PasteboardType::html);
    EXPECT_GT(board.changeCount(), before);
    EXPECT_EQ(board.stringForType(PasteboardType::string), "plain");
    EXPECT_EQ(board.stringForType(PasteboardType::html), "<b>bold</b>");

    QTemporaryDir dir;
    const QUrl file = QUrl::fromLocalFile(dir.filePath("note.md"));
    board.clearContents();
    board.writeFileURLs({file, QUrl("https://example.com/a.png")});
    EXPECT_EQ(board.readURLs().size(), 2u);
    // Passing true keeps only file URLs, which leaves out the web address. The assertion guards
    // the front() call below against an empty list.
    ASSERT_EQ(board.readURLs(true).size(), 1u);
    EXPECT_EQ(board.readURLs(true).front(), file);

    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(Qt::red);
    board.clearContents();
    ASSERT_TRUE(board.writeImage(image));
    ASSERT_TRUE(board.dataForType(PasteboardType::png).has_value());
    const auto read = board.readImage();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->size(), QSize(4, 3));
}
