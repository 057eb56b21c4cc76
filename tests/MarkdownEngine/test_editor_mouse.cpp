// Mouse handling of the hosted editor: task boxes ticked by a click as one undoable edit, clicks
// in the paragraph spacing, the drag selection's edge auto-scroll timer and the link hover cursor.

#include "EditorHostSupport.h"

#include "MarkdownEngine/LayoutBridge.h"
#include "MarkdownEngine/MarkdownAttributeKeys.h"
#include "platform/text/TextLayoutFragment.h"
#include "platform/text/TextLayoutManager.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/Event.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/UndoManager.h"

#include <QCursor>
#include <QTest>

#include <gtest/gtest.h>

using editorhost::Host;
using editorhost::nextTurns;
using platform::Range;

namespace {

// Builds an event for a point given in text container coordinates, which is what the layout code
// reports. The tests can thus aim at a measured glyph or box without knowing where the view sits
// in its window.
platform::Event mouseEvent(platform::EventType type, const md::NativeTextView &view, QPointF inContainer,
                           int clicks = 1, platform::ModifierFlags flags = {})
{
    platform::Event event;
    event.type = type;
    event.clickCount = clicks;
    event.modifierFlags = flags;
    // Two steps: adding the container's origin gives view coordinates, and converting to a null
    // view gives window coordinates, which the event carries.
    event.locationInWindow = view.convertPointToView(inContainer + view.textContainerOrigin(), nullptr);
    return event;
}

// Calls the view's handlers directly instead of sending Qt events, so the outcome is there when it
// returns. The release must follow the press, since a press also starts the drag timer that the
// release ends.
void click(md::NativeTextView &view, QPointF inContainer, int clicks = 1, platform::ModifierFlags flags = {})
{
    view.mouseDown(mouseEvent(platform::EventType::leftMouseDown, view, inContainer, clicks, flags));
    view.mouseUp(mouseEvent(platform::EventType::leftMouseUp, view, inContainer, clicks, flags));
}

// Finds the first run whose checkbox attribute is true and stops there. Gives nullopt when the
// text has no styled box.
std::optional<Range> firstCheckbox(const platform::TextStorage &storage)
{
    std::optional<Range> found;
    storage.enumerateAttribute(md::AttributeKey::taskCheckbox(), Range(0, storage.length()),
                               [&](const platform::AttributeValue &value, Range range, bool &stop) {
                                   if (value.boolValue()) {
                                       found = range;
                                       stop = true;
                                   }
                               });
    return found;
}

// Measures the box from the current layout, so call it again after an edit instead of keeping the
// old rectangle. Without a box it returns an empty rectangle, which the tests assert against
// before clicking.
QRectF boxRect(Host &host)
{
    const std::optional<Range> box = firstCheckbox(host.storage());
    if (!box)
        return {};
    return host.view().layoutBridge.lock()->boundingRect(box->location, box->length);
}

} // namespace

// A click must change the mark, leave the caret alone and make one undo step. The second half
// covers a click beside the box and a click in a read-only view.
TEST(EditorMouse, TaskBoxClicks)
{
    struct Case {
        const char *name;
        QString text;
        QString expected;
    };
    for (const Case &c : std::vector<Case>{{"open box", "- [ ] task\nnext", "- [x] task\nnext"},
                                           {"ticked box", "- [x] task\nnext", "- [ ] task\nnext"},
                                           {"capital X", "- [X] task\nnext", "- [ ] task\nnext"}}) {
        SCOPED_TRACE(c.name);
        Host host(c.text);
        // Puts the caret at the end, 15 in these texts, far from the box. The toggle exchanges one
        // character for another, so 15 is still the end afterwards and any other caret position
        // means the click moved it.
        host.select(c.text.size());
        nextTurns();
        const QRectF box = boxRect(host);
        ASSERT_FALSE(box.isEmpty());
        click(host.view(), box.center());
        EXPECT_EQ(host.view().string(), c.expected);
        EXPECT_EQ(host.view().selectedRange(), Range(c.text.size(), 0)) << "the caret stays";
        nextTurns();
        EXPECT_EQ(host.text.value(), c.expected);
        // Clicking again flips it back; one undo takes back exactly one click.
        click(host.view(), boxRect(host).center());
        // For "[X]" the first click gives "[ ]" and the second gives a lower-case "[x]". The two
        // undos then go back to "[ ]" and to the original capital "[X]", which shows that undo
        // restores the old text and does not merely toggle again.
        EXPECT_EQ(host.view().string(), c.expected.contains("[x]") ? "- [ ] task\nnext" : "- [x] task\nnext");
        host.view().undoManager()->undo();
        EXPECT_EQ(host.view().string(), c.expected);
        host.view().undoManager()->undo();
        EXPECT_EQ(host.view().string(), c.text);
    }

    Host host(QStringLiteral("- [ ] task\nnext"));
    nextTurns();
    const QRectF box = boxRect(host);
    ASSERT_FALSE(box.isEmpty());
    // Beside the box: an ordinary click that places the caret.
    click(host.view(), QPointF(box.right() + 40, box.center().y()));
    EXPECT_EQ(host.view().string(), QStringLiteral("- [ ] task\nnext"));
    // The closing bracket is at index 4 and the space after it at 5, so a caret beyond 5 stands in
    // the task's own text.
    EXPECT_GT(host.view().selectedRange().location, 5);

    // Refused: nothing changes, not even the caret.
    host.select(13);
    // The box measured above is still good here, because the click beside it changed no text.
    host.view().setEditable(false);
    click(host.view(), box.center());
    EXPECT_EQ(host.view().string(), QStringLiteral("- [ ] task\nnext"));
    EXPECT_EQ(host.view().selectedRange(), Range(13, 0));
}

// The space after a paragraph belongs to its layout fragment but to none of its lines. A plain
// click there must go to the nearer line, at the clicked x.
TEST(EditorMouse, ParagraphGapClicks)
{
    md::MarkdownEditorConfiguration configuration = md::MarkdownEditorConfiguration::defaultValue();
    Host host(QStringLiteral("First paragraph\nSecond paragraph"), configuration);
    nextTurns();
    platform::TextLayoutManager &layout = *host.view().textLayoutManager();
    platform::TextLayoutFragment *first = layout.textLayoutFragmentForPosition(QPointF(1, 1));
    ASSERT_TRUE(first && !first->textLineFragments().empty());
    const QRectF frame = first->layoutFragmentFrame();
    // Line bounds are relative to their fragment, so the fragment's top is added. What lies
    // between this value and the fragment's bottom is the gap.
    const double lineBottom = frame.top() + first->textLineFragments().back().typographicBounds().bottom();
    ASSERT_GT(frame.bottom() - lineBottom, 2) << "the body style keeps space after a paragraph";
    const double x = 30;

    host.select(3);
    click(host.view(), QPointF(x, lineBottom + 0.5));
    const qsizetype upper = host.view().selectedRange().location;
    EXPECT_GT(upper, 0);
    // "First paragraph" has 15 characters and its newline is at 15, so the second paragraph starts
    // at 16.
    EXPECT_LT(upper, 16) << "just below the line: the caret goes into the first paragraph";

    // A Shift-click and a double click are the platform's.
    host.select(3);
    click(host.view(), QPointF(x, lineBottom + 0.5), 2);
    EXPECT_NE(host.view().selectedRange(), Range(upper, 0));
    host.select(3);
    click(host.view(), QPointF(x, lineBottom + 0.5), 1, platform::ModifierFlag::shift);
    // The selection grows from the caret at 3 towards the clicked place, so its start stays at 3.
    EXPECT_EQ(host.view().selectedRange().location, 3);
    EXPECT_GT(host.view().selectedRange().length, 0);

    // Nearer the next paragraph's first line: the caret goes there, at the same x.
    platform::TextLayoutFragment *second = layout.textLayoutFragmentForPosition(QPointF(1, frame.bottom() + 1));
    ASSERT_TRUE(second && second != first);
    const double nextTop = second->layoutFragmentFrame().top() + second->textLineFragments().front().typographicBounds().top();
    // Guards the next click: the fragment's bottom must be closer to the second paragraph's line
    // than to the first one's, or the click would rightly go up.
    ASSERT_LT(nextTop - frame.bottom(), frame.bottom() - lineBottom) << "the gap's lower end is nearer the next line";
    host.select(3);
    click(host.view(), QPointF(x, frame.bottom()));
    const qsizetype lower = host.view().selectedRange().location;
    EXPECT_GT(lower, 16) << "in the second paragraph, near the clicked x";
    // The same x should give nearly the same column in both lines. The 3 allows for letters of
    // different widths.
    EXPECT_LT(lower, 16 + upper + 3);
    // Exactly at the line's bottom the click is the platform's, which also lands in the line.
    host.select(3);
    click(host.view(), QPointF(x, lineBottom));
    EXPECT_EQ(host.view().selectedRange(), Range(upper, 0));
}

// Scrolling during a drag depends on where the pointer is on the screen at each tick, not on drag
// events. The test moves the real pointer and calls the tick by hand, so that the number of steps
// is exact, then lets the timer run by itself.
TEST(EditorMouse, DragAutoScrollRunsOnATimer)
{
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("Line %1 of a long note\n").arg(i);
    Host host(text);
    md::NativeTextView &view = host.view();
    platform::ScrollView *scroll = view.enclosingScrollView();
    ASSERT_TRUE(scroll);
    platform::ClipView *clip = scroll->contentView();
    clip->scrollToPoint(QPointF(0, 1000));
    scroll->reflectScrolledClipView(clip);
    nextTurns();
    const double startY = clip->bounds().top();

    platform::Window &window = host.window;
    const QRectF frame = window.frame();
    // Screen coordinates: y up, the window's frame origin at its bottom left.
    const auto moveMouse = [](QPointF screen) { QCursor::setPos(platform::globalPointFromScreen(screen).toPoint()); };
    // With y pointing up, QRectF's top() is the window's lower edge on the screen, and top() plus
    // the height is its upper edge.
    const QPointF inside(frame.left() + 100, frame.top() + frame.height() / 2);
    moveMouse(inside);
    // The rest needs a pointer that really moves. Where setting its position has no effect, the
    // test is skipped rather than failed.
    if ((platform::mouseLocation() - inside).manhattanLength() > 1)
        GTEST_SKIP() << "the platform plugin does not move the pointer";

    const QPointF press = view.layoutBridge.lock()->boundingRect(text.indexOf(QStringLiteral("Line 50 ")) + 2, 1).center();
    view.mouseDown(mouseEvent(platform::EventType::leftMouseDown, view, press));
    ASSERT_TRUE(view.dragAutoScrollTimer && view.dragAutoScrollTimer->isValid());
    EXPECT_DOUBLE_EQ(view.dragAutoScrollTimer->interval(), 1.0 / 60);

    // Within the movement threshold nothing scrolls, even at the window's edge.
    view.dragStartMouseScreenLoc = QPointF(inside.x(), frame.top() + frame.height() + 2);
    // The pointer is now 2 away from the recorded start, and both points lie beyond the upper
    // edge. Position alone would call for scrolling; the short distance is what holds it back.
    moveMouse(QPointF(inside.x(), frame.top() + frame.height() + 4));
    view.dragAutoScrollTick();
    EXPECT_DOUBLE_EQ(clip->bounds().top(), startY);

    // Above the top edge: one step up per tick.
    view.dragStartMouseScreenLoc = inside;
    moveMouse(QPointF(inside.x(), frame.top() + frame.height() + 20));
    view.dragAutoScrollTick();
    EXPECT_DOUBLE_EQ(clip->bounds().top(), startY - 12);
    // Below the bottom edge: down.
    moveMouse(QPointF(inside.x(), frame.top() - 20));
    view.dragAutoScrollTick();
    view.dragAutoScrollTick();
    // One step up and two down, 12 each: -12 + 24 = +12 from the start.
    EXPECT_DOUBLE_EQ(clip->bounds().top(), startY + 12);
    // In the middle: nothing.
    moveMouse(QPointF(inside.x(), inside.y() + 30));
    view.dragAutoScrollTick();
    EXPECT_DOUBLE_EQ(clip->bounds().top(), startY + 12);

    // The timer itself scrolls while the pointer is held above the window, never past the top.
    moveMouse(QPointF(inside.x(), frame.top() + frame.height() + 20));
    // Long enough for several ticks at 60 a second. How many really run varies, so the checks
    // after it give bounds and not an exact offset.
    QTest::qWait(150);
    const double afterWait = clip->bounds().top();
    EXPECT_LT(afterWait, startY + 12);
    EXPECT_GE(afterWait, -scroll->contentInsets().top - 0.5);

    // A drag move does not scroll by itself any more.
    moveMouse(inside);
    const double beforeDrag = clip->bounds().top();
    // The event's point is 2000 below the visible top, yet the pointer itself is inside the
    // window. The unchanged offset shows that the event's location does not drive the scrolling.
    view.mouseDragged(mouseEvent(platform::EventType::leftMouseDragged, view, QPointF(20, beforeDrag + 2000)));
    EXPECT_DOUBLE_EQ(clip->bounds().top(), beforeDrag);

    view.mouseUp(mouseEvent(platform::EventType::leftMouseUp, view, press));
    EXPECT_FALSE(view.dragAutoScrollTimer);
    EXPECT_FALSE(view.dragStartMouseScreenLoc);
    moveMouse(QPointF(inside.x(), frame.top() + frame.height() + 20));
    // The pointer is again above the window, where a timer still running would scroll within this
    // wait.
    QTest::qWait(60);
    EXPECT_DOUBLE_EQ(clip->bounds().top(), beforeDrag) << "no scrolling after mouse-up";
}

// In a read-only view a link shows the pointing hand and other text the arrow; an editable view
// does not touch the cursor here.
TEST(EditorMouse, LinkHoverCursorInAReadOnlyEditor)
{
    Host host(QStringLiteral("Go to https://example.com now\nplain words here"));
    md::NativeTextView &view = host.view();
    nextTurns();
    const auto linkAt = [&](qsizetype index) {
        const QRectF r = view.layoutBridge.lock()->boundingRect(index, 1);
        return r.center();
    };
    // Index 10 lies in "https" and index 33 in "plain" on the second line.
    const QPointF onLink = linkAt(10);
    const QPointF offLink = linkAt(33);
    // Makes sure that the link was styled at all, as the hover checks would mean nothing without
    // it.
    ASSERT_FALSE(view.textStorage()->attribute(platform::AttributeName::link, 10).isEmpty());

    // Editable: the view leaves the cursor alone.
    platform::Cursor::iBeam().set();
    view.mouseMoved(mouseEvent(platform::EventType::mouseMoved, view, onLink));
    EXPECT_EQ(platform::Cursor::current(), platform::Cursor::iBeam());

    view.setEditable(false);
    // The link test takes view coordinates, so the container's origin is added here. The event
    // helper adds it by itself.
    const QPointF origin = view.textContainerOrigin();
    EXPECT_TRUE(view.hasLink(onLink + origin));
    EXPECT_FALSE(view.hasLink(offLink + origin));
    view.mouseMoved(mouseEvent(platform::EventType::mouseMoved, view, onLink));
    EXPECT_EQ(platform::Cursor::current(), platform::Cursor::pointingHand());
    view.mouseMoved(mouseEvent(platform::EventType::mouseMoved, view, offLink));
    EXPECT_EQ(platform::Cursor::current(), platform::Cursor::arrow());
    // The cursor was the arrow before this, so the hand can come only from the enter event: no
    // move is needed after the pointer arrives over a link.
    view.mouseEntered(mouseEvent(platform::EventType::mouseEntered, view, onLink));
    EXPECT_EQ(platform::Cursor::current(), platform::Cursor::pointingHand());
}
