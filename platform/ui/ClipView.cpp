/*
 * Scrolls a document by moving the bounds origin of the view that holds it. `constrainBoundsRect`
 * works out the permitted positions from the document's frame and the scroll view's insets, and
 * the other scrolling methods pass their wishes through it before calling `scrollToPoint`, which
 * checks nothing itself. Insets are asked of the superview each time, so there is no copy to keep
 * in step.
 */
#include "platform/ui/ClipView.h"

#include "platform/ui/ScrollView.h"

#include <algorithm>

namespace platform {

ClipView::ClipView(const QRectF& frame)
    : View(frame)
{
}

void ClipView::setDocumentView(View* view)
{
    if (view == documentView_)
        return;
    if (documentView_)
        documentView_->removeFromSuperview();
    documentView_ = view;
    if (view)
        addSubview(view);
    // Starts above the document by the top inset: with an inset of 20 the origin becomes -20, and
    // the document's first line appears just below the covered strip.
    scrollToPoint(constrainBoundsRect(QRectF(QPointF(0, -contentInsets().top), bounds().size())).topLeft());
}

void ClipView::scrollToPoint(const QPointF& point)
{
    setBoundsOrigin(point);
}

EdgeInsets ClipView::contentInsets() const
{
    if (auto* scroll = dynamic_cast<ScrollView*>(superview()))
        return scroll->contentInsets();
    return {};
}

QRectF ClipView::constrainBoundsRect(const QRectF& proposed) const
{
    const EdgeInsets in = contentInsets();
    const QRectF doc = documentRect();
    auto clampAxis = [](double v, double lo, double docEnd, double size) {
        // `std::clamp` needs `hi` not below `lo`. With insets of 20 and 10 and a height of 200, a
        // 500 point document may scroll from -20 to 310; a 100 point one would end at -90, so it
        // is pinned at -20.
        const double hi = std::max(lo, docEnd - size);
        return std::clamp(v, lo, hi);
    };
    QRectF r = proposed;
    r.moveLeft(clampAxis(proposed.x(), doc.left() - in.left, doc.right() + in.right, proposed.width()));
    r.moveTop(clampAxis(proposed.y(), doc.top() - in.top, doc.bottom() + in.bottom, proposed.height()));
    return r;
}

bool ClipView::scrollRectToVisibleInClip(const QRectF& rect)
{
    const EdgeInsets in = contentInsets();
    const QRectF b = bounds();
    const QRectF visible = b.adjusted(in.left, in.top, -in.right, -in.bottom);
    QPointF origin = b.topLeft();
    if (rect.bottom() > visible.bottom())
        origin.ry() += rect.bottom() - visible.bottom();
    // Tested against the area as already shifted by the bottom step, so the top edge wins when
    // `rect` is too tall to fit. Without insets, bounds 0 to 200 and `rect` 150 to 450 first give
    // origin 250, then 150.
    if (rect.top() < visible.top() + (origin.y() - b.top()))
        origin.ry() = rect.top() - in.top;
    if (rect.right() > visible.right())
        origin.rx() += rect.right() - visible.right();
    if (rect.left() < visible.left() + (origin.x() - b.left()))
        origin.rx() = rect.left() - in.left;
    origin = constrainBoundsRect(QRectF(origin, b.size())).topLeft();
    if (origin == b.topLeft())
        return false;
    scrollToPoint(origin);
    // Told after the origin has moved, because it is handed the view and not a position.
    if (auto* scroll = dynamic_cast<ScrollView*>(superview()))
        scroll->reflectScrolledClipView(this);
    return true;
}

QRectF ClipView::documentRect() const
{
    return documentView_ ? documentView_->frame() : QRectF();
}

QRectF ClipView::documentVisibleRect() const
{
    if (!documentView_)
        return bounds();
    return convertRectToView(bounds(), documentView_);
}

} // namespace platform
