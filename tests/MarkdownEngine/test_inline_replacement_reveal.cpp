// The inline replacement keeps the view where it is: the one-shot suppression it sets is used by
// its own reveal and never by a later, unrelated one.

#include "EditorHostSupport.h"

#include "platform/ui/ClipView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/UndoManager.h"

#include <gtest/gtest.h>

using editorhost::Host;
using editorhost::nextTurns;
using platform::Range;

namespace {

md::InlineReplacementRequest request(Range range, const QString &fragment)
{
    md::InlineReplacementRequest r;
    r.id = platform::UUID();
    r.documentId = QStringLiteral("A");
    r.selection.displayRange = range;
    r.storageFragment = fragment;
    return r;
}

} // namespace

TEST(InlineReplacementReveal, SuppressionIsUsedOnlyByTheReplacementsOwnReveal)
{
    QString text = QStringLiteral("See [[old]] here\n");
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("Filler line %1\n").arg(i);
    struct Case {
        const char *name;
        qsizetype caret; // where the caret stands when the host's replacement arrives
    };
    for (const Case &c : std::vector<Case>{{"caret inside the link: the replacement moves it", 7},
                                           {"caret already where the replacement puts it", 11}}) {
        SCOPED_TRACE(c.name);
        Host host(text);
        md::NativeTextView &view = host.view();
        platform::ScrollView *scroll = view.enclosingScrollView();
        ASSERT_TRUE(scroll);
        platform::ClipView *clip = scroll->contentView();
        host.select(c.caret);
        nextTurns();
        // The link scrolled just out of sight, as when the host's picker covered it.
        clip->scrollToPoint(QPointF(0, 400));
        scroll->reflectScrolledClipView(clip);
        nextTurns();
        const double before = clip->bounds().top();

        host.coordinator().applyInlineReplacement(request(Range(4, 7), QStringLiteral("[[newer]]")), view);
        EXPECT_TRUE(view.string().startsWith(QStringLiteral("See [[newer]] here\n")));
        EXPECT_EQ(view.selectedRange(), Range(13, 0));
        nextTurns();
        EXPECT_DOUBLE_EQ(clip->bounds().top(), before) << "the replacement does not jump to the caret";
        EXPECT_FALSE(view.suppressAutoRevealOnce);
        EXPECT_EQ(view.undoManager()->undoActionName(), QStringLiteral("Insert Link"));

        // A later reveal of the far end is the user's and scrolls.
        view.scrollRangeToVisible(Range(view.string().size(), 0));
        EXPECT_GT(clip->bounds().top(), before + 100);
    }
}
