// The editor's caret moves through its wrapper: markers shown and hidden, drags, the bus's bold
// and italic posts, inline selection reports, code-block reports and the spelling policy.

#include "EditorHostSupport.h"
#include "WholeStylingSupport.h"

#include "MarkdownEngine/MarkdownTokenizer.h"
#include "platform/text/TextContainer.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/Event.h"

#include <QTest>

#include <gtest/gtest.h>

using editorhost::fontSizeAt;
using editorhost::Host;
using editorhost::nextTurns;
using platform::Range;

namespace {

// Runs one selection change while an event of the given type counts as the application's current
// event, which is how the tests tell a drag or a click apart from a plain programmatic selection.
// The default length of 0 places a bare caret.
void selectDuring(Host &host, platform::EventType type, qsizetype location, qsizetype length = 0)
{
    // The scope has to be a named local: it must still be alive when `select` runs, and it ends on
    // return, so later selections do not see this event.
    const platform::Application::CurrentEventScope scope(platform::Event::make(type));
    host.select(location, length);
}

} // namespace

// Markers are hidden by shrinking their font below one point, not by removing text, so the test
// reads the font size at the first "*" to tell whether they show.
TEST(EditorSelection, ArrowKeysRevealAndHideMarkers)
{
    Host host(QStringLiteral("Plain\nSome **bold** end"));
    const qsizetype marker = 11; // the first "*"
    // Offset 9 is the last letter of "Some", still outside the span. The three Right presses below
    // take the caret through 10 and 11 to 12, between the two opening asterisks.
    host.select(9);
    nextTurns();
    ASSERT_LT(fontSizeAt(host.storage(), marker), 1);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&host.view(), Qt::Key_Right);
    EXPECT_GT(fontSizeAt(host.storage(), marker), 1) << "the caret at the span shows its markers";
    // Up moves the caret to the "Plain" line, so the bold span no longer holds it.
    QTest::keyClick(&host.view(), Qt::Key_Up);
    EXPECT_LT(fontSizeAt(host.storage(), marker), 1) << "leaving it hides them again";
}

// Puts a made-up attribute over the whole text and moves the caret through unmarked lines. A
// character that has lost the attribute is taken as the sign that its paragraph was styled again.
TEST(EditorSelection, MovingWithinPlainTextRestylesNothing)
{
    Host host(QStringLiteral("Plain one\nPlain two\nPlain three"));
    host.select(2);
    nextTurns();
    // The text is 9 + 1 + 9 + 1 + 11 = 31 characters, so the range covers all of it. The probe
    // goes on after the turns have passed, so that styling still pending from the first selection
    // cannot wipe it.
    host.storage().addAttribute(QStringLiteral("test.probe"), platform::AttributeValue(true), Range(0, 31));
    QTest::keyClick(&host.view(), Qt::Key_Down);
    QTest::keyClick(&host.view(), Qt::Key_Right);
    for (qsizetype i = 0; i < host.storage().length(); ++i)
        ASSERT_FALSE(host.storage().attribute(QStringLiteral("test.probe"), i).isEmpty()) << i;
}

// Revealing the "##" changes the layout under the pointer, so a selection made by dragging only
// sets `needsRestyleAfterDrag`. The selection that arrives with the button's release does the
// styling and clears the flag.
TEST(EditorSelection, NoRestyleWhileDraggingThenOneWhenTheButtonIsReleased)
{
    Host host(QStringLiteral("Plain\n## Heading\nmore"));
    host.select(1);
    nextTurns();
    const qsizetype hash = 6;
    // Guards the starting point: the caret is in "Plain", so the heading's markers at 6 and 7 must
    // be hidden before the drag begins.
    ASSERT_LT(fontSizeAt(host.storage(), hash), 1);
    // The dragged range 8 to 10 lies inside the heading line, where an ordinary selection would
    // reveal the markers.
    selectDuring(host, platform::EventType::leftMouseDragged, 8, 2);
    EXPECT_LT(fontSizeAt(host.storage(), hash), 1) << "nothing revealed mid-drag";
    EXPECT_TRUE(host.coordinator().needsRestyleAfterDrag);
    // The length grows from 2 to 3, so the release brings a real change of selection with it.
    selectDuring(host, platform::EventType::leftMouseUp, 8, 3);
    EXPECT_GT(fontSizeAt(host.storage(), hash), 1);
    EXPECT_FALSE(host.coordinator().needsRestyleAfterDrag);
}

// Selects ranges in and around styled spans and reads the last state posted for each. The posts
// are expected before `select` returns, since no event loop turn is given in between.
TEST(EditorSelection, BoldAndItalicStateGoesOutOnTheBus)
{
    md::MarkdownEditorConfiguration configuration = md::MarkdownEditorConfiguration::defaultValue();
    // The names are set before the host is built, because the host receives the configuration in
    // its constructor. Test-only names keep these observers apart from other posts on the shared
    // default center.
    configuration.services.bus.selectionBoldDidChange = QStringLiteral("test.boldState");
    configuration.services.bus.selectionItalicDidChange = QStringLiteral("test.italicState");
    Host host(QStringLiteral("A **bold** and *it* end"), configuration);
    std::vector<bool> bold;
    std::vector<bool> italic;
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    // The tokens hold the observations and the callbacks write to the local vectors by reference.
    // Declared after the vectors, the tokens are destroyed first, so no callback can reach a
    // vector that is gone.
    platform::ObserverToken boldToken = center.addObserver(QStringLiteral("test.boldState"), nullptr,
                                                           [&](const platform::Notification &n) {
                                                               bold.push_back(n.userInfo.value(QStringLiteral("isBold")).toBool());
                                                           });
    platform::ObserverToken italicToken = center.addObserver(
        QStringLiteral("test.italicState"), nullptr,
        [&](const platform::Notification &n) { italic.push_back(n.userInfo.value(QStringLiteral("isItalic")).toBool()); });
    struct Case {
        Range selection;
        bool bold;
        bool italic;
    };
    // Range(4, 3) is "bol", inside the bold span. Range(4, 10) runs on through the closing
    // asterisks to "and", and a selection only partly bold counts as not bold. Range(16, 1) is the
    // "i" of the italic span, and Range(0, 1) is plain.
    for (const Case &c : {Case{Range(4, 3), true, false}, Case{Range(4, 10), false, false}, Case{Range(16, 1), false, true},
                          Case{Range(0, 1), false, false}}) {
        host.select(c.selection.location, c.selection.length);
        ASSERT_FALSE(bold.empty());
        ASSERT_FALSE(italic.empty());
        EXPECT_EQ(bold.back(), c.bold) << c.selection.location << "," << c.selection.length;
        EXPECT_EQ(italic.back(), c.italic) << c.selection.location << "," << c.selection.length;
    }
}

// The view shows a wiki link without its ID, so one link has two ranges, one in the displayed text
// and one in the stored text. The report must carry both.
TEST(EditorSelection, InlineSelectionReportsTheWikiLinkAtTheCaret)
{
    Host host(QStringLiteral("Go [[Plan|ID-1]] now and `[[Code]]`"));
    // Caret positions count in the displayed text, which is shorter than the source by the five
    // characters of "|ID-1". Offsets after the link therefore have to be looked up here.
    const QString shown = host.view().string(); // "Go [[Plan]] now and `[[Code]]`"
    host.select(5); // right after "[["
    nextTurns();
    ASSERT_FALSE(host.inlineReports.empty());
    const auto &state = host.inlineReports.back();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->kind, md::InlineSelectionKind::wikiLink);
    // Both ranges start at 3, since nothing before the link is hidden. "[[Plan]]" is 8 characters
    // on display, and "[[Plan|ID-1]]" is 13 in storage.
    EXPECT_EQ(state->selection.displayRange, Range(3, 8));
    EXPECT_EQ(state->selection.storageRange, Range(3, 13));
    EXPECT_EQ(state->selection.placeholder, QStringLiteral("[[Plan]]"));
    EXPECT_TRUE(host.wikiLinkActive.value());
    EXPECT_FALSE(host.caretRects.empty());

    struct Case {
        qsizetype caret;
        const char *why;
    };
    // Caret 3 touches the link's start but is not inside it, so the boundary does not count. The
    // second caret falls within "Code", whose brackets are literal text because they stand in
    // backticks.
    for (const Case &c : {Case{3, "before the opening brackets"}, Case{shown.indexOf(u"Code") + 1, "inside inline code"}}) {
        host.select(c.caret);
        nextTurns();
        // The last report must be present but hold no state: leaving a link is itself reported, so
        // that a listener can drop what it showed for it.
        EXPECT_FALSE(host.inlineReports.back()) << c.why;
        EXPECT_FALSE(host.wikiLinkActive.value()) << c.why;
    }
}

// The event behind the selection decides what is reported. Key moves into an embed deliver its
// state, while a click in the same embed delivers an empty one, although the coordinator still
// counts the embed as active.
TEST(EditorSelection, ImageEmbedAtTheCaretIsReportedOnlyForKeyMoves)
{
    Host host(QStringLiteral("Text\n![[pic.png]]\nafter"));
    host.select(4);
    // From 4, the end of "Text", this press crosses the line break to 5, just before the "!". The
    // four presses that follow end at 9, after the first letter of the file name.
    QTest::keyClick(&host.view(), Qt::Key_Right);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(&host.view(), Qt::Key_Right); // inside "![[" ... "]]"
    nextTurns();
    ASSERT_TRUE(host.inlineReports.back());
    EXPECT_EQ(host.inlineReports.back()->kind, md::InlineSelectionKind::imageEmbed);
    // Unlike a wiki link, an image embed comes without a storage range, so users of the report
    // must cope with its absence.
    EXPECT_FALSE(host.inlineReports.back()->selection.storageRange);
    selectDuring(host, platform::EventType::leftMouseUp, 10);
    nextTurns();
    EXPECT_FALSE(host.inlineReports.back()) << "a click reports no state";
    EXPECT_TRUE(host.coordinator().isImageEmbedActive);
}

// Calls the static lookup directly. It takes the caret, the full token list and the candidates to
// search, and gives back a token whose index refers to the full list, not to the candidates.
TEST(EditorSelection, InlineTokenAtCaretFindsOnlyRealEmbeds)
{
    const QString text = QStringLiteral("A\n![[x.png]]\n");
    const std::vector<md::MarkdownToken> tokens = md::MarkdownTokenizer::tokens(text);
    std::vector<md::MarkdownToken> embeds;
    for (const md::MarkdownToken &token : tokens) {
        if (token.kind == md::MarkdownTokenKind::imageEmbed)
            embeds.push_back(token);
    }
    ASSERT_EQ(embeds.size(), 1u);
    // The copy keeps the embed's length but starts at 0, so it covers caret 0 while matching no
    // token of the full list. The lookup must then give nothing rather than an index that fits no
    // token.
    md::MarkdownToken stray = embeds.front();
    stray.range.location = 0; // a candidate that is not in the full list
    struct Case {
        qsizetype caret;
        std::vector<md::MarkdownToken> candidates;
        std::optional<qsizetype> index;
    };
    const qsizetype embedIndex = std::find_if(tokens.begin(), tokens.end(), [](const md::MarkdownToken &t) {
                                     return t.kind == md::MarkdownTokenKind::imageEmbed;
                                 }) - tokens.begin();
    // The embed covers 2 to 12. Caret 2, on its first character, already counts, and so does 5
    // inside it. The end of the text at 13 lies past the line break after the embed, and 0 lies on
    // the line before.
    for (const Case &c : {Case{2, embeds, embedIndex}, Case{5, embeds, embedIndex}, Case{text.size(), embeds, std::nullopt},
                          Case{0, embeds, std::nullopt}, Case{0, {stray}, std::nullopt}}) {
        const auto found = md::NativeTextViewCoordinator::inlineTokenAtCaret(c.caret, tokens, c.candidates, text);
        EXPECT_EQ(found ? std::optional<qsizetype>(found->second) : std::nullopt, c.index) << "caret " << c.caret;
    }
}

// Compares three reports for the same document: with the caret in the second block, with the caret
// in plain text, and after scrolling. Each report is the last one delivered once the event loop
// has settled.
TEST(EditorSelection, CodeBlocksAreReportedWithTheirRectangles)
{
    QString text = QStringLiteral("Intro\n```json\n{\"a\": 1}\n```\nMiddle\n```\nsecond\n```\nText\n```py\nprint()\n```\n");
    // Eighty lines of filler push the fourth block well below the 600-point-high view, so it stays
    // out of the reports.
    for (int i = 0; i < 80; ++i)
        text += QStringLiteral("Filler line %1\n").arg(i);
    text += QStringLiteral("```\nfar below the screen\n```\n");
    Host host(text, md::MarkdownEditorConfiguration::defaultValue(), QSizeF(420, 600));
    host.select(text.indexOf(u"second"));
    nextTurns();
    ASSERT_FALSE(host.codeBlockReports.empty());
    const std::vector<md::CodeBlockSelection> withCaret = host.codeBlockReports.back();
    ASSERT_EQ(withCaret.size(), 2u) << "the block being edited is left out";
    // Moving the caret to the first line leaves no block in editing, so "second" joins the list
    // and takes the middle place.
    host.select(1);
    nextTurns();
    const std::vector<md::CodeBlockSelection> all = host.codeBlockReports.back();
    ASSERT_EQ(all.size(), 3u) << "the block far below the screen is not measured";
    // Ids must stay the same from report to report, even when a block between two others comes or
    // goes. The first and last of the three match the two reported earlier.
    EXPECT_EQ(withCaret[0].id, all[0].id);
    EXPECT_EQ(withCaret[1].id, all[2].id);
    EXPECT_EQ(all[0].language, QStringLiteral("json"));
    // A fence without an info word gives an absent language, which is not the same as an empty
    // string.
    EXPECT_FALSE(all[1].language);
    EXPECT_EQ(all[2].language, QStringLiteral("py"));
    EXPECT_EQ(all[1].code, QStringLiteral("second\n"));
    // Blocks come in document order and must not overlap; the extra point leaves room for
    // rectangles that touch.
    EXPECT_LT(all[0].rect.bottom(), all[1].rect.top() + 1);
    EXPECT_LT(all[1].rect.bottom(), all[2].rect.top() + 1);
    EXPECT_DOUBLE_EQ(all[0].rect.width(), host.view().textContainer()->size().width());
    EXPECT_GT(all[0].rect.height(), 0);

    platform::ClipView *clip = host.host->view()->contentView();
    // The rectangles are relative to the visible area, not to the document. Scrolling down by 40
    // must bring a new report with each y lower by 40 and each x unchanged.
    clip->scrollToPoint(QPointF(0, 40));
    nextTurns();
    const std::vector<md::CodeBlockSelection> scrolled = host.codeBlockReports.back();
    ASSERT_EQ(scrolled.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(scrolled[i].rect.y(), all[i].rect.y() - 40, 0.01);
        EXPECT_DOUBLE_EQ(scrolled[i].rect.x(), all[i].rect.x());
    }
}

// An empty list is still delivered when there is nothing to show. The check that reports exist
// comes first, since the loop below would pass without testing anything if none had arrived.
TEST(EditorSelection, ADocumentWithoutCodeBlocksReportsEmptyLists)
{
    Host host(QStringLiteral("No code here\nat all"));
    host.select(3);
    nextTurns();
    ASSERT_FALSE(host.codeBlockReports.empty());
    for (const auto &report : host.codeBlockReports)
        EXPECT_TRUE(report.empty());
}

// Moves the caret through the constructs and expects spelling, grammar, correction and quote
// substitution to switch together, at once on selection. Dash substitution stays off throughout.
TEST(EditorSelection, SpellCheckingFollowsTheConstructAtTheCaret)
{
    const QString text = QStringLiteral("Plain `code` and [site](http://a.b) and [[Wiki]] and $x$ end\n$$\nE=mc^2\n$$\nlast");
    Host host(text);
    platform::TextView &view = host.view();
    // Setting grammar to off first gives the toggle a known start, so it surely ends at on.
    // Without that, the grammar check in plain text could not expect the same value as spelling.
    view.setGrammarCheckingEnabled(false);
    view.toggleGrammarChecking(nullptr); // the user's own toggle: grammar on
    struct Case {
        qsizetype caret;
        bool spelling;
        const char *where;
    };
    const qsizetype code = text.indexOf(u'`');
    const qsizetype linkEnd = text.indexOf(u')') + 1;
    // The edges differ by construct: the caret right after a closing backtick still counts as
    // code, while the caret right after a link's ")" is back in prose. Formulas differ too, with
    // checking off in the inline one and on in the display one.
    for (const Case &c : {Case{code + 2, false, "inside inline code"}, Case{code + 6, false, "after its closing backtick"},
                          Case{2, true, "plain text"}, Case{linkEnd - 3, false, "inside a link"},
                          Case{linkEnd, true, "right after a link"}, Case{text.indexOf(u"Wiki"), false, "in a wiki link"},
                          Case{text.indexOf(u"$x$") + 1, false, "in an inline formula"},
                          Case{text.indexOf(u"E=mc"), true, "in a display formula"}}) {
        host.select(c.caret);
        EXPECT_EQ(view.isContinuousSpellCheckingEnabled(), c.spelling) << c.where;
        EXPECT_EQ(view.isGrammarCheckingEnabled(), c.spelling) << c.where;
        EXPECT_EQ(view.isAutomaticSpellingCorrectionEnabled(), c.spelling) << c.where;
        EXPECT_EQ(view.isAutomaticQuoteSubstitutionEnabled(), c.spelling) << c.where;
        EXPECT_FALSE(view.isAutomaticDashSubstitutionEnabled()) << c.where;
    }
}

// Captures the user's settings in plain text, then passes through inline code, where checking is
// switched off, and back. What returns must be the captured choice, not everything switched on.
TEST(EditorSelection, TheUsersSpellingToggleIsReportedAndReapplied)
{
    std::vector<md::SpellCheckingPolicy> reports;
    Host host(QStringLiteral("Plain `code`"));
    host.coordinator().onSpellCheckingPolicyChanged = [&](const md::SpellCheckingPolicy &p) { reports.push_back(p); };
    platform::TextView &view = host.view();
    host.select(2);
    view.setGrammarCheckingEnabled(false);
    // The caret is at 2, outside the code, so the view's flags hold the user's choice and not
    // values forced by a construct. The capture reads them from the view and reports them once.
    host.coordinator().captureSpellCheckingPreferences(view);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.back(), (md::SpellCheckingPolicy{true, false, true}));
    EXPECT_FALSE(host.coordinator().cachedSpellingDisabled);
    // Offset 8 is inside the backticks and 3 is back in "Plain". Both moves are needed, because
    // the policy is reapplied when the caret leaves the code.
    host.select(8);
    host.select(3);
    EXPECT_TRUE(view.isContinuousSpellCheckingEnabled());
    EXPECT_FALSE(view.isGrammarCheckingEnabled()) << "the user's choice comes back outside code";
}

// A caret move restyles only part of the document. Each case makes such a move where the affected
// part is hard to determine, then compares the outcome with styling the whole text in one go;
// `nullopt` means the two agree.
TEST(EditorSelection, CaretMovesRevealWhatTheStylerRevealsByItsOwnRanges)
{
    // The caret goes to `from` (and `typed` is typed there, "\b" for Backspace), then to `to`.
    struct Case {
        const char *name;
        QString text;
        qsizetype from;
        QString typed;
        qsizetype to;
    };
    const QString heading = QStringLiteral("Intro\n  ## indented\nmore\nfar");
    // In the heading cases, offset 6 is the first of the two spaces before "##". The typed space
    // makes the text one longer, which is why the second case goes to `heading.size() + 1`.
    // Likewise Backspace shortens the task list to 13 characters, so 12 is before the last letter
    // of "next".
    const std::vector<Case> cases = {
        {"into an indented heading's indentation", heading, heading.size(), {}, 6},
        {"typing in an indented heading's indentation, then going far away", heading, 6, QStringLiteral(" "),
         heading.size() + 1},
        {"out of an unclosed fence from after its U+0085", QStringLiteral("A\n```\ncode\u0085"), 12, {}, 0},
        {"out of an unclosed fence from after its U+2029", QStringLiteral("A\n```\ncode\u2029"), 12, {}, 0},
        {"off a task box with no space after it", QStringLiteral("- [x] one\nnext"), 6, QStringLiteral("\b"), 12},
        {"off a link in a list item that a code span of the token scan runs over",
         QStringLiteral("- ```[l](u)\n- ```b\n"), 5, {}, 4},
        {"from the very end, off the code span of a list item that a token code span passes",
         QStringLiteral("a\n- b` x\n- y`c`"), 15, {}, 0},
        {"into bold text inside a table found within a paragraph",
         QStringLiteral("|---|---|\u2029**x** | b |\n|---|---|\nend"), 18, {}, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh host, so no styling left by an earlier case can hide or cause a
        // difference.
        Host host(c.text);
        host.select(c.from);
        nextTurns();
        for (const QChar key : c.typed) {
            if (key == u'\b')
                QTest::keyClick(&host.view(), Qt::Key_Backspace);
            else
                QTest::keyClicks(&host.view(), QString(key));
        }
        // Lets the work that typing has queued finish, so the move to `to` starts from settled
        // styling and is tested on its own.
        nextTurns();
        host.select(c.to);
        nextTurns();
        EXPECT_EQ(whole_styling::differenceFromWholeStyling(host), std::nullopt);
    }
}
