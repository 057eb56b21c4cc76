// The text view's Writing Tools stand-in: the delegate hears of each begin and end, and the
// stand-in edits (and reverts) through the editing protocol only while a session runs.

#include "platform/foundation/TextStorage.h"
#include "platform/ui/TextView.h"
#include "platform/ui/UndoManager.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Writes the delegate callbacks it overrides into one ordered log, so a test can compare a whole
// session with a list of strings. Begin and end entries carry isWritingToolsActive() as read
// inside the callback: "begin:1" means the session already counts as active when the delegate
// hears of it, "end:0" that it is already over.
struct SessionRecorder : TextViewDelegate {
    QStringList log;
    bool allow = true;

    bool textViewShouldChangeTextInRange(TextView&, Range r, const std::optional<QString>& s) override
    {
        // A missing replacement string is logged as "<attrs>", which keeps it distinct from a
        // deletion with an empty string.
        log << QString("should(%1,%2,%3)").arg(r.location).arg(r.length).arg(s.value_or("<attrs>"));
        return allow;
    }
    void textDidChange(TextView& tv) override { log << "didChange:" + tv.string(); }
    void textViewWritingToolsWillBegin(TextView& tv) override { log << QString("begin:%1").arg(tv.isWritingToolsActive()); }
    void textViewWritingToolsDidEnd(TextView& tv) override { log << QString("end:%1").arg(tv.isWritingToolsActive()); }
};

struct StandIn {
    TextView view{QRectF(0, 0, 300, 100)};
    SessionRecorder recorder;

    explicit StandIn(const QString& text)
    {
        // The text goes in before the delegate is attached, so setup leaves nothing in the log.
        // Clearing the undo manager afterwards means canUndo() and undo() reflect only what the
        // test itself does.
        view.setString(text);
        view.setDelegate(&recorder);
        view.undoManager()->removeAllActions();
    }
};

} // namespace

TEST(WritingToolsStandIn, IsNeverActiveUnlessDrivenAndEditsOnlyDuringASession)
{
    StandIn s(QStringLiteral("Some text"));
    EXPECT_FALSE(s.view.isWritingToolsActive());
    EXPECT_EQ(s.view.writingToolsBehavior(), WritingToolsBehavior::defaultBehavior);
    // Without a session the edit is refused before the delegate is asked, and ending or cancelling
    // is silent; the empty log below checks all three.
    EXPECT_FALSE(s.view.replaceCharactersAsWritingTools(Range(0, 4), QStringLiteral("Other")));
    s.view.endWritingToolsSession();
    s.view.cancelWritingToolsSession();
    EXPECT_TRUE(s.recorder.log.isEmpty()) << s.recorder.log.join(' ').toStdString();
    EXPECT_EQ(s.view.string(), QStringLiteral("Some text"));

    s.view.beginWritingToolsSession();
    // A repeated begin is announced again, while the repeated end further down is not, hence two
    // "begin:1" entries but a single "end:0".
    s.view.beginWritingToolsSession();
    EXPECT_TRUE(s.view.replaceCharactersAsWritingTools(Range(0, 4), QStringLiteral("Other")));
    // The text is now "Other text", 10 characters long, so a range reaching 17 is rejected without
    // a "should" entry.
    EXPECT_FALSE(s.view.replaceCharactersAsWritingTools(Range(8, 9), QStringLiteral("x"))) << "past the end";
    EXPECT_EQ(s.view.selectedRange(), Range(0, 5)) << "the new text is selected";
    s.view.endWritingToolsSession();
    s.view.endWritingToolsSession();
    EXPECT_EQ(s.recorder.log, QStringList({"begin:1", "begin:1", "should(0,4,Other)", "didChange:Other text", "end:0"}));

    s.view.undoManager()->undo();
    EXPECT_EQ(s.view.string(), QStringLiteral("Some text")) << "the service's edits undo";
}

TEST(WritingToolsStandIn, ARefusedEditChangesNothing)
{
    StandIn s(QStringLiteral("Some text"));
    s.recorder.allow = false;
    s.view.beginWritingToolsSession();
    EXPECT_FALSE(s.view.replaceCharactersAsWritingTools(Range(0, 4), QStringLiteral("Other")));
    EXPECT_EQ(s.view.string(), QStringLiteral("Some text"));
    // A refusal must also leave no undo step behind, or undo would act on an edit that never
    // happened.
    EXPECT_FALSE(s.view.undoManager()->canUndo());
}

TEST(WritingToolsStandIn, CancelPutsBackWhatDiffersWithItsAttributesAndEnds)
{
    const QString key = QStringLiteral("Mark");
    struct Case {
        const char* name;
        std::vector<std::pair<Range, QString>> edits;
        QStringList revert; // what the delegate hears from the revert
    };
    // The revert replaces one span, from the first differing character to the last. "Once kept
    // text" differs only at (5,4), so just "marked" is put back. "Two marked words" shares neither
    // its first nor its last character with the original, so all 16 are replaced. Identical text
    // needs no edit, only the end.
    const std::vector<Case> cases{
        {"one edit", {{Range(5, 6), QStringLiteral("kept")}},
         {"should(5,4,marked)", "didChange:Once marked text", "end:0"}},
        {"two edits far apart", {{Range(0, 4), QStringLiteral("Two")}, {Range(11, 4), QStringLiteral("words")}},
         {"should(0,16,Once marked text)", "didChange:Once marked text", "end:0"}},
        {"edits that gave the text back themselves", {{Range(0, 4), QStringLiteral("Once")}}, {"end:0"}},
    };
    // The second edit's range counts in the text left by the first: "Two marked text" has its last
    // word at 11, not 12.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandIn s(QStringLiteral("Once marked text"));
        s.view.textStorage()->addAttribute(key, AttributeValue(QStringLiteral("m")), Range(5, 6));
        s.view.beginWritingToolsSession();
        for (const auto& [range, text] : c.edits)
            ASSERT_TRUE(s.view.replaceCharactersAsWritingTools(range, text));
        // Drops the begin and edit entries so that only the cancel is compared.
        s.recorder.log.clear();
        s.view.cancelWritingToolsSession();
        EXPECT_EQ(s.recorder.log, c.revert);
        EXPECT_EQ(s.view.string(), QStringLiteral("Once marked text"));
        EXPECT_FALSE(s.view.isWritingToolsActive());
        // Offsets 5 and 10 are the first and last characters of "marked" and 11 is the space after
        // it, so the attribute must return over exactly its old run.
        EXPECT_EQ(s.view.textStorage()->attribute(key, 5).stringValue(), QStringLiteral("m"));
        EXPECT_EQ(s.view.textStorage()->attribute(key, 10).stringValue(), QStringLiteral("m"));
        EXPECT_FALSE(s.view.textStorage()->attribute(key, 11).stringValue());
    }
}
