// A host answers the wiki link or image embed the editor reported at the caret with a
// replacement: one named undo step, the caret after it, the link's id kept for the binding, and
// nothing replaced when the request no longer fits the text.

#include "EditorHostSupport.h"

#include "MarkdownEngine/MarkdownAttributeKeys.h"
#include "platform/ui/UndoManager.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using editorhost::Host;
using editorhost::nextTurns;
using platform::Range;

namespace {

// Builds the host's reply for document "A", the one the hosted editor accepts here. The selection
// is the reported one passed back, so it still names the token's range and not the caret's later
// place.
md::InlineReplacementRequest answer(const md::WikiLinkSelection &selection, const QString &fragment, bool imageEmbed)
{
    md::InlineReplacementRequest request;
    request.id = platform::UUID();
    request.documentId = QStringLiteral("A");
    request.selection = selection;
    request.storageFragment = fragment;
    request.isImageEmbedMode = imageEmbed;
    return request;
}

// Puts the caret at `caret` the way the user would (an image embed reports only to the keyboard)
// and returns what the editor reported there.
std::optional<md::InlineSelectionState> reportAt(Host &host, qsizetype caret, bool byKeyboard)
{
    // Reports from loading or from an earlier move would otherwise be taken for this one's.
    host.inlineReports.clear();
    if (byKeyboard) {
        // Parks the caret one place to the left and drops what that reported, so that Key_Right is
        // the step that arrives; caret must therefore be at least 1.
        host.select(caret - 1);
        nextTurns();
        host.inlineReports.clear();
        QTest::keyClick(&host.view(), Qt::Key_Right);
    } else {
        host.select(caret);
    }
    nextTurns();
    // The newest entry wins, and it can itself be empty, so no value means either that nothing was
    // reported or that the last report named no token.
    return host.inlineReports.empty() ? std::nullopt : host.inlineReports.back();
}

std::optional<QString> linkIDAt(const Host &host, qsizetype index)
{
    return host.storage().attribute(md::AttributeKey::nodeLinkID(), index).stringValue();
}

} // namespace

TEST(InlineReplacement, ReplacesTheReportedTokenAsOneNamedUndoStep)
{
    // stored is the host's text with link ids, shownAfter what the editor displays. Caret
    // positions count in the displayed text: 6 for "See [[Old|O-1]] here" means 6 in "See [[Old]]
    // here".
    struct Case {
        const char *name;
        QString stored;
        qsizetype caret;
        bool imageEmbed;
        QString fragment;
        QString shownAfter;
        QString storedAfter;
        qsizetype caretAfter;
        std::optional<QString> idOnName; // "NodeLinkID" on the new link's name
        QString actionName;
    };
    // caretAfter is the token's start plus the length of what is displayed. "[[New]]" at 4 has 7
    // characters, giving 11; the id is not displayed. An embed keeps its id in view, so
    // "![[b.png|B-7|300]]" counts all 18 and gives 22. With a link after the embed, the fragment
    // has 26 and gives 30.
    const std::vector<Case> cases{
        {"a link with an id, caret right after its opening brackets", QStringLiteral("See [[Old|O-1]] here"), 6, false,
         QStringLiteral("[[New|N-1]]"), QStringLiteral("See [[New]] here"), QStringLiteral("See [[New|N-1]] here"), 11,
         QStringLiteral("N-1"), QStringLiteral("Insert Link")},
        {"caret right before the closing brackets, a longer name", QStringLiteral("See [[Old]] here"), 9, false,
         QStringLiteral("[[Much newer|N-2]]"), QStringLiteral("See [[Much newer]] here"),
         QStringLiteral("See [[Much newer|N-2]] here"), 18, QStringLiteral("N-2"), QStringLiteral("Insert Link")},
        {"a fragment without an id marks nothing", QStringLiteral("[[Old]] at the start"), 4, false,
         QStringLiteral("[[Plain]]"), QStringLiteral("[[Plain]] at the start"), QStringLiteral("[[Plain]] at the start"),
         9, std::nullopt, QStringLiteral("Insert Link")},
        {"an image embed goes in unchanged", QStringLiteral("Pic ![[a.png]] end"), 8, true,
         QStringLiteral("![[b.png|B-7|300]]"), QStringLiteral("Pic ![[b.png|B-7|300]] end"),
         QStringLiteral("Pic ![[b.png|B-7|300]] end"), 22, std::nullopt, QStringLiteral("Insert Image Embed")},
        {"an image embed that also holds a link: the caret still ends after all of it",
         QStringLiteral("Pic ![[a.png]] end"), 8, true, QStringLiteral("![[b.png]] see [[Doc|D-1]]"),
         QStringLiteral("Pic ![[b.png]] see [[Doc|D-1]] end"), QStringLiteral("Pic ![[b.png]] see [[Doc|D-1]] end"), 30,
         std::nullopt, QStringLiteral("Insert Image Embed")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Host host(c.stored);
        const std::optional<md::InlineSelectionState> report = reportAt(host, c.caret, c.imageEmbed);
        ASSERT_TRUE(report);
        EXPECT_EQ(report->kind, c.imageEmbed ? md::InlineSelectionKind::imageEmbed : md::InlineSelectionKind::wikiLink);
        // The caret moves away while the host's picker is open; the request still names the token.
        host.select(host.view().string().size());
        nextTurns();

        host.pending.setValue(answer(report->selection, c.fragment, c.imageEmbed));
        nextTurns();
        md::NativeTextView &view = host.view();
        EXPECT_EQ(view.string(), c.shownAfter);
        EXPECT_EQ(view.selectedRange(), Range(c.caretAfter, 0));
        EXPECT_EQ(host.window.firstResponder(), &view);
        EXPECT_FALSE(host.coordinator().isProgrammaticEdit);
        // Two past the start skips the opening brackets of a link: a token at 4 has its name at 6.
        const qsizetype name = report->selection.displayRange.location + 2;
        EXPECT_EQ(linkIDAt(host, name), c.idOnName);
        nextTurns();
        EXPECT_EQ(host.text.value(), c.storedAfter);

        platform::UndoManager &undo = *view.undoManager();
        EXPECT_EQ(undo.undoActionName(), c.actionName);
        undo.undo();
        // The view does not display the id, so after the undo it is compared with the display form
        // of stored; the host's text, checked after another wait, must have the id back.
        EXPECT_EQ(view.string(), md::WikiLinkService::displayText(c.stored).text);
        EXPECT_EQ(undo.redoActionName(), c.actionName);
        nextTurns();
        EXPECT_EQ(host.text.value(), c.stored) << "one undo gives the host its old text back";
    }
}

TEST(InlineReplacement, ARequestThatNoLongerFitsReplacesNothing)
{
    const QString stored = QStringLiteral("See [[Old|O-1]] here");
    struct Case {
        const char *name;
        // What happens between the report and the request; may adjust the request.
        std::function<void(Host &, md::InlineReplacementRequest &)> meanwhile;
        QString shownAfter;
        bool reachesTheCoordinator; // and so counts as applied
    };
    // The reported range runs from 4 to 11. After "XX" is typed it covers "e [[Old", and after the
    // first four characters are deleted it covers "d]] her", so replacing it would damage the
    // text. The range from 10 with length 40 ends at 50 in a text of 16.
    const std::vector<Case> cases{
        {"the user typed before the link: the range now holds other text",
         [](Host &host, md::InlineReplacementRequest &) {
             host.select(0);
             QTest::keyClicks(&host.view(), QStringLiteral("XX"));
             nextTurns();
         },
         QStringLiteral("XXSee [[Old]] here"), true},
        {"the user deleted text before the link",
         [](Host &host, md::InlineReplacementRequest &) {
             host.select(0, 4);
             QTest::keyClick(&host.view(), Qt::Key_Backspace);
             nextTurns();
         },
         QStringLiteral("[[Old]] here"), true},
        {"a range past the end", [](Host &, md::InlineReplacementRequest &request) {
             request.selection.displayRange = Range(10, 40);
         },
         QStringLiteral("See [[Old]] here"), true},
        {"a range at not-found", [](Host &, md::InlineReplacementRequest &request) {
             request.selection.displayRange = Range::none();
         },
         QStringLiteral("See [[Old]] here"), true},
        {"another document's request", [](Host &, md::InlineReplacementRequest &request) {
             request.documentId = QStringLiteral("B");
         },
         QStringLiteral("See [[Old]] here"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Host host(stored);
        const std::optional<md::InlineSelectionState> report = reportAt(host, 7, false);
        ASSERT_TRUE(report);
        md::InlineReplacementRequest request = answer(report->selection, QStringLiteral("[[New|N-1]]"), false);
        c.meanwhile(host, request);
        // Taken after meanwhile, so that it includes the user's own typing and shows whether the
        // request changed anything further.
        const QString hostText = host.text.value();

        host.pending.setValue(request);
        nextTurns();
        EXPECT_EQ(host.view().string(), c.shownAfter);
        EXPECT_NE(host.view().undoManager()->undoActionName(), QStringLiteral("Insert Link"));
        EXPECT_FALSE(host.coordinator().isProgrammaticEdit);
        // The id is remembered even though nothing was replaced, so the request counts as dealt
        // with. The one for document "B" is turned away before that and leaves no id.
        EXPECT_EQ(host.coordinator().lastAppliedInlineReplacementID,
                  c.reachesTheCoordinator ? std::optional<platform::UUID>(request.id) : std::nullopt);
        EXPECT_FALSE(host.pending.value()) << "cleared all the same";
        nextTurns();
        EXPECT_EQ(host.text.value(), hostText);
    }
}

TEST(InlineReplacement, ARefusedEditCountsAsAppliedAndLowersTheFlag)
{
    Host host(QStringLiteral("See [[Old]] here"));
    const std::optional<md::InlineSelectionState> report = reportAt(host, 7, false);
    ASSERT_TRUE(report);
    const md::InlineReplacementRequest request = answer(report->selection, QStringLiteral("[[New|N-1]]"), false);
    md::NativeTextView &view = host.view();
    // Turned off only after the report, so the request itself fits the text and the view's refusal
    // is the one reason it fails.
    view.setEditable(false); // the text view refuses every change
    // Called directly instead of through host.pending. The id is recorded although the view
    // changed nothing, and isProgrammaticEdit must not stay raised after a refusal.
    host.coordinator().applyInlineReplacement(request, view);
    EXPECT_EQ(view.string(), QStringLiteral("See [[Old]] here"));
    EXPECT_FALSE(host.coordinator().isProgrammaticEdit);
    EXPECT_EQ(host.coordinator().lastAppliedInlineReplacementID, request.id);
}

TEST(InlineReplacement, TheCaretOutsideALinkReportsNothingToReplace)
{
    // "See [[Old]] here": the link spans 4 to 11; the caret counts as in it from 6 to 9.
    for (const qsizetype caret : {0, 4, 5, 10, 11, 14}) {
        // Positions 5 and 10 lie between the two brackets of a pair, inside the link's span yet
        // not in its name; the link's own edges, 4 and 11, report nothing either.
        SCOPED_TRACE(caret);
        Host host(QStringLiteral("See [[Old]] here"));
        EXPECT_FALSE(reportAt(host, caret, false));
    }
}
