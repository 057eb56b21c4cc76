/*
 * Sends key events to a text view in a shown window and checks how the support view beside it
 * changes list indentation, font size, keyboard focus and text styling. The fixture places both
 * views in one content view, and the tests read results from the text view's string, selection and
 * storage. Font size steps come back through a callback that collects them in a vector. Calls to
 * update pass a focus token and a link colour; their effects are checked after the queued turns
 * have run, while restyling after an edit is expected without such a wait.
 */
#include "ViewTestSupport.h"

#include "app/MarkdownEditorSupportView.h"
#include "platform/foundation/TextStorage.h"
#include "platform/graphics/ParagraphStyle.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

using namespace velun;
using platform::Range;

namespace {

// A window holding an editable text view and the support view behind it, as the notes pane has them.
struct SupportViewTest : ::testing::Test {
    platform::Window window{QRectF(100, 100, 400, 300), platform::WindowStyle::titled};
    platform::TextView* textView = new platform::TextView(QRectF(0, 0, 400, 300));
    // Font size steps in the order they were reported, 1 for larger and -1 for smaller.
    std::vector<double> steps;
    platform::Color linkColor = platform::Color::srgb(0.2, 0.4, 0.6);
    MarkdownEditorSupportView* support = nullptr;

    SupportViewTest()
    {
        window.contentView()->addSubview(textView);
        support = new MarkdownEditorSupportView(platform::UUID(), linkColor, [this](double s) { steps.push_back(s); },
                                                window.contentView());
        window.makeKeyAndOrderFront();
        // Runs what construction and showing have queued, so that a focus request left from setup
        // cannot arrive in the middle of a test.
        test::runTurns();
    }

    void setText(const QString& text, qsizetype caret, qsizetype length = 0)
    {
        // The string goes first because the selection is given in positions of the new text.
        textView->setString(text);
        textView->setSelectedRange(Range(caret, length));
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(textView, key, modifiers);
    }
};

} // namespace

// A list line gains two spaces in front of its marker, up to six in all, and the caret moves along
// with the text. In "a\n1) one" the second line starts at 2, so the spaces go in there and a caret
// at 5 ends at 7. A caret at the very start of the line moves too, from 0 to 2.
TEST_F(SupportViewTest, TabIndentsListLinesByTwoSpaces)
{
    const struct {
        const char* name;
        QString text;
        qsizetype caret;
        QString expected;
        qsizetype expectedCaret;
    } cases[] = {
        {"bullet", QStringLiteral("- item"), 3, QStringLiteral("  - item"), 5},
        {"level 2 reaches level 3", QStringLiteral("    - item"), 8, QStringLiteral("      - item"), 10},
        {"level 3 stays", QStringLiteral("      - item"), 9, QStringLiteral("      - item"), 9},
        {"plain line", QStringLiteral("plain words"), 4, QStringLiteral("plain words"), 4},
        {"numbered with )", QStringLiteral("a\n1) one"), 5, QStringLiteral("a\n  1) one"), 7},
        {"numbered with .", QStringLiteral("12. twelve"), 0, QStringLiteral("  12. twelve"), 2},
        {"ticked task", QStringLiteral("- [x] done"), 7, QStringLiteral("  - [x] done"), 9},
        {"dash without a space", QStringLiteral("-x"), 1, QStringLiteral("-x"), 1},
        {"marker alone on its line", QStringLiteral("-\nnext"), 1, QStringLiteral("  -\nnext"), 3},
    };
    for (const auto& c : cases) {
        setText(c.text, c.caret);
        key(Qt::Key_Tab);
        // Where no indentation is due the text must stay exactly as it was, so the Tab is not
        // typed as a character either.
        EXPECT_EQ(textView->string(), c.expected) << c.name;
        EXPECT_EQ(textView->selectedRange(), Range(c.expectedCaret, 0)) << c.name;
    }
}

// One leading tab or up to two spaces are removed from a list line, and the selection shifts back
// but stops at the line's start. In "top\n  - a" the second line starts at 4; a caret at 5 less
// two would be 3, on the line above, so it is held at 4.
TEST_F(SupportViewTest, ShiftTabOutdentsAndNeverMovesTheCaretToThePreviousLine)
{
    const struct {
        const char* name;
        QString text;
        Range selection;
        QString expected;
        // Both ends of a selection shift separately. Over "top\n  - abc", location 5 and length 5
        // end at 10; the start is held at 4 and the end becomes 8, which leaves a length of 4.
        Range expectedSelection;
    } cases[] = {
        {"leading tab", QStringLiteral("\t- a"), Range(3, 0), QStringLiteral("- a"), Range(2, 0)},
        {"three spaces lose two", QStringLiteral("   - a"), Range(5, 0), QStringLiteral(" - a"), Range(3, 0)},
        {"no indentation", QStringLiteral("- a"), Range(2, 0), QStringLiteral("- a"), Range(2, 0)},
        {"plain line", QStringLiteral("  words"), Range(4, 0), QStringLiteral("  words"), Range(4, 0)},
        {"caret inside the indentation stays on its line", QStringLiteral("top\n  - a"), Range(5, 0),
         QStringLiteral("top\n- a"), Range(4, 0)},
        {"caret at the line start stays there", QStringLiteral("top\n  - a"), Range(4, 0), QStringLiteral("top\n- a"),
         Range(4, 0)},
        {"a selection from the indentation into the text", QStringLiteral("top\n  - abc"), Range(5, 5),
         QStringLiteral("top\n- abc"), Range(4, 4)},
        {"a selection over two lines outdents the first", QStringLiteral("  - a\n  - b"), Range(4, 6),
         QStringLiteral("- a\n  - b"), Range(2, 6)},
    };
    for (const auto& c : cases) {
        setText(c.text, c.selection.location, c.selection.length);
        // Qt reports Shift+Tab as its own key, Key_Backtab, with the Shift modifier still set.
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(textView->string(), c.expected) << c.name;
        EXPECT_EQ(textView->selectedRange(), c.expectedSelection) << c.name;
    }
}

TEST_F(SupportViewTest, CommandWithPlusEqualsOrMinusStepsTheFontSize)
{
    setText(QStringLiteral("text"), 4);
    // Qt's Control is the Command key here.
    key(Qt::Key_Equal, Qt::ControlModifier);
    // On many keyboards plus is typed with Shift on the equals key, so both key codes must step up
    // and Shift must not prevent it.
    key(Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    key(Qt::Key_Minus, Qt::ControlModifier);
    // An additional Alt does not stop the step.
    key(Qt::Key_Minus, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(steps, (std::vector<double>{1, 1, -1, -1}));
    EXPECT_EQ(textView->string(), QStringLiteral("text"));

    // Without Command, or with another key, nothing is taken.
    key(Qt::Key_Minus);
    key(Qt::Key_K, Qt::ControlModifier);
    // Still four steps: the plain minus was typed into the text at the caret, and Command-K gave
    // no step.
    EXPECT_EQ(steps.size(), 4u);
    EXPECT_EQ(textView->string(), QStringLiteral("text-"));
}

TEST_F(SupportViewTest, TabWithCommandOrAnotherWindowIsNotTaken)
{
    setText(QStringLiteral("- item"), 3);
    // Command-Tab goes on to the editor, which does what it does with it; the line is not indented.
    key(Qt::Key_Tab, Qt::ControlModifier);
    // Only the missing indentation is checked, since what the editor itself does with this key is
    // not the support view's concern.
    EXPECT_FALSE(textView->string().startsWith(QStringLiteral("  ")));
    // Taken after Command-Tab, so the comparison at the end covers just the keys sent to the
    // second window.
    const QString before = textView->string();

    // A second window with a text view of its own: the support view leaves its keys alone.
    platform::Window other(QRectF(600, 100, 300, 200), platform::WindowStyle::titled);
    auto* otherText = new platform::TextView(QRectF(0, 0, 300, 200));
    other.contentView()->addSubview(otherText);
    other.makeKeyAndOrderFront();
    otherText->setString(QStringLiteral("- other"));
    otherText->setSelectedRange(Range(3, 0));
    QTest::keyClick(otherText, Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(otherText, Qt::Key_Tab);
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(textView->string(), before);
    // The text starts as a list line that a handled Tab would have indented to exactly this
    // string.
    EXPECT_NE(otherText->string(), QStringLiteral("  - other"));
}

TEST_F(SupportViewTest, FocusesTheEditorOneTurnAfterANewToken)
{
    auto* field = new platform::View(QRectF(0, 0, 10, 10));
    window.contentView()->addSubview(field);
    // Takes the keyboard away from the text view, so that regaining it can only come from the
    // update below.
    window.makeFirstResponder(nullptr);
    // A freshly made UUID is a token the support view has not seen, which is what asks for focus.
    support->update(platform::UUID(), linkColor, {});
    // Focus must not move inside update itself; it follows on the next turn.
    EXPECT_FALSE(textView->isFirstResponder());
    test::runTurns();
    EXPECT_TRUE(textView->isFirstResponder());

    // The same token again does not take the keyboard back.
    const platform::UUID token = platform::UUID();
    support->update(token, linkColor, {});
    test::runTurns();
    // The first update with this token has already used it up. Clearing the responder shows
    // whether repeating the token would ask for focus again.
    window.makeFirstResponder(nullptr);
    support->update(token, linkColor, {});
    test::runTurns();
    EXPECT_FALSE(textView->isFirstResponder());
}

TEST_F(SupportViewTest, LinksTakeTheLinkColourAlsoAfterTyping)
{
    setText(QStringLiteral("see [site](https://a.example) and more"), 0);
    platform::TextStorage* storage = textView->textStorage();
    // The link covers positions 4 to 27, so position 5 lies inside it and position 30, in "and",
    // lies outside.
    storage->addAttribute(platform::AttributeName::link, QUrl(QStringLiteral("https://a.example")), Range(4, 24));
    support->update(platform::UUID(), linkColor, {});
    test::runTurns();
    EXPECT_EQ(storage->attribute(platform::AttributeName::foregroundColor, 5).colorValue(), linkColor);
    EXPECT_FALSE(storage->attribute(platform::AttributeName::foregroundColor, 30).colorValue() == linkColor);
    const platform::Attributes linkAttributes = textView->linkTextAttributes();
    EXPECT_EQ(linkAttributes.size(), 2);
    EXPECT_EQ(linkAttributes.value(platform::AttributeName::underlineStyle).intValue(), 1);

    // A link added later is recoloured once the text changes.
    storage->addAttribute(platform::AttributeName::link, QUrl(QStringLiteral("https://b.example")), Range(33, 4));
    textView->setSelectedRange(Range(0, 0));
    // One character at the front moves the new link from 33..36 to 34..37, so position 35 is
    // inside it. There is no update call here: the edit alone has to bring the recolouring.
    textView->insertText(QStringLiteral("x"));
    EXPECT_EQ(storage->attribute(platform::AttributeName::foregroundColor, 35).colorValue(), linkColor);
}

// An indent of 18 is what marks a paragraph as list styling to be compacted. Lines are then
// indented by level, and the spaces typed before a nested marker are subtracted, because they
// already take up width. Lines without a list marker, or with a different indent, keep their
// style.
TEST_F(SupportViewTest, ListParagraphsAreCompactedToEighteenPointsALevel)
{
    const QString text = QStringLiteral("- top item\n  - nested item\nplain\n- [ ] task");
    setText(text, 0);
    platform::TextStorage* storage = textView->textStorage();
    const platform::Font font = platform::Font::systemFont(14);
    platform::ParagraphStyle listStyle;
    listStyle.firstLineHeadIndent = 18;
    listStyle.headIndent = 30;
    platform::ParagraphStyle otherStyle;
    otherStyle.firstLineHeadIndent = 5;
    // The expected indents are measured with this font, so the text has to carry it too.
    storage->addAttribute(platform::AttributeName::font, font, Range(0, text.size()));
    storage->addAttribute(platform::AttributeName::paragraphStyle, listStyle, Range(0, text.size()));
    // The last line carries another indent: not the engine's list styling, so it is left alone.
    storage->addAttribute(platform::AttributeName::paragraphStyle, otherStyle, Range(34, text.size() - 34));

    support->update(platform::UUID(), linkColor, {});
    test::runTurns();

    // Reads the storage afresh on each call, so it also serves for the check after the later edit.
    auto styleAt = [&](qsizetype index) {
        return storage->attribute(platform::AttributeName::paragraphStyle, index).paragraphStyleValue().value();
    };
    EXPECT_DOUBLE_EQ(styleAt(0).firstLineHeadIndent, 0);
    EXPECT_DOUBLE_EQ(styleAt(0).headIndent, font.width(QStringLiteral("- ")));
    const double twoSpaces = font.width(QStringLiteral("  "));
    // The nested line starts at 18 less the width of its two spaces; drawing those spaces then
    // puts the marker at exactly 18.
    EXPECT_DOUBLE_EQ(styleAt(14).firstLineHeadIndent, 18 - twoSpaces);
    // Wrapped lines have no typed spaces in front, so they start where the text after the marker
    // begins: 18 plus the width of "- ".
    EXPECT_DOUBLE_EQ(styleAt(14).headIndent, 18 + font.width(QStringLiteral("  - ")) - twoSpaces);
    EXPECT_DOUBLE_EQ(styleAt(27).firstLineHeadIndent, 18); // "plain" is no list line
    EXPECT_DOUBLE_EQ(styleAt(36).firstLineHeadIndent, 5);

    // An edit that restores the engine's indent on a line is compacted again at once.
    storage->addAttribute(platform::AttributeName::paragraphStyle, listStyle, Range(0, 10));
    EXPECT_DOUBLE_EQ(styleAt(0).firstLineHeadIndent, 0);
}
