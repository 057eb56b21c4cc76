// The editor's Markdown commands on a hosted editor: bold and italic toggles, headings, list
// prefixes and the Shift-Tab outdent, each undone back to the text it started from; the context
// menu's submenus and their validation; the bus requests.

#include "EditorHostSupport.h"

#include "platform/ui/Menu.h"
#include "platform/ui/UndoManager.h"

#include <gtest/gtest.h>

#include <functional>

using editorhost::Host;
using editorhost::nextTurns;
using platform::Range;

namespace {

using Command = std::function<void(md::NativeTextViewCoordinator &)>;

// Each row drives one command on an editor of its own. A row whose expected text equals its text
// states that the command leaves the text alone; its expectedSelection still counts, since a
// command may move the selection without editing.
struct CommandCase {
    const char *name;
    QString text;
    Range selection;
    Command command;
    QString expected;
    Range expectedSelection;
};

const Command bold = [](md::NativeTextViewCoordinator &c) { c.toggleBold(); };
const Command italic = [](md::NativeTextViewCoordinator &c) { c.toggleItalic(); };
// A function instead of a constant because the level varies. The level is captured by value, so
// the command stays valid after the loop that built it has moved on.
Command heading(int level)
{
    return [level](md::NativeTextViewCoordinator &c) { c.applyHeading(level); };
}
const Command bullet = [](md::NativeTextViewCoordinator &c) { c.didMarkdownUnorderedList(nullptr); };
const Command numbered = [](md::NativeTextViewCoordinator &c) { c.didMarkdownOrderedList(nullptr); };

// Runs each row on a fresh host, so no undo step or caret carries over from the row before. Text
// and selection are read straight after the command, while the binding is read only after
// nextTurns.
void runCommandCases(const std::vector<CommandCase> &cases)
{
    for (const CommandCase &c : cases) {
        SCOPED_TRACE(c.name);
        Host host(c.text);
        host.select(c.selection.location, c.selection.length);
        c.command(host.coordinator());
        EXPECT_EQ(host.view().string(), c.expected);
        EXPECT_EQ(host.view().selectedRange(), c.expectedSelection);
        nextTurns();
        EXPECT_EQ(host.text.value(), c.expected) << "the binding follows the edit";
        // An unchanged text leaves no edit of this row to take back, so undo is called only after
        // a real change.
        if (c.expected != c.text) {
            host.view().undoManager()->undo();
            EXPECT_EQ(host.view().string(), c.text) << "one undo step restores the text";
        }
    }
}

// Cut and Spelling stand on either side of Font, so a caller can tell where the replacement for
// Font was put and that its neighbours stayed.
std::shared_ptr<platform::Menu> proposedMenu()
{
    auto menu = std::make_shared<platform::Menu>();
    menu->addItem(QStringLiteral("Cut"), QStringLiteral("cut:"));
    auto font = menu->addItem(QStringLiteral("Font"), QString());
    font->setSubmenu(std::make_shared<platform::Menu>(QStringLiteral("Font")));
    menu->addItem(QStringLiteral("Spelling"), QString());
    return menu;
}

std::shared_ptr<platform::MenuItem> submenuItem(platform::Menu &menu, const QString &parent, const QString &title)
{
    const auto item = menu.itemWithTitle(parent);
    return item && item->submenu() ? item->submenu()->itemWithTitle(title) : nullptr;
}

} // namespace

TEST(FormattingCommands, BoldAndItalicToggle)
{
    // In "a **bold** b" the markers take positions 2, 3, 8 and 9, so carets 2 to 10 cover both
    // outer edges. Each caret gives the same text with the bare word selected: the word moves from
    // 4 to 2 as the two opening asterisks go.
    std::vector<CommandCase> cases;
    // Every caret position from just before the first marker to just after the last is inside.
    for (qsizetype caret = 2; caret <= 10; ++caret)
        cases.push_back({"caret around a bold span", QStringLiteral("a **bold** b"), Range(caret, 0), bold,
                         QStringLiteral("a bold b"), Range(2, 4)});
    // Worked through: "***both***" loses two asterisks a side for bold and one for italic, so its
    // word then starts at 1 or 2. In "  word " the blanks stay outside, the markers go in at 2 and
    // the word lands at 4. With no word selected the caret ends between the markers: blanks at 1
    // to 3 put four asterisks at 4 and the caret at 4 + 2 = 6.
    const std::vector<CommandCase> more = {
        {"selection inside a bold span", QStringLiteral("**bold**"), Range(3, 2), bold, QStringLiteral("bold"),
         Range(0, 4)},
        {"italic span loses its markers", QStringLiteral("x *it* y"), Range(4, 0), italic, QStringLiteral("x it y"),
         Range(2, 2)},
        {"bold-italic keeps italic", QStringLiteral("***both***"), Range(5, 0), bold, QStringLiteral("*both*"),
         Range(1, 4)},
        {"bold-italic keeps bold", QStringLiteral("***both***"), Range(5, 0), italic, QStringLiteral("**both**"),
         Range(2, 4)},
        {"the markers hug the words", QStringLiteral("  word "), Range(0, 7), bold, QStringLiteral("  **word** "),
         Range(4, 4)},
        {"a selection around a token wraps it", QStringLiteral("x *i* y"), Range(0, 7), bold,
         QStringLiteral("**x *i* y**"), Range(2, 7)},
        {"a selection across two tokens wraps it", QStringLiteral("**a** and **b**"), Range(2, 11), bold,
         QStringLiteral("****a** and **b****"), Range(4, 11)},
        {"italic wrap over lines keeps the line breaks outside", QStringLiteral("one\ntwo\n"), Range(0, 8), italic,
         QStringLiteral("*one\ntwo*\n"), Range(1, 7)},
        {"a caret gets four asterisks", QStringLiteral("ab"), Range(1, 0), bold, QStringLiteral("a****b"), Range(3, 0)},
        {"a caret gets two asterisks", QStringLiteral("ab"), Range(1, 0), italic, QStringLiteral("a**b"), Range(2, 0)},
        // Only blanks selected: the markers go after them and the blanks are not written twice.
        {"blank selection is not duplicated", QStringLiteral("a   b"), Range(1, 3), bold, QStringLiteral("a   ****b"),
         Range(6, 0)},
        {"blank lines are not duplicated", QStringLiteral("a\n\nb"), Range(1, 2), italic, QStringLiteral("a\n\n**b"),
         Range(4, 0)},
    };
    cases.insert(cases.end(), more.begin(), more.end());
    runCommandCases(cases);
}

TEST(FormattingCommands, HeadingsAndListPrefixes)
{
    // The prefix is as many hashes as the level and one space, so the title starts at level + 1:
    // at level 3, "### Title" has five characters selected from 4.
    std::vector<CommandCase> cases;
    for (int level = 1; level <= 6; ++level)
        cases.push_back({"every level", QStringLiteral("Title"), Range(2, 0), heading(level),
                         QString(level, u'#') + QStringLiteral(" Title"), Range(level + 1, 5)});
    // A heading drops the indentation, but a list prefix goes in front of it: "  a" becomes "1.
    // a" with all three old characters selected. A selection over two lines gets one prefix, at
    // the first line. In the second-line row the line starts at 4, so "### " puts the content at
    // 8. A bullet on a bullet edits nothing but still selects the content.
    const std::vector<CommandCase> more = {
        {"indentation, old level and trailing spaces go; the line break stays",
         QStringLiteral("  # Title  \nnext"), Range(4, 0), heading(2), QStringLiteral("## Title\nnext"), Range(3, 5)},
        {"other markers stay in the content", QStringLiteral("- a"), Range(0, 0), heading(2), QStringLiteral("## - a"),
         Range(3, 3)},
        {"a selection over lines takes them as one", QStringLiteral("a\nb\nc"), Range(0, 3), heading(1),
         QStringLiteral("# a\nb\nc"), Range(2, 3)},
        {"the second line", QStringLiteral("one\ntwo"), Range(5, 0), heading(3), QStringLiteral("one\n### two"),
         Range(8, 3)},
        {"level 0 does nothing", QStringLiteral("Title"), Range(0, 0), heading(0), QStringLiteral("Title"), Range(0, 0)},
        {"level 7 does nothing", QStringLiteral("Title"), Range(0, 0), heading(7), QStringLiteral("Title"), Range(0, 0)},
        {"bullet", QStringLiteral("text"), Range(1, 0), bullet, QStringLiteral("- text"), Range(2, 4)},
        {"bullet keeps the line break", QStringLiteral("a\nb"), Range(0, 0), bullet, QStringLiteral("- a\nb"),
         Range(2, 1)},
        {"bullet on a bullet stays", QStringLiteral("- a"), Range(2, 0), bullet, QStringLiteral("- a"), Range(2, 1)},
        {"numbered on a bullet keeps it", QStringLiteral("- a"), Range(2, 0), numbered, QStringLiteral("1. - a"),
         Range(3, 3)},
        {"indentation stays", QStringLiteral("  a"), Range(0, 0), numbered, QStringLiteral("1.   a"), Range(3, 3)},
    };
    cases.insert(cases.end(), more.begin(), more.end());
    runCommandCases(cases);
}

TEST(FormattingCommands, ShiftTabOutdent)
{
    // handled is what the coordinator returns for the key. It can be true with the text unchanged,
    // when the line is a list item that can't move further out.
    struct Case {
        const char *name;
        QString text;
        qsizetype caret;
        bool handled;
        QString expected;
        qsizetype expectedCaret;
    };
    // One step is a tab or two spaces: four spaces become two, three become one, and a single
    // space counts as no level at all. The caret moves back by what was removed, 7 to 5 for two
    // spaces, but not past its line's start: with the caret at 3 on a line starting at 2, 3 - 2 =
    // 1 would be on the line before, so it stops at 2.
    const std::vector<Case> cases = {
        {"a tab goes", QStringLiteral("\t- a"), 4, true, QStringLiteral("- a"), 3},
        {"four spaces lose two", QStringLiteral("    - a"), 7, true, QStringLiteral("  - a"), 5},
        {"three spaces lose two", QStringLiteral("   - a"), 6, true, QStringLiteral(" - a"), 4},
        {"numbered item", QStringLiteral("\t12. a"), 6, true, QStringLiteral("12. a"), 5},
        {"level 0 is handled unchanged", QStringLiteral(" - a"), 4, true, QStringLiteral(" - a"), 4},
        {"a bullet at its base tab is handled unchanged", QStringLiteral("\t• a"), 4, true, QStringLiteral("\t• a"), 4},
        {"a bullet two tabs in loses one", QStringLiteral("\t\t• a"), 5, true, QStringLiteral("\t• a"), 4},
        {"a tab-indented plain line", QStringLiteral("\tplain"), 6, true, QStringLiteral("plain"), 5},
        {"a plain line is not handled", QStringLiteral("plain"), 3, false, QStringLiteral("plain"), 3},
        {"the caret at the document start stays", QStringLiteral("\t- a"), 0, true, QStringLiteral("- a"), 0},
        // Inside the removed indentation the caret goes to the line start, not the line before.
        {"a caret inside the indentation", QStringLiteral("x\n    - a"), 3, true, QStringLiteral("x\n  - a"), 2},
        {"a caret on the second line", QStringLiteral("x\n\t- a"), 6, true, QStringLiteral("x\n- a"), 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Host host(c.text);
        host.select(c.caret);
        EXPECT_EQ(host.coordinator().textViewDoCommandBySelector(host.view(), QStringLiteral("insertBacktab:")),
                  c.handled);
        EXPECT_EQ(host.view().string(), c.expected);
        EXPECT_EQ(host.view().selectedRange(), Range(c.expectedCaret, 0));
        if (c.expected != c.text) {
            host.view().undoManager()->undo();
            EXPECT_EQ(host.view().string(), c.text);
        }
    }
}

TEST(FormattingCommands, RefusedEditChangesNothing)
{
    Host host(QStringLiteral("**b** text"));
    host.view().setEditable(false);
    // The caret at 2 is inside the bold span, so toggleBold would have markers to remove if the
    // view accepted edits.
    host.select(2);
    host.coordinator().toggleBold();
    host.coordinator().applyHeading(2);
    host.coordinator().applyListPrefix(QStringLiteral("- "));
    nextTurns();
    EXPECT_EQ(host.view().string(), QStringLiteral("**b** text"));
    EXPECT_EQ(host.text.value(), QStringLiteral("**b** text"));
    EXPECT_EQ(host.view().selectedRange(), Range(2, 0));
}

TEST(FormattingCommands, ContextMenuReplacesFont)
{
    Host host(QStringLiteral("text"));
    md::NativeTextViewCoordinator &coordinator = host.coordinator();
    const std::shared_ptr<platform::Menu> proposed = proposedMenu();
    const std::shared_ptr<platform::Menu> menu
        = coordinator.textViewMenuForEvent(host.view(), proposed, platform::Event{}, 0);
    std::vector<QString> titles;
    for (const auto &item : menu->items())
        titles.push_back(item->isSeparatorItem() ? QStringLiteral("-") : item->title);
    // Font gives way in place to three submenus and a separator, so three entries become 3 - 1 + 4
    // = 6.
    EXPECT_EQ(titles, (std::vector<QString>{"Cut", "Format", "Heading", "Lists", "-", "Spelling"}));
    EXPECT_EQ(proposed->numberOfItems(), 3) << "the proposed menu is left as it was";

    // tag carries the heading level, which tells the three heading items apart for the action they
    // share; the other items leave it at 0.
    struct Leaf {
        QString parent, title, action;
        int tag;
    };
    const std::vector<Leaf> leaves = {
        {"Format", "Bold", "didMarkdownBold:", 0},          {"Format", "Italic", "didMarkdownItalic:", 0},
        {"Heading", "H1", "didMarkdownHeading:", 1},        {"Heading", "H2", "didMarkdownHeading:", 2},
        {"Heading", "H3", "didMarkdownHeading:", 3},        {"Lists", "Bullet", "didMarkdownUnorderedList:", 0},
        {"Lists", "Numbered", "didMarkdownOrderedList:", 0},
    };
    for (const Leaf &leaf : leaves) {
        SCOPED_TRACE(leaf.title.toStdString());
        const auto parent = menu->itemWithTitle(leaf.parent);
        ASSERT_TRUE(parent && parent->submenu());
        EXPECT_TRUE(parent->action.isEmpty());
        EXPECT_EQ(parent->submenu()->title, leaf.parent);
        const auto item = parent->submenu()->itemWithTitle(leaf.title);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->action, leaf.action);
        EXPECT_EQ(item->tag, leaf.tag);
        EXPECT_TRUE(item->keyEquivalent.isEmpty());
        // The item's target is compared as a platform::ActionTarget pointer. The cast converts the
        // coordinator's address to that base type, so both sides are the same kind of pointer.
        EXPECT_EQ(item->target(), static_cast<platform::ActionTarget *>(&coordinator));
    }
    // The loop above proves that H1 to H3 exist; the count proves that no further level is
    // offered.
    EXPECT_EQ(menu->itemWithTitle("Heading")->submenu()->numberOfItems(), 3);

    auto plain = std::make_shared<platform::Menu>();
    plain->addItem(QStringLiteral("Copy"), QStringLiteral("copy:"));
    const auto unchanged = coordinator.textViewMenuForEvent(host.view(), plain, platform::Event{}, 0);
    ASSERT_EQ(unchanged->numberOfItems(), 1);
    EXPECT_EQ(unchanged->itemAt(0)->title, QStringLiteral("Copy"));

    // The text view's own menu gets the submenus too, and choosing an item runs the command.
    const auto shown = host.view().menuForEvent(platform::Event{});
    ASSERT_TRUE(shown);
    EXPECT_LT(shown->indexOfItemWithTitle(QStringLiteral("Font")), 0);
    const auto h2 = submenuItem(*shown, QStringLiteral("Heading"), QStringLiteral("H2"));
    ASSERT_TRUE(h2);
    // Runs the item as a click would: the handler is reached through the item's target and action,
    // and tag 2 gives the two hashes.
    platform::Menu::performAction(*h2);
    EXPECT_EQ(host.view().string(), QStringLiteral("## text"));
}

TEST(FormattingCommands, MenuValidation)
{
    // state is compared for the Format rows alone; the value given in the heading and list rows is
    // not read.
    struct Case {
        const char *name;
        QString text;
        Range selection;
        QString parent, title;
        bool enabled;
        platform::ControlState state;
    };
    using platform::ControlState;
    // A marker's outer edge counts as inside, as it does for the toggle: the caret at 2 in "a
    // **bold** b" checks Bold. Among the headings only the line's exact level is disabled, so H2
    // stays enabled on "#" and "###". The list rows depend on the marker: "1." disables Numbered,
    // yet on "2." Bullet stays enabled.
    const std::vector<Case> cases = {
        {"inside bold", "a **bold** b", Range(2, 0), "Format", "Bold", true, ControlState::on},
        {"bold not italic", "a **bold** b", Range(4, 0), "Format", "Italic", true, ControlState::off},
        {"outside bold", "a **bold** b", Range(0, 0), "Format", "Bold", true, ControlState::off},
        {"bold-italic checks bold", "***both***", Range(4, 0), "Format", "Bold", true, ControlState::on},
        {"bold-italic checks italic", "***both***", Range(4, 0), "Format", "Italic", true, ControlState::on},
        {"the line's own level is disabled", "## Title", Range(3, 0), "Heading", "H2", false, ControlState::off},
        {"another level is enabled", "# Title", Range(3, 0), "Heading", "H2", true, ControlState::off},
        {"a deeper level is enabled", "### Title", Range(3, 0), "Heading", "H2", true, ControlState::off},
        {"H1 on a first-level heading", "# Title", Range(3, 0), "Heading", "H1", false, ControlState::off},
        {"dash item", "- a", Range(2, 0), "Lists", "Bullet", false, ControlState::off},
        {"star item", "* a", Range(2, 0), "Lists", "Numbered", false, ControlState::off},
        {"plus item", "+ a", Range(2, 0), "Lists", "Bullet", false, ControlState::off},
        {"tab bullet item", "\t• a", Range(2, 0), "Lists", "Bullet", false, ControlState::off},
        {"first numbered item", "1. a", Range(2, 0), "Lists", "Numbered", false, ControlState::off},
        {"second numbered item", "2. x", Range(2, 0), "Lists", "Bullet", true, ControlState::off},
        {"plain line", "text", Range(2, 0), "Lists", "Numbered", true, ControlState::off},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Host host(c.text);
        host.select(c.selection.location, c.selection.length);
        const auto menu = host.coordinator().textViewMenuForEvent(host.view(), proposedMenu(), platform::Event{}, 0);
        const auto item = submenuItem(*menu, c.parent, c.title);
        ASSERT_TRUE(item);
        // mixed is neither of the results a Format row expects, so a validation that writes no
        // state is caught there, and one that writes on or off to a heading or list item is caught
        // too.
        item->state = platform::ControlState::mixed;
        EXPECT_EQ(platform::Menu::validate(*item), c.enabled);
        if (c.parent == QStringLiteral("Format"))
            EXPECT_EQ(item->state, c.state);
        else
            EXPECT_EQ(item->state, platform::ControlState::mixed) << "heading and list items leave the state";
    }
}

TEST(FormattingCommands, BusRequests)
{
    // Both hosts get these names, so one post reaches both editors and each applies it at its own
    // selection.
    md::MarkdownEditorConfiguration configuration = md::MarkdownEditorConfiguration::defaultValue();
    configuration.services.bus.applyBoldRequest = QStringLiteral("test.cmd.bold");
    configuration.services.bus.applyItalicRequest = QStringLiteral("test.cmd.italic");
    configuration.services.bus.applyHeadingRequest = QStringLiteral("test.cmd.heading");
    Host first(QStringLiteral("one\ntwo"), configuration);
    Host second(QStringLiteral("three"), configuration);
    first.select(5);
    second.select(1);
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();

    center.post(QStringLiteral("test.cmd.heading"), nullptr, {{QStringLiteral("level"), 2}});
    EXPECT_EQ(first.view().string(), QStringLiteral("one\n## two"));
    EXPECT_EQ(second.view().string(), QStringLiteral("## three")) << "every observing editor applies it";

    // Levels that are not integers or not heading levels change nothing.
    for (const QVariant &level : {QVariant(QStringLiteral("2")), QVariant(0), QVariant(-3), QVariant(7),
                                  QVariant(qlonglong(1) << 40), QVariant(2.0), QVariant()}) {
        SCOPED_TRACE(level.toString().toStdString());
        QVariantMap info;
        // An invalid QVariant stands for a request without the entry: the key is left out
        // altogether. The other values include the text "2" and the double 2.0, which would both
        // convert to a valid level and are still refused.
        if (level.isValid())
            info.insert(QStringLiteral("level"), level);
        center.post(QStringLiteral("test.cmd.heading"), nullptr, info);
        EXPECT_EQ(second.view().string(), QStringLiteral("## three"));
    }

    // Selects "three" after "## ". The italic request below relies on bold leaving the word itself
    // selected, now at 5, so its asterisks go inside the bold ones.
    second.select(3, 5);
    center.post(QStringLiteral("test.cmd.bold"));
    EXPECT_EQ(second.view().string(), QStringLiteral("## **three**"));
    center.post(QStringLiteral("test.cmd.italic"));
    EXPECT_EQ(second.view().string(), QStringLiteral("## ***three***"));
}
