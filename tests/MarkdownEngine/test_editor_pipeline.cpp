// The editor embedded through its wrapper, driven with real key events: what a keystroke
// restyles, how the host's binding follows, and how host changes reach the editor.

#include "EditorHostSupport.h"
#include "WholeStylingSupport.h"

#include "MarkdownEngine/MarkdownListHandler.h"
#include "platform/foundation/StringRules.h"
#include "platform/ui/UndoManager.h"

#include <QTest>

#include <random>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using editorhost::Host;
using editorhost::nextTurns;
using platform::Range;

namespace {

// A key of the test's own. It disappears where a restyle replaces the attributes, and that loss is
// what the tests measure.
const QString probeKey = QStringLiteral("test.probe");

// Marks every character; a restyle replaces a range's attributes whole, so the probe survives
// exactly outside what was restyled.
void probeEverything(platform::TextStorage &storage)
{
    storage.addAttribute(probeKey, platform::AttributeValue(true), Range(0, storage.length()));
}

// The indices of the paragraphs that lost the probe somewhere.
std::vector<int> restyledParagraphs(const platform::TextStorage &storage)
{
    const QString text = storage.string();
    std::vector<int> restyled;
    int index = 0;
    // Paragraph ranges include their terminator, so each turn starts at the next paragraph and the
    // loop advances. An empty last paragraph after a final newline has no characters to hold a
    // probe and is not counted.
    for (qsizetype at = 0; at < text.size(); ++index) {
        const Range paragraph = platform::paragraphRange(text, Range(at, 0));
        for (qsizetype i = paragraph.location; i < paragraph.end(); ++i) {
            // One character without the probe is enough to count the paragraph, so the inner loop
            // stops there.
            if (storage.attribute(probeKey, i).isEmpty()) {
                restyled.push_back(index);
                break;
            }
        }
        at = paragraph.end();
    }
    return restyled;
}

} // namespace

// Checks how far one keystroke's restyling reaches: too little leaves old styling behind, too much
// makes typing in a long document slow. The expected lists are exact, so both directions fail.
TEST(EditorPipeline, KeystrokeRestylesTheDirtyParagraphsOnly)
{
    struct Case {
        const char *name;
        QString text;
        qsizetype caret;
        QString typed;
        std::vector<int> restyled;
    };
    const QString six = QStringLiteral("Zero\nOne\nTwo\nThree\nFour\nFive");
    // The paragraph numbers are those after typing. A return at 11 splits "Two" into "Tw" (2) and
    // "o" (3), and "Three" becomes 4, hence {2, 3, 4}. In the bold case the caret at 14 is just
    // behind the closing marker; two returns leave "One **b**" as 1, an empty paragraph as 2, "
    // end" as 3 and "Two" as 4.
    const std::vector<Case> cases = {
        {"plain: the caret paragraph and its neighbours", six, 10, QStringLiteral("x"), {1, 2, 3}},
        {"first paragraph has no previous one", six, 2, QStringLiteral("x"), {0, 1}},
        {"a return: the part split off, the new paragraph and the next", six, 11, QStringLiteral("\r"), {2, 3, 4}},
        {"an inline formula's paragraph always comes along",
         QStringLiteral("Zero\nOne\nTwo\nThree\nFour\nSee $x^2$ here"), 2, QStringLiteral("x"), {0, 1, 5}},
        {"the bold span left by typing is restyled where it was active",
         QStringLiteral("Zero\nOne **b** end\nTwo\nThree\nFour\nFive"), 14, QStringLiteral("\r\r"), {1, 2, 3, 4}},
        {"a third backtick makes a fence: the whole document", QStringLiteral("Zero\n``\nTwo\nThree\nFour\nFive"), 7,
         QStringLiteral("`"), {0, 1, 2, 3, 4, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Host host(c.text);
        host.select(c.caret);
        // Moving the caret can restyle too. That work has to finish before the probes are set, or
        // it would be counted as the keystroke's.
        nextTurns();
        probeEverything(host.storage());
        for (const QChar ch : c.typed) {
            if (ch == u'\r')
                QTest::keyClick(&host.view(), Qt::Key_Return);
            else
                QTest::keyClicks(&host.view(), QString(ch));
        }
        // No turn is run after the typing, so the restyle must have happened within the key events
        // themselves.
        EXPECT_EQ(restyledParagraphs(host.storage()), c.restyled);
    }
}

// A fence pairs with a later one, so removing it can change what every following paragraph is. The
// caret at 8 is behind the three backticks at 5 to 7; the deletion leaves two, which is no fence.
TEST(EditorPipeline, DeletingAFenceBacktickRestylesTheWholeDocument)
{
    Host host(QStringLiteral("Zero\n```\ncode\n```\nFour\nFive"));
    host.select(8); // after the third backtick of the first fence
    nextTurns();
    probeEverything(host.storage());
    QTest::keyClick(&host.view(), Qt::Key_Backspace);
    EXPECT_EQ(restyledParagraphs(host.storage()), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

// The coordinator keeps running counts of backtick triples and of those that start a line. Random
// edits compare these with a plain count over the whole text.
TEST(EditorPipeline, FenceCountsFollowEveryEditWhereverItHappens)
{
    // Edits through the pipeline and edits the storage takes without one (a text change comes
    // later): after each text change the counts are those of the whole text.
    const auto countOf = [](const QString &text) {
        std::pair<qsizetype, qsizetype> counts;
        // Triples do not overlap, because the search goes on 3 further: four backticks count once
        // and six count twice. The starting text below gives 4 triples, of which 3 start a line;
        // the four backticks after "``x`` " are the one that does not.
        for (qsizetype at = text.indexOf(u"```"); at >= 0; at = text.indexOf(u"```", at + 3)) {
            ++counts.first;
            // Adds 1 when the triple is at the start of the text or follows a line terminator. The
            // test at == 0 must come first, since there is no character before index 0.
            counts.second += at == 0 || platform::isLineTerminator(text.at(at - 1).unicode());
        }
        return counts;
    };
    // Pieces of one and two backticks can complete or break a triple together with their
    // neighbours, the terminators can move one to or from a line start, and the empty piece makes
    // the edit a pure deletion.
    const QStringList pieces = {QStringLiteral("`"), QStringLiteral("``"), QStringLiteral("```"), QStringLiteral("\n"),
                                QStringLiteral("\r\n"), QStringLiteral("x"), QStringLiteral("\u2028"), QString()};
    // A fixed seed gives the same edits on every run, so a failure can be repeated.
    std::mt19937 random(11);
    Host host(QStringLiteral("Zero\n```\ncode\n```\n``x`` ```` \n````\nend"));
    nextTurns();
    md::NativeTextView &view = host.view();
    for (int step = 0; step < 400; ++step) {
        const qsizetype length = view.string().size();
        const qsizetype at = qsizetype(random() % size_t(length + 1));
        // Replaces 0 to 3 characters, cut to what is left of the text. At the very end the range
        // is empty and the edit is an insertion.
        const Range range(at, std::min<qsizetype>(qsizetype(random() % 4), length - at));
        const QString piece = pieces[qsizetype(random() % size_t(pieces.size()))];
        // About one edit in three goes straight to the storage and is not checked at once. The
        // next edit through the view must then account for it as well as for its own change.
        if (random() % 3 == 0) {
            host.storage().replaceCharacters(range, piece);
            continue;
        }
        view.insertText(piece, range);
        const QString text = view.string();
        const auto expected = countOf(text);
        // Stops at the first mismatch, as later steps would start from counts that are already
        // wrong. The message shows the text that caused it.
        ASSERT_EQ(host.coordinator().previousBacktickCount, expected.first) << text.toStdString();
        ASSERT_EQ(host.coordinator().previousFenceLineCount, expected.second) << text.toStdString();
    }
}

// The editor shows a link without its id, while the host's text keeps it. Writing back must put
// the id in again, and it happens in a later turn of the event loop.
TEST(EditorPipeline, TheBindingReceivesTheStoredFormOneTurnLater)
{
    Host host(QStringLiteral("See [[Plan|ID-7]] soon"));
    EXPECT_EQ(host.view().string(), QStringLiteral("See [[Plan]] soon"));
    host.select(host.view().string().size());
    QTest::keyClicks(&host.view(), QStringLiteral("!"));
    EXPECT_EQ(host.text.value(), QStringLiteral("See [[Plan|ID-7]] soon")) << "not within the same turn";
    nextTurns();
    EXPECT_EQ(host.text.value(), QStringLiteral("See [[Plan|ID-7]] soon!"));
    // What the coordinator remembers is the stored form with "|ID-7", not the shorter text on
    // display.
    EXPECT_EQ(host.coordinator().lastSyncedText, host.text.value());
    EXPECT_EQ(host.view().string(), QStringLiteral("See [[Plan]] soon!")) << "the editor's own write does not reformat";
}

TEST(EditorPipeline, TheFirstUpdateShowsTheHostsTextStyled)
{
    Host host(QStringLiteral("# Title\n\nSome **bold** words"));
    const platform::TextStorage &storage = host.storage();
    // Index 10 is in "Some", plain body text. It serves as the measure for the heading at 3; the
    // bold markers start at 14 and the bold word at 16.
    const double body = editorhost::fontSizeAt(storage, 10);
    EXPECT_GT(editorhost::fontSizeAt(storage, 3), body) << "the heading is larger";
    EXPECT_LT(editorhost::fontSizeAt(storage, 14), 1) << "the bold markers are hidden away from the caret";
    const auto bold = storage.attribute(platform::AttributeName::font, 16).fontValue();
    ASSERT_TRUE(bold);
    EXPECT_TRUE(bold->isBold());
    EXPECT_TRUE(host.coordinator().didInitialFormatting);
}

// When the document id and the text change together, the editor must take the new text and forget
// the undo records, which describe ranges in the old document.
TEST(EditorPipeline, ANewDocumentWithNewTextStartsFresh)
{
    Host host(QStringLiteral("First note"));
    host.select(host.view().string().size());
    QTest::keyClicks(&host.view(), QStringLiteral(" typed"));
    nextTurns();
    // Confirms that there is something to undo first; otherwise the later check for an empty undo
    // stack would prove nothing.
    ASSERT_TRUE(host.view().undoManager()->canUndo());
    host.documentId.setValue(QStringLiteral("B"));
    host.text.setValue(QStringLiteral("Second **note**"));
    nextTurns();
    EXPECT_EQ(host.view().string(), QStringLiteral("Second **note**"));
    EXPECT_EQ(host.coordinator().documentId, QStringLiteral("B"));
    EXPECT_FALSE(host.view().undoManager()->canUndo());
    EXPECT_EQ(host.text.value(), QStringLiteral("Second **note**"));
}

// The typed "s" has queued a write of "Drafts" that has not run when the host sets its own text.
// If that write still went through, it would overwrite the host's newer text.
TEST(EditorPipeline, AHostTextChangeMidEditWinsOverTheQueuedWrite)
{
    Host host(QStringLiteral("Draft"));
    host.select(5);
    QTest::keyClicks(&host.view(), QStringLiteral("s"));
    // Within the same turn the host replaces the text (a sync from elsewhere).
    host.text.setValue(QStringLiteral("From the host"));
    nextTurns();
    EXPECT_EQ(host.text.value(), QStringLiteral("From the host"));
    EXPECT_EQ(host.view().string(), QStringLiteral("From the host"));
    EXPECT_FALSE(host.view().undoManager()->canUndo()) << "records of the old text are gone";
    // An undo on the emptied manager must do nothing. A record kept from "Draft" would be applied
    // to text it does not belong to.
    host.view().undoManager()->undo();
    EXPECT_EQ(host.view().string(), QStringLiteral("From the host"));
}

// The queued write holds "Note A!" and belongs to the first document. Run after the switch, it
// would put that note's text into document B.
TEST(EditorPipeline, AQueuedWriteIsDroppedWhenTheDocumentChanged)
{
    Host host(QStringLiteral("Note A"));
    host.select(6);
    QTest::keyClicks(&host.view(), QStringLiteral("!"));
    // The host switches the same editor to another document before the write runs; its render
    // comes first.
    host.documentId.setValue(QStringLiteral("B"));
    host.text.setValue(QStringLiteral("Note B"));
    // Renders at once so that the editor already shows document B when the queued write gets its
    // turn. This is the other order from the previous test, where the turns do the work.
    host.host->render();
    nextTurns();
    EXPECT_EQ(host.text.value(), QStringLiteral("Note B"));
    EXPECT_EQ(host.view().string(), QStringLiteral("Note B"));
}

// An edit announces its range before the text changes. If a refused edit left that behind, the
// next caret move would be taken for the end of an edit.
TEST(EditorPipeline, ARefusedEditLeavesNothingPending)
{
    md::MarkdownEditorConfiguration configuration = md::MarkdownEditorConfiguration::defaultValue();
    Host host(QStringLiteral("Some **bold** text\nnext"), configuration);
    // A range outside the text is refused before the assistant runs.
    EXPECT_FALSE(host.view().shouldChangeTextInRange(Range(100, 2), QStringLiteral("x")));
    EXPECT_FALSE(host.coordinator().pendingEditedRange);
    EXPECT_FALSE(host.coordinator().pendingPreEditActiveTokenIndices);
    // A later caret move into the bold span is a caret move, not part of an edit: it reveals.
    host.select(7);
    // The caret at 7 is inside the bold word, so the marker at 5 must have a visible font size
    // again.
    EXPECT_GT(editorhost::fontSizeAt(host.storage(), 5), 1);
}

// Return on an empty list item is replaced by the assistant's own edit. The records of the refused
// keystroke and the flag for programmatic edits must both be cleared, or the next keystroke would
// be handled as part of this one.
TEST(EditorPipeline, AKeystrokeTheAssistantSwallowsLeavesNothingPending)
{
    Host host(QStringLiteral("- item\n- "));
    host.select(host.view().string().size());
    QTest::keyClick(&host.view(), Qt::Key_Return); // ends the list: the assistant's own edit
    EXPECT_FALSE(host.coordinator().pendingEditedRange);
    EXPECT_FALSE(host.coordinator().pendingPreEditActiveTokenIndices);
    EXPECT_FALSE(host.coordinator().isProgrammaticEdit);
    nextTurns();
    EXPECT_EQ(host.text.value(), host.view().string()) << "the assistant's edit reaches the binding";
}

// A new font size restyles the same text, so the undo records still fit and stay, unlike after a
// change of text by the host.
TEST(EditorPipeline, AFontChangeReformatsTheSameDocumentKeepingUndo)
{
    Host host(QStringLiteral("Words"));
    host.select(5);
    QTest::keyClicks(&host.view(), QStringLiteral("!"));
    // Lets the typed "!" reach the binding first, so that the render below sees the same text on
    // both sides and has only the size to apply.
    nextTurns();
    host.fontSize = 20;
    host.host->render();
    EXPECT_DOUBLE_EQ(editorhost::fontSizeAt(host.storage(), 0), 20);
    EXPECT_TRUE(host.view().undoManager()->canUndo());
}

TEST(EditorPipeline, OldCoordinatorsDieWithTheirWrapper)
{
    Host host(QStringLiteral("One"), md::MarkdownEditorConfiguration::defaultValue(), QSizeF(420, 300), true);
    // A weak pointer watches the first coordinator without keeping it alive. If it has not expired
    // later, something still holds the old one.
    std::weak_ptr<md::NativeTextViewCoordinator> first = host.coordinator().weak_from_this();
    host.select(3);
    QTest::keyClicks(&host.view(), QStringLiteral("x"));
    host.documentId.setValue(QStringLiteral("B"));
    host.text.setValue(QStringLiteral("Two"));
    nextTurns(6);
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(host.view().string(), QStringLiteral("Two"));
    // Two makes: the one for the first document and the one after the id changed.
    EXPECT_EQ(host.host->makeCount(), 2);
}

// Observers must be removed when the views go, even if the coordinator itself lives on; a callback
// that stayed registered could reach views that no longer exist.
TEST(EditorPipeline, ObserversEndWhenTheViewsGo)
{
    md::MarkdownEditorConfiguration configuration = md::MarkdownEditorConfiguration::defaultValue();
    configuration.services.bus.applyBoldRequest = QStringLiteral("test.bold");
    configuration.services.bus.findClearHighlights = QStringLiteral("test.clear");
    auto host = std::make_unique<Host>(QStringLiteral("Text"), configuration);
    // This extra owner keeps the coordinator alive past the host. The empty observer list further
    // down is therefore due to the views going and not to the coordinator's destruction.
    std::shared_ptr<md::NativeTextViewCoordinator> kept = host->coordinator().shared_from_this();
    // Two request names were set above, and there is one observer for each.
    EXPECT_EQ(kept->busObservers.size(), 2u);
    int requests = 0;
    kept->busRequestHandler = [&](const QString &, const platform::Notification &) { ++requests; };
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("test.bold"));
    EXPECT_EQ(requests, 1);
    // The request edits the text; its reports to the host go out before the host does.
    nextTurns();
    // Kept as a bare address to name the sender in the posts below. The view is gone by then, so
    // it must not be dereferenced.
    const void *clip = host->host->view()->contentView();
    host.reset();
    nextTurns();
    EXPECT_TRUE(kept->busObservers.empty());
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("test.bold"));
    // Still 1 from the first post: the handler is still set, but no observer calls it any more.
    EXPECT_EQ(requests, 1);
    // The clip view's observers went with it: a post naming its old address reaches nobody.
    platform::NotificationCenter::defaultCenter().post(platform::View::boundsDidChangeNotification, clip);
    platform::NotificationCenter::defaultCenter().post(platform::View::frameDidChangeNotification, clip);
}

// Restyling after an edit covers just a part of the text. The cases are edits whose effect reaches
// further than the edited paragraph, and the result must match styling the whole text.
TEST(EditorPipeline, EditsLeaveNothingStyledForTheTextBeforeThem)
{
    // Each case is a list of steps; every step ends with the turns its pipeline needs.
    using Step = std::function<void(Host &)>;
    const auto typeAt = [](qsizetype at, QString typed) -> Step {
        // Captures by copy, because the step runs after the function that made it has returned and
        // its parameters are gone.
        return [=](Host &host) {
            host.select(at);
            nextTurns();
            for (const QChar c : typed) {
                // A newline has to be sent as the Return key, so that the editor's own handling of
                // a return takes part.
                if (c == u'\n')
                    QTest::keyClick(&host.view(), Qt::Key_Return);
                else
                    QTest::keyClicks(&host.view(), QString(c));
            }
            nextTurns();
        };
    };
    const auto deleteRange = [](qsizetype at, qsizetype length) -> Step {
        return [=](Host &host) {
            host.select(at, length);
            nextTurns();
            QTest::keyClick(&host.view(), Qt::Key_Backspace);
            nextTurns();
        };
    };
    const auto moveTo = [](qsizetype at) -> Step {
        return [=](Host &host) {
            // Cuts the position to the current length, so a case can ask for the end without
            // knowing how long the text is after its earlier steps.
            host.select(std::min(at, host.view().string().size()));
            nextTurns();
        };
    };
    const Step undo = [](Host &host) {
        // Goes through the key shortcut rather than the undo manager, so the undo takes the same
        // path as a user's.
        QTest::keyClick(&host.view(), Qt::Key_Z, Qt::ControlModifier);
        nextTurns();
    };
    const qsizetype end = std::numeric_limits<qsizetype>::max();
    struct Case {
        const char *name;
        QString text;
        std::vector<Step> steps;
    };
    // In the second case four "$$" lines pair as 1-2 and 3-4, enclosing A and E. With the first
    // one deleted, 2 pairs with 3, so B, C and D become the formula, A and E become plain and the
    // last "$$" is left alone. In the code span case the new backtick at 0 pairs with the one
    // before "tick", and the one after "d", three lines further down, loses its partner.
    const std::vector<Case> cases = {
        {"undo hides the markers the caret showed before it", QStringLiteral("**b** x\nA\nB\nline"),
         {typeAt(17, QStringLiteral("y")), moveTo(2), undo}},
        {"deleting an opening \"$$\" pairs the later delimiters anew", QStringLiteral("$$\nA\n$$\nB\nC\nD\n$$\nE\n$$"),
         {deleteRange(0, 2)}},
        {"a formula that runs over a fence's opening line makes its closing line open a fence",
         QStringLiteral("$$ x = y $$\n```js\n1. first\u2028$$ x = y $$\n```\n"),
         {typeAt(47, QStringLiteral("#")), typeAt(10, QStringLiteral("- "))}},
        {"a backtick before a code span over four lines takes its closing backtick away",
         QStringLiteral("a `tick\nb\nc\nd` e"), {typeAt(0, QStringLiteral("`"))}},
        {"a quoted line whose next line stops being a list item",
         QStringLiteral("# Heading\u2029> quote\u202812) twelfth\n"), {deleteRange(18, 5), moveTo(14)}},
        {"a formula opened above splits off the paragraph after it, two paragraphs away",
         QStringLiteral("p\nq\nr\n$$ open\u2029_a_ b\n"), {typeAt(2, QStringLiteral("$$\n"))}},
        {"undo splits a list line off the table row it had joined",
         QStringLiteral("[link](url) ![img](p.png)\r\n| a | b |\n\t\r\n  - nested\n"), {deleteRange(36, 4), undo}},
        {"a list line and a heading sharing one paragraph", QStringLiteral("1. first\n- [ ] task\u2028# Heading\ntail *e*"),
         {deleteRange(4, 1), moveTo(end)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Host host(c.text);
        for (const Step &step : c.steps)
            step(host);
        // Compared after the last step, so what an earlier step left behind must also be gone by
        // then. nullopt means that no difference was found.
        EXPECT_EQ(whole_styling::differenceFromWholeStyling(host), std::nullopt);
    }
}
