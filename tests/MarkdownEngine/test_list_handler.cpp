// The typing rules, each row typed into a real engine text view; the pure decisions for block
// tokens and quoted paste on their own.

#include "MarkdownEngine/MarkdownListHandler.h"
#include "QtPrinters.h"
#include "TypingTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace md;
using namespace md::MarkdownListHandler;
using platform::Range;
using typing_test::enterRows;

namespace {

// Sample texts mark the caret with "¦" and a selection with "‹" and "›".
struct Marked {
    QString text;
    Range selection;
};

Marked parseMarked(const QString &marked)
{
    Marked result;
    qsizetype start = -1;
    qsizetype end = -1;
    for (const QChar c : marked) {
        if (c == u'¦')
            start = end = result.text.size();
        else if (c == u'‹')
            start = result.text.size();
        else if (c == u'›')
            end = result.text.size();
        else
            result.text += c;
    }
    result.selection = Range(start, end - start);
    return result;
}

QString withCaret(const QString &text, qsizetype caret)
{
    QString marked = text;
    marked.insert(caret, u'¦');
    return marked;
}

ListStyle pairsOff()
{
    ListStyle lists;
    lists.autoClosePairsEnabled = false;
    return lists;
}

ListStyle helpersOff()
{
    ListStyle lists;
    lists.helpersEnabled = false;
    return lists;
}

} // namespace

TEST(TypingAssistant, ArrowAndPairs)
{
    enterRows({
        {u"-¦", u">", u"→¦"},
        {u"a-¦b", u">", u"a→¦b"},
        {u"-‹x›", u">", u"->¦"},
        {u"¦", u">", u">¦"},
        // In code, and at either end of a code span, the arrow is not made.
        {u"`-¦`", u">", u"`->¦`"},
        {u"-¦`x`", u">", u"->¦`x`"},
        {u"```\n-¦\n```\n", u">", u"```\n->¦\n```\n"},
        {u"¦", u"[", u"[¦]"},
        {u"[¦]", u"[", u"[[¦]]"},
        {u"a[¦", u"[", u"a[[¦]]"},
        {u"(¦)", u")", u"()¦)"},
        {u"¦", u"(", u"(¦)"},
        {u"¦", u"{", u"{¦}"},
        {u"‹ab›", u"(", u"(¦)"},
        {u"`¦`", u"(", u"`(¦)`"},
        {u"¦", u"]", u"]¦"},
        {u"¦", u"\"", u"\"¦"},
        {u"¦", u"ab", u"ab¦"},
    });
    enterRows({{u"¦", u"[", u"[¦"}, {u"[¦", u"[", u"[[¦]]"}, {u"¦", u"(", u"(¦"}}, pairsOff());
}

TEST(TypingAssistant, TabIndentsListLines)
{
    enterRows({
        {u"- a¦", u"\t", u"\t- a¦"},
        {u"\t\t- a¦", u"\t", u"\t\t\t- a¦"},
        {u"\t\t\t- a¦", u"\t", u"\t\t\t- a¦"},
        {u"      - a¦", u"\t", u"      - a¦"},
        {u"-¦", u"\t", u"\t-¦"},
        {u"-a¦", u"\t", u"\t-a¦"},
        {u"-¦\nnext", u"\t", u"\t-¦\nnext"},
        {u"1. a¦", u"\t", u"\t1. a¦"},
        {u"*a¦", u"\t", u"*a\t¦"},
        {u"plain¦", u"\t", u"plain\t¦"},
        {u"- `a¦b`", u"\t", u"- `a\t¦b`"},
        // Right after an inline code span the caret is outside it.
        {u"- `a`¦", u"\t", u"\t- `a`¦"},
    });
    enterRows({{u"- a¦", u"\t", u"- a\t¦"}}, helpersOff());
    ListStyle shallow;
    shallow.maximumNestingLevel = 1;
    enterRows({{u"- a¦", u"\t", u"\t- a¦"}, {u"\t- a¦", u"\t", u"\t- a¦"}, {u"  - a¦", u"\t", u"  - a¦"}}, shallow);
}

TEST(TypingAssistant, ReturnContinuesAndEndsLists)
{
    enterRows({
        {u"- milk¦", u"\n", u"- milk\n- ¦"},
        {u"* milk¦", u"\n", u"* milk\n* ¦"},
        {u"  - [x] done¦", u"\n", u"  - [x] done\n  - [ ] ¦"},
        {u"- [ ] todo¦", u"\n", u"- [ ] todo\n- [ ] ¦"},
        {u"9. x¦", u"\n", u"9. x\n10. ¦"},
        {u"007. x¦", u"\n", u"007. x\n8. ¦"},
        {u"3. [X] x¦", u"\n", u"3. [X] x\n4. [ ] ¦"},
        {u"• x¦", u"\n", u"• x\n- ¦"},
        {u"1) x¦", u"\n", u"1) x\n¦"},
        {u"99999999999999999999. x¦", u"\n", u"99999999999999999999. x\n9 ¦"},
        {u"9223372036854775807. x¦", u"\n", u"9223372036854775807. x\n¦"},
        {u"- ¦", u"\n", u"¦"},
        {u"  - [ ] ¦", u"\n", u"¦"},
        {u"- ¦\nnext", u"\n", u"¦\nnext"},
        {u"- mi¦lk", u"\n", u"- mi\n- ¦lk"},
        {u"- mi‹lk›", u"\n", u"- mi\n- ¦"},
        {u"plain¦", u"\n", u"plain\n¦"},
        // Digits outside the Basic Multilingual Plane are no number: the bullet is the whole first
        // digit, never half of its surrogate pair.
        {u"\U0001D7CF. x¦", u"\n", u"\U0001D7CF. x\n\U0001D7CF ¦"},
    });
    enterRows({{u"- milk¦", u"\n", u"- milk\n¦"}}, helpersOff());
}

TEST(TypingAssistant, ReturnContinuesAndEndsQuotes)
{
    enterRows({
        {u"> a¦", u"\n", u"> a\n> ¦"},
        {u">> a¦", u"\n", u">> a\n>> ¦"},
        {u"> > a¦", u"\n", u"> > a\n> > ¦"},
        {u"   > a¦", u"\n", u"   > a\n   > ¦"},
        {u">   a¦", u"\n", u">   a\n> ¦"},
        {u"    > a¦", u"\n", u"    > a\n¦"},
        {u"> - a¦", u"\n", u"> - a\n> ¦"},
        {u"> ¦", u"\n", u"¦"},
        {u">> ¦\nx", u"\n", u"¦\nx"},
    });
}

TEST(TypingAssistant, ReturnClosesCodeFences)
{
    enterRows({
        {u"```js¦", u"\n", u"```js\n¦\n```"},
        {u"```¦", u"\n", u"```\n¦\n```"},
        {u"  ```js  ¦", u"\n", u"  ```js  \n¦\n```"},
        {u"```my-lang¦", u"\n", u"```my-lang\n¦"},
        {u"```\nx\n```¦", u"\n", u"```\nx\n```\n¦"},
        {u"```js¦\nfoo ```", u"\n", u"```js\n¦\nfoo ```"},
        {u"```js¦\n- a", u"\n", u"```js\n¦\n```\n- a"},
        // Inside code no list is continued.
        {u"```\n- a¦\n```", u"\n", u"```\n- a\n¦\n```"},
        {u"```\n> a¦\n```", u"\n", u"```\n> a\n¦\n```"},
    });
    enterRows({{u"```js¦", u"\n", u"```js\n¦\n```"}}, helpersOff());
}

// Faults of the rules as first written, each with the behaviour that holds now.
TEST(TypingAssistant, ReturnLeavesLinesAlone)
{
    enterRows({
        // A year or a lone dash followed by a line break is no list item: nothing is deleted.
        {u"2024.¦\nnext", u"\n", u"2024.\n¦\nnext"},
        {u"-¦\nnext", u"\n", u"-\n¦\nnext"},
        {u"- [ ]¦\nnext", u"\n", u"- [ ]\n- ¦\nnext"},
        // At or before the marker the line just moves down.
        {u"¦- milk", u"\n", u"\n¦- milk"},
        {u"  ¦- milk", u"\n", u"  \n¦- milk"},
        {u"¦> a", u"\n", u"\n¦> a"},
        {u"¦- ", u"\n", u"\n¦- "},
        // Trailing inline code ends the span, not the list item.
        {u"- run `make`¦", u"\n", u"- run `make`\n- ¦"},
        {u"> see `x`¦", u"\n", u"> see `x`\n> ¦"},
        // A last fence line without a line break is closed after its whole language.
        {u"```j¦s", u"\n", u"```js\n¦\n```"},
        // A selection there is replaced, not left standing beside the fences.
        {u"```j‹s›", u"\n", u"```j\n¦\n```"},
    });
}

TEST(TypingAssistant, OwnEditsKeepCarriageReturnLineFeedPairs)
{
    enterRows({
        {u"- a¦\r\nb", u"\n", u"- a\n- ¦\r\nb"},
        {u"- a\r¦\nb", u"\n", u"- a\n- ¦\r\nb"},
        {u"- ¦\r\nb", u"\n", u"¦\r\nb"},
        {u"> ¦\r\nb", u"\n", u"¦\r\nb"},
        {u"> a\r¦\nb", u"\n", u"> a\n> ¦\r\nb"},
        {u"```js¦\r\nx", u"\n", u"```js\n¦\n```\r\nx"},
        {u"```js\r¦\nx", u"\n", u"```js\n¦\n```\r\nx"},
        {u"- a\r\n¦", u"\n", u"- a\r\n\n¦"},
        {u"x\r\n- a¦", u"\t", u"x\r\n\t- a¦"},
    });
}

TEST(TypingAssistant, IndentLevel)
{
    EXPECT_EQ(indentLevel(u"\t  "), 2);
    EXPECT_EQ(indentLevel(u"   "), 1);
    EXPECT_EQ(indentLevel(u""), 0);
    EXPECT_EQ(indentLevel(u"\t\t\t"), 3);
    EXPECT_EQ(indentLevel(u" \t \u00A0"), 2);
    EXPECT_FALSE(hasCodeFenceAfter(5, u"```js"_s));
    EXPECT_TRUE(hasCodeFenceAfter(1, u"a\n```"_s));
    EXPECT_FALSE(hasCodeFenceAfter(1, u"a\n``"_s));
}

namespace {

MarkdownToken blockToken(qsizetype location, qsizetype length)
{
    MarkdownToken token;
    token.kind = MarkdownTokenKind::blockLatex;
    token.range = Range(location, length);
    token.contentRange = token.range;
    return token;
}

} // namespace

TEST(BlockTokenLines, TypedTextGoesBesideTheToken)
{
    struct Case {
        const char16_t *before;
        std::vector<MarkdownToken> tokens;
        const char16_t *typed;
        const char16_t *after; // nullptr: no edit of its own
    };
    const Case cases[] = {
        {u"$$x$$¦", {blockToken(0, 5)}, u"x", u"$$x$$\nx¦"},
        {u"$$x$$¦\nabc", {blockToken(0, 5)}, u"x", u"$$x$$\nx¦abc"},
        {u"¦$$x$$", {blockToken(0, 5)}, u"x", u"x¦\n$$x$$"},
        {u"a\n¦$$x$$", {blockToken(2, 5)}, u"x", u"ax¦\n$$x$$"},
        {u"see ![[img]]¦", {blockToken(4, 8)}, u" more", u"see ![[img]]\n more¦"},
        {u"$$a$$¦$$b$$", {blockToken(0, 5), blockToken(5, 5)}, u"x", u"$$a$$\nx¦$$b$$"},
        {u"$$x$$¦", {blockToken(0, 5)}, u"\n", nullptr},
        {u"$$x$$¦", {blockToken(0, 5)}, u"", nullptr},
        {u"$$¦x$$", {blockToken(0, 5)}, u"y", nullptr},
        {u"$$x$$ ¦", {blockToken(0, 5)}, u"y", nullptr},
        // CR LF pairs stay whole.
        {u"$$x$$¦\r\nabc", {blockToken(0, 5)}, u"y", u"$$x$$\r\ny¦abc"},
        {u"a\r\n¦$$x$$", {blockToken(3, 5)}, u"y", u"ay¦\r\n$$x$$"},
        // A selection after the token is replaced, with the text on a line of its own.
        {u"$$x$$‹ tail›", {blockToken(0, 5)}, u"y", u"$$x$$\ny¦"},
        {u"$$x$$‹\nabc›", {blockToken(0, 5)}, u"y", u"$$x$$\ny¦"},
        // A selection that starts at the token takes the token: it is typed over as is.
        {u"‹$$x$$›", {blockToken(0, 5)}, u"y", nullptr},
    };
    for (const Case &c : cases) {
        const Marked before = parseMarked(QString::fromUtf16(c.before));
        SCOPED_TRACE(QString::fromUtf16(c.before).toStdString());
        const std::optional<Edit> edit = blockTokenEdit(before.text, before.selection, QString::fromUtf16(c.typed), c.tokens);
        if (!c.after) {
            EXPECT_EQ(edit, std::nullopt);
            continue;
        }
        ASSERT_TRUE(edit.has_value());
        QString text = before.text;
        text.replace(edit->range.location, edit->range.length, edit->text);
        EXPECT_EQ(withCaret(text, edit->caret), QString::fromUtf16(c.after));
    }
    EXPECT_EQ(blockTokenEdit(u"$$x$$"_s, Range(5, 0), std::nullopt, {blockToken(0, 5)}), std::nullopt);
}

TEST(QuotedPaste, PrefixesEachPastedLine)
{
    struct Case {
        const char16_t *document;
        const char16_t *pasted;
        const char16_t *result;
    };
    const Case cases[] = {
        {u"> note¦", u"a\nb", u"a\n> b"},
        {u"> > note¦", u"a\nb", u"a\n> > b"},
        {u"  >> note¦", u"a\nb\n", u"a\n  >> b\n  >> "},
        {u"note¦", u"a\nb", u"a\nb"},
        {u"> note¦", u"ab", u"ab"},
        {u"> note\n¦", u"a\nb", u"a\nb"},
        {u"> note¦\r\nrest", u"a\r\nb", u"a\r\n> b"},
    };
    for (const Case &c : cases) {
        const Marked document = parseMarked(QString::fromUtf16(c.document));
        SCOPED_TRACE(QString::fromUtf16(c.document).toStdString());
        EXPECT_EQ(quotePrefixedPaste(QString::fromUtf16(c.pasted), document.selection.location, document.text),
                  QString::fromUtf16(c.result));
    }
    EXPECT_EQ(quotePrefixedPaste(u"a\nb"_s, -1, u"> x"_s), u"a\nb"_s);
    EXPECT_EQ(quotePrefixedPaste(u"a\nb"_s, 9, u"> x"_s), u"a\nb"_s);
}
