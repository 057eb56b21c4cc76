// The typing assistant on a real editor text view: typed text goes through the text view's
// change protocol, the assistant's own edits through it again, and undo takes each back.

#include "MarkdownEngine/MarkdownListHandler.h"
#include "MarkdownEngine/NativeTextView.h"
#include "MarkdownEngine/NativeTextViewCoordinator.h"
#include "QtPrinters.h"
#include "TypingTestSupport.h"
#include "platform/foundation/TextStorage.h"
#include "platform/ui/UndoManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace Qt::StringLiterals;
using namespace md;
using platform::Range;
using namespace typing_test;

// The rules themselves are tabled in test_list_handler.cpp, on the same kind of view.

TEST(TypingInTextView, BlockTokensKeepTheirLines)
{
    enterRows({
        {u"$$\nx\n$$¦", u"y", u"$$\nx\n$$\ny¦"},
        {u"$$\nx\n$$¦\nabc", u"y", u"$$\nx\n$$\ny¦abc"},
        {u"¦$$\nx\n$$", u"y", u"y¦\n$$\nx\n$$"},
        {u"see ![[img]]¦", u" more", u"see ![[img]]\n more¦"},
        {u"$$\nx\n$$¦", u"\n", u"$$\nx\n$$\n¦"},
        // A selection at a formula's or embed's edge is typed over, never left standing.
        {u"$$\nx\n$$‹ tail›", u"y", u"$$\nx\n$$\ny¦"},
        {u"‹![[img]]›", u"y", u"y¦"},
        {u"a\n¦![[img]]", u"y", u"ay¦\n![[img]]"},
        {u"$$\nx\n$$¦\r\nabc", u"y", u"$$\nx\n$$\r\ny¦abc"},
    });
}

TEST(TypingInTextView, PastedLinesStayInTheQuote)
{
    enterRows(
        {
            {u"> note¦", u"a\nb", u"> notea\n> b¦"},
            {u"> > note¦", u"a\nb\n", u"> > notea\n> > b\n> > ¦"},
            {u"   >> note¦\nrest", u"a\nb", u"   >> notea\n   >> b¦\nrest"},
            {u"plain¦", u"a\nb", u"plaina\nb¦"},
            {u"> note¦", u"ab", u"> noteab¦"},
            {u"> note\n¦", u"a\nb", u"> note\na\nb¦"},
        },
        ListStyle {}, Input::pasted);
}

namespace {

/// Types `keys` one at a time, each keystroke in its own turn of the event loop (which closes
/// its undo group), as a user does.
void typeKeys(platform::TextView &view, const QString &keys)
{
    for (const QChar c : keys) {
        view.insertText(QString(c));
        QCoreApplication::processEvents();
    }
}

} // namespace

TEST(TypingInTextView, EachOwnEditIsOneUndoStep)
{
    // The view coalesces a run of typing into one undo step; the assistant's edit, made while
    // its keystroke is asked about, must not join that step.
    Fixture fixture;
    typeKeys(fixture.view, u"- milk\neggs"_s);
    platform::UndoManager &undo = *fixture.view.undoManager();
    undo.undo();
    EXPECT_EQ(marked(fixture.view), u"- milk\n- ¦"_s);
    undo.undo();
    EXPECT_EQ(marked(fixture.view), u"- milk¦"_s);
    undo.undo();
    EXPECT_EQ(fixture.view.string(), u""_s);

    // The same for text moved off a formula's line.
    Fixture formula;
    typeKeys(formula.view, u"$$x$$y"_s);
    EXPECT_EQ(marked(formula.view), u"$$x$$\ny¦"_s);
    formula.view.undoManager()->undo();
    EXPECT_EQ(formula.view.string(), u"$$x$$"_s);
}

TEST(TypingInTextView, OwnEditsPassTheDelegateUnexamined)
{
    Fixture fixture;
    setMarked(fixture.view, u"- milk¦"_s);
    fixture.view.insertText(u"\n"_s);
    // Asked once for the typed line feed, once (and let through) for the assistant's edit.
    EXPECT_EQ(fixture.coordinator.assisted, 1);
    EXPECT_EQ(fixture.coordinator.examined, 2);
    EXPECT_FALSE(fixture.coordinator.isProgrammaticEdit);

    // The engine's own edit behaves like typing: undoable, the selection left alone.
    setMarked(fixture.view, u"ab¦"_s);
    MarkdownListHandler::replaceText(fixture.view, Range(0, 1), u"XY"_s);
    EXPECT_EQ(fixture.view.string(), u"XYb"_s);
    fixture.view.undoManager()->undo();
    EXPECT_EQ(fixture.view.string(), u"ab"_s);
    // Ranges past the end are clamped into the text.
    MarkdownListHandler::replaceText(fixture.view, Range(1, 50), u"!"_s);
    EXPECT_EQ(fixture.view.string(), u"a!"_s);
}

TEST(TypingInTextView, DelegateIsLookedUpAfreshAfterTheEdit)
{
    // A delegate that hands the view to another coordinator while the own edit is made: the
    // flag is cleared on the delegate the view has afterwards.
    class Handing : public NativeTextViewCoordinator {
    public:
        bool textViewShouldChangeTextInRange(platform::TextView &textView, Range range,
                                             const std::optional<QString> &replacement) override
        {
            if (isProgrammaticEdit) {
                sawOwnEdit = true;
                textView.setDelegate(next);
                return true;
            }
            return MarkdownListHandler::handleTyping(textView, range, replacement);
        }
        NativeTextViewCoordinator *next = nullptr;
        bool sawOwnEdit = false;
    };
    NativeTextView view;
    NativeTextViewCoordinator next;
    next.isProgrammaticEdit = true;
    Handing first;
    first.next = &next;
    view.setDelegate(&first);
    setMarked(view, u"- milk¦"_s);
    view.insertText(u"\n"_s);
    EXPECT_TRUE(first.sawOwnEdit);
    EXPECT_FALSE(next.isProgrammaticEdit);
    EXPECT_EQ(view.string(), u"- milk\n- "_s);
}

TEST(TypingInTextView, RefusedOwnEditDropsTheKeystroke)
{
    class Refusing : public NativeTextViewCoordinator {
    public:
        bool textViewShouldChangeTextInRange(platform::TextView &textView, Range range,
                                             const std::optional<QString> &replacement) override
        {
            if (isProgrammaticEdit)
                return false;
            return MarkdownListHandler::handleTyping(textView, range, replacement);
        }
    };
    NativeTextView view;
    Refusing coordinator;
    view.setDelegate(&coordinator);
    setMarked(view, u"- milk¦"_s);
    view.insertText(u"\n"_s);
    EXPECT_EQ(view.string(), u"- milk"_s);
    EXPECT_FALSE(coordinator.isProgrammaticEdit);

    // The same for text kept off a formula's line: the edit is still reported as made.
    setMarked(view, u"$$x$$¦"_s);
    const MarkdownToken formula {MarkdownTokenKind::blockLatex, Range(0, 5), Range(2, 1), {}};
    EXPECT_TRUE(MarkdownListHandler::keepBlockTokenOnOwnLine(view, Range(5, 0), u"y"_s, {formula}));
    EXPECT_EQ(view.string(), u"$$x$$"_s);
    EXPECT_FALSE(coordinator.isProgrammaticEdit);
}

TEST(TypingInTextView, PlainTextViewGetsTheDefaultConfiguration)
{
    // A text view that is not the engine's own has no configuration: the defaults apply, so a
    // list continues even though an engine view with helpers off would not.
    platform::TextView plain;
    setMarked(plain, u"- milk¦"_s);
    EXPECT_FALSE(MarkdownListHandler::handleTyping(plain, Range(6, 0), u"\n"_s));
    EXPECT_EQ(marked(plain), u"- milk\n- ¦"_s);

    NativeTextView engineView;
    engineView.configuration.lists.helpersEnabled = false;
    setMarked(engineView, u"- milk¦"_s);
    EXPECT_TRUE(MarkdownListHandler::handleTyping(engineView, Range(6, 0), u"\n"_s));
    EXPECT_EQ(engineView.string(), u"- milk"_s);
}

TEST(WikiLinkIDInTextView, ReadsTheViewsStorage)
{
    NativeTextView view;
    view.setString(u"see [[Alpha]]"_s);
    view.textStorage()->addAttribute(u"NodeLinkID"_s, u"42"_s, Range(6, 5));
    EXPECT_EQ(WikiLinkService::linkID(u"clicked"_s, view, 7), u"42"_s);
    EXPECT_EQ(WikiLinkService::linkID(u"clicked"_s, view, 1), u"clicked"_s);
}
