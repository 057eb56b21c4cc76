// The typing assistant on a real editor text view: typed text goes through the text view's
// change protocol, the assistant's own edits through it again, and undo takes each back.

#include "MarkdownEngine/MarkdownListHandler.h"
#include "MarkdownEngine/MarkdownTokenizer.h"
#include "MarkdownEngine/NativeTextView.h"
#include "MarkdownEngine/NativeTextViewCoordinator.h"
#include "QtPrinters.h"
#include "platform/foundation/TextStorage.h"
#include "platform/ui/UndoManager.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace md;
using platform::Range;

namespace {

// The editor's order for an edit it examines: its own edits, undo and redo pass; then block
// formulas, image embeds and the assistant.
class AssistingCoordinator : public NativeTextViewCoordinator {
public:
    bool textViewShouldChangeTextInRange(platform::TextView &textView, Range range,
                                         const std::optional<QString> &replacement) override
    {
        ++examined;
        if (isProgrammaticEdit)
            return true;
        const platform::UndoManager *undo = textView.undoManager();
        if (undo && (undo->isUndoing() || undo->isRedoing()))
            return true;
        ++assisted;
        const std::vector<MarkdownToken> tokens = MarkdownTokenizer::tokens(textView.string());
        for (const MarkdownTokenKind kind : {MarkdownTokenKind::blockLatex, MarkdownTokenKind::imageEmbed}) {
            std::vector<MarkdownToken> ofKind;
            for (const MarkdownToken &token : tokens) {
                if (token.kind == kind)
                    ofKind.push_back(token);
            }
            if (MarkdownListHandler::keepBlockTokenOnOwnLine(textView, range, replacement, ofKind))
                return false;
        }
        return MarkdownListHandler::handleTyping(textView, range, replacement);
    }

    int examined = 0;
    int assisted = 0;
};

// "¦" marks the caret, "‹" and "›" a selection.
void setMarked(platform::TextView &view, const QString &marked)
{
    QString text;
    qsizetype start = 0;
    qsizetype end = 0;
    for (const QChar c : marked) {
        if (c == u'¦')
            start = end = text.size();
        else if (c == u'‹')
            start = text.size();
        else if (c == u'›')
            end = text.size();
        else
            text += c;
    }
    view.setString(text);
    view.setSelectedRange(Range(start, end - start));
}

QString marked(const platform::TextView &view)
{
    QString text = view.string();
    const Range selection = view.selectedRange();
    if (selection.length == 0) {
        text.insert(selection.location, u'¦');
    } else {
        text.insert(selection.end(), u'›');
        text.insert(selection.location, u'‹');
    }
    return text;
}

struct Fixture {
    NativeTextView view;
    AssistingCoordinator coordinator;

    Fixture() { view.setDelegate(&coordinator); }
};

struct Case {
    const char16_t *before;
    const char16_t *typed;
    const char16_t *after;
};

// Types each row into a fresh view; when the text changed other than as typed, one undo must
// bring back the text before.
void typeRows(std::initializer_list<Case> cases, const ListStyle &lists = ListStyle {})
{
    for (const Case &c : cases) {
        SCOPED_TRACE((QString::fromUtf16(c.before) + u" + "_s + QString::fromUtf16(c.typed)).toStdString());
        Fixture fixture;
        fixture.view.configuration.lists = lists;
        setMarked(fixture.view, QString::fromUtf16(c.before));
        const QString textBefore = fixture.view.string();
        fixture.view.insertText(QString::fromUtf16(c.typed));
        EXPECT_EQ(marked(fixture.view), QString::fromUtf16(c.after));
        EXPECT_FALSE(fixture.coordinator.isProgrammaticEdit);
        if (fixture.view.string() != textBefore) {
            fixture.view.undoManager()->undo();
            EXPECT_EQ(fixture.view.string(), textBefore);
        }
    }
}

ListStyle helpersOff()
{
    ListStyle lists;
    lists.helpersEnabled = false;
    return lists;
}

} // namespace

TEST(TypingInTextView, EveryRule)
{
    typeRows({
        {u"-¦", u">", u"→¦"},
        {u"`-¦`", u">", u"`->¦`"},
        {u"¦", u"[", u"[¦]"},
        {u"[¦]", u"[", u"[[¦]]"},
        {u"¦", u"(", u"(¦)"},
        {u"¦", u"{", u"{¦}"},
        {u"(¦)", u")", u"()¦)"},
        {u"- a¦", u"\t", u"\t- a¦"},
        {u"\t\t\t- a¦", u"\t", u"\t\t\t- a¦"},
        {u"plain¦", u"\t", u"plain\t¦"},
        {u"- milk¦", u"\n", u"- milk\n- ¦"},
        {u"  - [x] done¦", u"\n", u"  - [x] done\n  - [ ] ¦"},
        {u"9. x¦", u"\n", u"9. x\n10. ¦"},
        {u"- ¦", u"\n", u"¦"},
        {u"- mi¦lk", u"\n", u"- mi\n- ¦lk"},
        {u"> a¦", u"\n", u"> a\n> ¦"},
        {u"> ¦\nx", u"\n", u"¦\nx"},
        {u"```js¦", u"\n", u"```js\n¦\n```"},
        {u"plain¦", u"\n", u"plain\n¦"},
        {u"ab¦", u"c", u"abc¦"},
    });
    typeRows({{u"- milk¦", u"\n", u"- milk\n¦"}, {u"```js¦", u"\n", u"```js\n¦\n```"}}, helpersOff());
}

TEST(TypingInTextView, FaultsThatStayMended)
{
    typeRows({
        {u"2024.¦\nnext", u"\n", u"2024.\n¦\nnext"},
        {u"-¦\nnext", u"\n", u"-\n¦\nnext"},
        {u"¦- milk", u"\n", u"\n¦- milk"},
        {u"- run `make`¦", u"\n", u"- run `make`\n- ¦"},
        {u"```j¦s", u"\n", u"```js\n¦\n```"},
        {u"- a¦\r\nb", u"\n", u"- a\n- ¦\r\nb"},
        {u"- ¦\r\nb", u"\n", u"¦\r\nb"},
    });
}

TEST(TypingInTextView, BlockTokensKeepTheirLines)
{
    typeRows({
        {u"$$\nx\n$$¦", u"y", u"$$\nx\n$$\ny¦"},
        {u"$$\nx\n$$¦\nabc", u"y", u"$$\nx\n$$\ny¦abc"},
        {u"¦$$\nx\n$$", u"y", u"y¦\n$$\nx\n$$"},
        {u"see ![[img]]¦", u" more", u"see ![[img]]\n more¦"},
        {u"$$\nx\n$$¦", u"\n", u"$$\nx\n$$\n¦"},
        // A selection at a formula's or embed's edge is typed over, never left standing.
        {u"$$\nx\n$$‹ tail›", u"y", u"$$\nx\n$$\ny¦"},
        {u"‹![[img]]›", u"y", u"y¦"},
    });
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
