#include "platform/ui/ScrollView.h"

#include "platform/ui/Scroller.h"

#include <QPainter>

#include <algorithm>

namespace platform {

ScrollView::ScrollView(const QRectF& frame)
    : View(frame)
{
    clipView_ = new ClipView(QRectF(QPointF(0, 0), frame.size()));
    addSubview(clipView_);
    vertical_ = new Scroller(Qt::Vertical, this);
    horizontal_ = new Scroller(Qt::Horizontal, this);
    QObject::connect(vertical_, &QScrollBar::valueChanged, vertical_, [this](int) { scrollerMoved(Qt::Vertical); });
    QObject::connect(horizontal_, &QScrollBar::valueChanged, horizontal_, [this](int) { scrollerMoved(Qt::Horizontal); });
    tile();
}

ScrollView::~ScrollView() = default;

void ScrollView::setDocumentView(View* view)
{
    clipView_->setDocumentView(view);
    reflectScrolledClipView(clipView_);
}

void ScrollView::setContentInsets(const EdgeInsets& insets)
{
    if (insets == contentInsets_)
        return;
    contentInsets_ = insets;
    reflectScrolledClipView(clipView_);
}

void ScrollView::setHasVerticalScroller(bool on)
{
    hasVertical_ = on;
    tile();
}

void ScrollView::setHasHorizontalScroller(bool on)
{
    hasHorizontal_ = on;
    tile();
}

void ScrollView::setAutohidesScrollers(bool on)
{
    autohides_ = on;
    updateScrollerVisibility();
}

void ScrollView::setDrawsBackground(bool on)
{
    drawsBackground_ = on;
    update();
}

void ScrollView::setBackgroundColor(const QColor& color)
{
    backgroundColor_ = color;
    update();
}

void ScrollView::setFrameSize(const QSizeF& size)
{
    const QSizeF old = frame().size();
    View::setFrameSize(size);
    if (frame().size() != old)
        tile();
}

void ScrollView::tile()
{
    clipView_->setFrame(QRectF(QPointF(0, 0), frame().size()));
    const double w = Scroller::scrollerWidth();
    const QRectF b(QPointF(0, 0), frame().size());
    vertical_->setGeometry(QRectF(b.right() - w, 0, w, std::max(b.height() - (hasHorizontal_ ? w : 0), 0.0)).toRect());
    horizontal_->setGeometry(QRectF(0, b.bottom() - w, std::max(b.width() - (hasVertical_ ? w : 0), 0.0), w).toRect());
    reflectScrolledClipView(clipView_);
}

void ScrollView::reflectScrolledClipView(ClipView* clip)
{
    if (clip != clipView_)
        return;
    reflecting_ = true;
    const QRectF doc = clip->documentRect();
    const QRectF b = clip->bounds();
    auto axis = [](double origin, double size, double docStart, double docSize, double before, double after, Scroller* s) {
        const double total = docSize + before + after;
        const double scrollable = std::max(total - size, 0.0);
        const double fraction = scrollable > 0 ? (origin - (docStart - before)) / scrollable : 0;
        s->setPosition(fraction, total > 0 ? std::min(size / total, 1.0) : 1.0);
    };
    axis(b.y(), b.height(), doc.y(), doc.height(), contentInsets_.top, contentInsets_.bottom, vertical_);
    axis(b.x(), b.width(), doc.x(), doc.width(), contentInsets_.left, contentInsets_.right, horizontal_);
    updateScrollerVisibility();
    reflecting_ = false;
}

void ScrollView::updateScrollerVisibility()
{
    auto show = [this](bool has, Scroller* s) {
        const bool visible = has && !(autohides_ && s->knobProportion() >= 1.0);
        s->setVisible(visible);
        if (visible)
            s->raise();
    };
    show(hasVertical_, vertical_);
    show(hasHorizontal_, horizontal_);
}

void ScrollView::scrollerMoved(Qt::Orientation orientation)
{
    if (reflecting_)
        return;
    const QRectF doc = clipView_->documentRect();
    QRectF b = clipView_->bounds();
    if (orientation == Qt::Vertical) {
        const double start = doc.y() - contentInsets_.top;
        const double scrollable = std::max(doc.height() + contentInsets_.top + contentInsets_.bottom - b.height(), 0.0);
        b.moveTop(start + vertical_->doubleValue() * scrollable);
    } else {
        const double start = doc.x() - contentInsets_.left;
        const double scrollable = std::max(doc.width() + contentInsets_.left + contentInsets_.right - b.width(), 0.0);
        b.moveLeft(start + horizontal_->doubleValue() * scrollable);
    }
    clipView_->scrollToPoint(clipView_->constrainBoundsRect(b).topLeft());
}

void ScrollView::scrollWheel(const Event& event)
{
    QRectF b = clipView_->bounds();
    b.translate(hasHorizontal_ ? -event.scrollingDeltaX : 0, -event.scrollingDeltaY);
    const QPointF target = clipView_->constrainBoundsRect(b).topLeft();
    if (target != clipView_->bounds().topLeft())
        clipView_->scrollToPoint(target);
    reflectScrolledClipView(clipView_);
}

void ScrollView::drawRect(const QRectF& dirtyRect, QPainter& painter)
{
    if (drawsBackground_)
        painter.fillRect(dirtyRect, backgroundColor_);
    if (borderType_ != BorderType::none) {
        painter.setPen(QColor(0, 0, 0, 60));
        painter.drawRect(bounds().adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

} // namespace platform
