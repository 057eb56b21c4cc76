/*
 * Keeps the vertical scroll position within limits worked out from the document's content. Wheel
 * events go through the base class first, and the position they lead to is then corrected. A live
 * resize saves the position at its start; its end puts that position back and runs the same
 * correction.
 */
#include "MarkdownEngine/ClampedScrollView.h"

#include "MarkdownEngine/NativeTextView.h"
#include "MarkdownEngine/NativeTextViewContainer.h"

#include <algorithm>
#include <cmath>

namespace md {

ClampedScrollView::ClampedScrollView(const QRectF& frame) : platform::ScrollView(frame) {}

void ClampedScrollView::clampScrollPosition()
{
    platform::View* document = documentView();
    if (!document)
        return;
    platform::ClipView* clip = contentView();
    const double lowest = -contentInsets().top;
    double documentHeight = document->bounds().height();
    // With a container, the limit comes from its header plus the text's measured height, rounded
    // up and never negative; without a text view only the header counts.
    if (auto* container = dynamic_cast<NativeTextViewContainer*>(document)) {
        double content = 0;
        if (const NativeTextView* text = container->textView.data())
            content = std::max(std::ceil(text->baseContentHeight + text->activeBottomOverscroll), 0.0);
        documentHeight = container->headerHeight + content;
    }
    const QRectF visible = clip->bounds();
    // A document shorter than the clip leaves a single position: with top inset 20, height 300 and
    // clip height 500, max(-200, -20) gives -20, equal to the lowest.
    const double highest = std::max(documentHeight - visible.height(), lowest);
    double y = visible.y();
    if (y <= lowest)
        y = lowest;
    if (y > highest)
        y = highest;
    if (y == visible.y())
        return;
    clip->scrollToPoint(QPointF(visible.x(), y));
    reflectScrolledClipView(clip);
}

void ClampedScrollView::scrollWheel(const platform::Event& event)
{
    platform::ScrollView::scrollWheel(event);
    clampScrollPosition();
}

void ClampedScrollView::viewWillStartLiveResize()
{
    platform::ScrollView::viewWillStartLiveResize();
    scrollYBeforeLiveResize = contentView()->bounds().y();
}

void ClampedScrollView::viewDidEndLiveResize()
{
    platform::ScrollView::viewDidEndLiveResize();
    if (const std::optional<double> before = scrollYBeforeLiveResize) {
        platform::ClipView* clip = contentView();
        clip->scrollToPoint(QPointF(clip->bounds().x(), *before));
        reflectScrolledClipView(clip);
        clampScrollPosition();
    }
    scrollYBeforeLiveResize.reset();
}

} // namespace md
