/*
 * Routes mouse input for the text view. A press is offered first to the task checkboxes, then to
 * the gap below a paragraph; what neither takes goes to the platform's selection tracking, with a
 * repeating timer that scrolls near the window's edges until the release ends it. Checkbox, gap
 * and link tests find their target through the text layout, in container coordinates. Pointer
 * moves also choose a hand or arrow cursor when the view is selectable but not editable. Press,
 * tick and release share the timer and the screen point where the press began.
 */
#include "MarkdownEngine/NativeTextView.h"

#include "MarkdownEngine/ClampedScrollView.h"
#include "MarkdownEngine/LayoutBridge.h"
#include "MarkdownEngine/MarkdownAttributeKeys.h"
#include "MarkdownEngine/NativeTextViewCoordinator.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/StringRules.h"
#include "platform/foundation/TextStorage.h"
#include "platform/foundation/Timer.h"
#include "platform/graphics/Color.h"
#include "platform/text/TextContentStorage.h"
#include "platform/text/TextLayoutFragment.h"
#include "platform/text/TextLayoutManager.h"
#include "platform/text/TextViewportLayoutController.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/Event.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace md {

using platform::Range;

// The event's point relative to the text container.
QPointF NativeTextView::containerPoint(const platform::Event& event) const
{
    return convertPointFromView(event.locationInWindow, nullptr) - textContainerOrigin();
}

void NativeTextView::mouseDown(const platform::Event& event)
{
    // No result counts as not handled, so the click passes on to the next test. Returning here
    // keeps a toggle from also moving the caret.
    if (handleTaskCheckboxClick(event).value_or(false))
        return;
    if (handleParagraphGapClick(event))
        return;
    // The platform's selection tracking runs until mouse-up; while the button is down a timer
    // scrolls at the window's edges, held or not, instead of scrolling only on pointer moves.
    dragStartMouseScreenLoc = platform::mouseLocation();
    // The floor of 1 keeps a zero or negative setting from giving an unusable interval: 50 ticks
    // make 0.02 seconds, 0 makes one second.
    const double ticksPerSecond = std::max(configuration.dragSelection.ticksPerSecond, 1.0);
    QPointer<NativeTextView> weakSelf(this);
    dragAutoScrollTimer = platform::Timer::scheduled(1.0 / ticksPerSecond, true, [weakSelf](platform::Timer&) {
        if (weakSelf)
            weakSelf->dragAutoScrollTick();
    });
    platform::TextView::mouseDown(event);
}

void NativeTextView::mouseUp(const platform::Event& event)
{
    platform::TextView::mouseUp(event);
    endDragAutoScroll();
}

// Also runs when no drag began, as after a press that a checkbox took before the timer was made.
// Clearing the start point makes a tick return early.
void NativeTextView::endDragAutoScroll()
{
    if (dragAutoScrollTimer)
        dragAutoScrollTimer->invalidate();
    dragAutoScrollTimer.reset();
    dragStartMouseScreenLoc.reset();
}

void NativeTextView::autoscrollDuringDrag(const QPointF&)
{
    // The drag timer scrolls; following every move as well would scroll twice as fast.
}

void NativeTextView::mouseMoved(const platform::Event& event)
{
    platform::TextView::mouseMoved(event);
    // Comes after the platform's own handling, so that the cursor chosen here is the last one set.
    updateLinkHoverCursor(event);
}

void NativeTextView::mouseEntered(const platform::Event& event)
{
    platform::TextView::mouseEntered(event);
    updateLinkHoverCursor(event);
}

// Finds the first checkbox run whose rectangle contains the click, swaps its text and flag, then
// refreshes layout and styling. The result is true when the click is used up and empty when no box
// was hit; it is never false.
std::optional<bool> NativeTextView::handleTaskCheckboxClick(const platform::Event& event)
{
    const std::shared_ptr<LayoutBridge> bridge = layoutBridge.lock();
    platform::TextStorage* storage = textStorage();
    if (!bridge || !storage)
        return std::nullopt;
    const QPointF q = containerPoint(event);
    std::optional<Range> hit;
    bool ticked = false;
    storage->enumerateAttribute(AttributeKey::taskCheckbox(), Range(0, storage->length()),
                                [&](const platform::AttributeValue& value, Range range, bool& stop) {
                                    const std::optional<bool> flag = value.boolValue();
                                    if (!flag || !bridge->boundingRect(range.location, range.length).contains(q))
                                        return;
                                    hit = range;
                                    ticked = *flag;
                                    stop = true;
                                });
    if (!hit)
        return std::nullopt;
    // The attribute alone is not enough: the run's text must still contain a box, or the
    // replacement below would overwrite other characters.
    static const platform::Regex box(QStringLiteral("\\[[ xX]\\]"));
    if (!box.hasMatch(storage->string(), *hit))
        return std::nullopt;

    const QString replacement = ticked ? QStringLiteral("[ ]") : QStringLiteral("[x]");
    // A refused change (a read-only editor) still swallows the click.
    breakUndoCoalescing();
    if (!shouldChangeTextInRange(*hit, replacement))
        return true;
    storage->beginEditing();
    storage->replaceCharacters(*hit, replacement);
    // The attributes go on the three new characters, not on the old run, whose length may differ.
    // A ticked box at 10 becomes an empty one over 10 to 12, with the flag now false.
    const Range box3(hit->location, replacement.size());
    storage->addAttribute(AttributeKey::taskCheckbox(), platform::AttributeValue(!ticked), box3);
    // The fragment draws the box; its characters stay invisible.
    storage->addAttribute(platform::AttributeName::foregroundColor, platform::AttributeValue(platform::Color::clear()),
                          box3);
    storage->endEditing();
    didChangeText();
    // Breaking before and after the change makes the toggle an undo step of its own, apart from
    // typing on either side.
    breakUndoCoalescing();

    if (bridge->textRange(box3.location, box3.length)) {
        if (platform::TextViewportLayoutController* viewport
            = bridge->textLayoutManager()->textViewportLayoutController())
            viewport->layoutViewport();
    }
    // Restyling covers the whole paragraph around the box; with a delegate of another type this
    // step is skipped.
    if (auto* coordinator = dynamic_cast<NativeTextViewCoordinator*>(delegate()))
        coordinator->restyleRanges({platform::paragraphRange(string(), box3)}, *this);
    return true;
}

// Takes a plain single click between a fragment's last text line and its bottom edge, and puts the
// caret on the nearer of the lines above and below. Each return of false comes before focus or
// selection is touched, so the platform can still handle that click in full.
bool NativeTextView::handleParagraphGapClick(const platform::Event& event)
{
    if (event.clickCount != 1 || event.modifierFlags.contains(platform::ModifierFlag::shift))
        return false;
    platform::TextLayoutManager* layout = textLayoutManager();
    platform::TextContentStorage* content = layout ? layout->textContentManager() : nullptr;
    if (!content)
        return false;
    const QPointF q = containerPoint(event);
    platform::TextLayoutFragment* fragment = layout->textLayoutFragmentForPosition(q);
    if (!fragment || fragment->textLineFragments().empty())
        return false;
    const QRectF frame = fragment->layoutFragmentFrame();
    const platform::TextLineFragment& lastLine = fragment->textLineFragments().back();
    const double lineBottom = frame.top() + lastLine.typographicBounds().bottom();
    if (!(lineBottom < q.y() && q.y() <= frame.bottom()))
        return false;

    platform::TextLayoutFragment* chosen = fragment;
    const platform::TextLineFragment* line = &lastLine;
    platform::TextLayoutFragment* next = nullptr;
    // Looks at one candidate from the fragment's end onwards. The search may hand back the same
    // fragment, which must not count as its own successor.
    layout->enumerateTextLayoutFragments(fragment->rangeInElement().endLocation(),
                                         platform::TextLayoutFragmentEnumerationOptions::ensuresLayout,
                                         [&](platform::TextLayoutFragment& candidate) {
                                             if (&candidate != fragment)
                                                 next = &candidate;
                                             return false;
                                         });
    if (next && !next->textLineFragments().empty()) {
        const platform::TextLineFragment& firstLine = next->textLineFragments().front();
        // With lineBottom 100 and nextTop 120, a click at y 112 is 12 below the upper line and 8
        // above the lower one, so the lower line is chosen.
        const double nextTop = next->layoutFragmentFrame().top() + firstLine.typographicBounds().top();
        // Only a strictly nearer next line wins; a tie stays on the upper one.
        if (q.y() - lineBottom > nextTop - q.y()) {
            chosen = next;
            line = &firstLine;
        }
    }
    const QRectF bounds = line->typographicBounds();
    // The click lies outside the line vertically, so half the line's height stands in for its y
    // and x alone picks the character.
    const qsizetype index
        = line->characterIndexForPoint(QPointF(q.x() - chosen->layoutFragmentFrame().left() - bounds.left(),
                                               bounds.height() / 2));
    const Range lineRange = line->characterRange();
    const qsizetype clamped = std::clamp(index, lineRange.location, lineRange.end());
    const qsizetype elementStart
        = content->offsetFromLocation(content->documentRange().location(), chosen->rangeInElement().location());
    if (elementStart < 0)
        return false;
    if (platform::Window* w = window())
        w->makeFirstResponder(this);
    // The index counts from the paragraph's start, so that offset is added: start 40 and index 5
    // put the caret at 45, held within the text.
    setSelectedRange(Range(std::min<qsizetype>(string().size(), std::max<qsizetype>(elementStart + clamped, 0)), 0));
    return true;
}

// Scrolls one step per timer tick. It reads the pointer's current place itself, so a pointer held
// still at an edge keeps scrolling.
void NativeTextView::dragAutoScrollTick()
{
    platform::Window* w = window();
    platform::ScrollView* scrollView = enclosingScrollView();
    if (!w || !scrollView || !dragStartMouseScreenLoc)
        return;
    const DragSelectionPolicy& policy = configuration.dragSelection;
    const QPointF m = platform::mouseLocation();
    // The larger of the two axis distances counts: 3 across and 8 down is 8. A press near an edge
    // thus does not scroll until the pointer has moved past the threshold.
    const double moved
        = std::max(std::abs(m.x() - dragStartMouseScreenLoc->x()), std::abs(m.y() - dragStartMouseScreenLoc->y()));
    if (moved <= policy.movementThreshold)
        return;
    const QPointF p = w->convertPointFromScreen(m);
    double direction = 0;
    // A pointer beyond the edge passes too, for example at y -30. If the window is so low that
    // both zones overlap, this first test wins.
    if (p.y() <= policy.edgeTriggerDistance)
        direction = 1;
    else if (p.y() >= w->frame().height() - policy.edgeTriggerDistance)
        direction = -1;
    else
        return;
    platform::ClipView* clip = scrollView->contentView();
    const QPointF origin = clip->bounds().topLeft();
    clip->scrollToPoint(QPointF(origin.x(), origin.y() + policy.scrollStepPerTick * direction));
    scrollView->reflectScrolledClipView(clip);
    // The step above is added without regard to the document's extent, so clamping has to come
    // last.
    if (auto* clamped = dynamic_cast<ClampedScrollView*>(scrollView))
        clamped->clampScrollPosition();
}

void NativeTextView::updateLinkHoverCursor(const platform::Event& event)
{
    if (!isSelectable() || isEditable())
        return;
    // Stays in view coordinates because hasLink subtracts the container origin itself;
    // containerPoint here would subtract it twice.
    const QPointF p = convertPointFromView(event.locationInWindow, nullptr);
    (hasLink(p) ? platform::Cursor::pointingHand() : platform::Cursor::arrow()).set();
}

// Narrows a point in view coordinates to a fragment, a line and a character, then asks that
// character for a link. A point outside the bounds of every line in the fragment gives false.
bool NativeTextView::hasLink(const QPointF& point)
{
    platform::TextLayoutManager* layout = textLayoutManager();
    platform::TextStorage* storage = textStorage();
    if (!layout || !storage || storage->length() == 0)
        return false;
    const QPointF q = point - textContainerOrigin();
    platform::TextLayoutFragment* fragment = layout->textLayoutFragmentForPosition(q);
    if (!fragment)
        return false;
    const QPointF inFragment = q - fragment->layoutFragmentFrame().topLeft();
    for (const platform::TextLineFragment& line : fragment->textLineFragments()) {
        const QRectF bounds = line.typographicBounds();
        if (!bounds.contains(inFragment))
            continue;
        const qsizetype index = line.characterIndexForPoint(inFragment - bounds.topLeft());
        const platform::AttributedString paragraph = line.attributedString();
        // An index equal to the length has no character whose attributes could be read.
        if (index < 0 || index >= paragraph.length())
            return false;
        return !paragraph.attribute(platform::AttributeName::link, index).isEmpty();
    }
    return false;
}

} // namespace md
