/*
 * Keeps a clip view and two scrollers in step and announces live scrolling. Wheel and scroller
 * input move the clip view's bounds; reflectScrolledClipView turns those bounds back into knob
 * position and size, and scrollerMoved does the inverse. tile() lays out the parts and
 * updateScrollerVisibility decides which scrollers show; with legacy scrollers each can lead to
 * the other. The flags tiling_ and reflecting_ break these loops, so a new call between these
 * methods has to respect them.
 */
#include "platform/ui/ScrollView.h"

#include "platform/ui/PlatformNotifications.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>

namespace platform {

const QString ScrollView::willStartLiveScrollNotification = QStringLiteral("NSScrollViewWillStartLiveScrollNotification");
const QString ScrollView::didLiveScrollNotification = QStringLiteral("NSScrollViewDidLiveScrollNotification");
const QString ScrollView::didEndLiveScrollNotification = QStringLiteral("NSScrollViewDidEndLiveScrollNotification");

ScrollView::ScrollView(const QRectF& frame)
    : View(frame)
{
    clipView_ = new ClipView(QRectF(QPointF(0, 0), frame.size()));
    addSubview(clipView_);
    vertical_ = new Scroller(Qt::Vertical, this);
    horizontal_ = new Scroller(Qt::Horizontal, this);
    connectScroller(vertical_);
    connectScroller(horizontal_);
    tile();
}

ScrollView::~ScrollView() = default;

// The scroller is the context object of each connection, so deleting it on replacement drops them
// all.
void ScrollView::connectScroller(Scroller* scroller)
{
    const Qt::Orientation orientation = scroller->orientation();
    // A user action (a click in the track, an arrow) comes just before the value it sets.
    auto userStep = std::make_shared<bool>(false);
    // SliderMove is left out because a drag is framed by sliderPressed and sliderReleased instead.
    QObject::connect(scroller, &QScrollBar::actionTriggered, scroller, [userStep](int action) {
        *userStep = action != QAbstractSlider::SliderNoAction && action != QAbstractSlider::SliderMove;
    });
    QObject::connect(scroller, &QScrollBar::sliderPressed, scroller,
                     [this] { postLiveScroll(willStartLiveScrollNotification); });
    QObject::connect(scroller, &QScrollBar::sliderReleased, scroller,
                     [this] { postLiveScroll(didEndLiveScrollNotification); });
    QObject::connect(scroller, &QScrollBar::valueChanged, scroller, [this, scroller, orientation, userStep](int) {
        // Read and cleared first, so a value change nested in the calls below is not taken for a
        // second step. A step posts start, scroll and end around one move; a drag posts only the
        // scroll here.
        const bool step = *userStep;
        *userStep = false;
        if (step)
            postLiveScroll(willStartLiveScrollNotification);
        scrollerMoved(orientation);
        if (scroller->isSliderDown() || step)
            postLiveScroll(didLiveScrollNotification);
        if (step)
            postLiveScroll(didEndLiveScrollNotification);
    });
}

void ScrollView::setVerticalScroller(Scroller* scroller)
{
    // Null, the current scroller or one of the wrong orientation changes nothing. Otherwise the
    // old scroller is deleted, so pointers to it held elsewhere become invalid.
    if (!scroller || scroller == vertical_ || scroller->orientation() != Qt::Vertical)
        return;
    delete vertical_;
    vertical_ = scroller;
    scroller->setParent(this);
    scroller->setScrollerStyle(scrollerStyle_);
    connectScroller(scroller);
    tile();
}

void ScrollView::setHorizontalScroller(Scroller* scroller)
{
    if (!scroller || scroller == horizontal_ || scroller->orientation() != Qt::Horizontal)
        return;
    delete horizontal_;
    horizontal_ = scroller;
    scroller->setParent(this);
    scroller->setScrollerStyle(scrollerStyle_);
    connectScroller(scroller);
    tile();
}

void ScrollView::setScrollerStyle(ScrollerStyle style)
{
    scrollerStyle_ = style;
    vertical_->setScrollerStyle(style);
    horizontal_->setScrollerStyle(style);
    tile();
}

void ScrollView::postLiveScroll(const QString& name)
{
    postPlatformNotification(name, this);
}

void ScrollView::setDocumentView(View* view)
{
    clipView_->setDocumentView(view);
    // A new document changes the scrollable range even if the clip view stays where it is.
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

QRectF ScrollView::clipFrameForVisibleScrollers() const
{
    QRectF r(QPointF(0, 0), frame().size());
    // With a 300 by 200 frame and a vertical legacy scroller 15 thick, the clip view gets 285 by
    // 200. isHidden() is used rather than isVisible() because it gives the wanted state even
    // before the window is on screen.
    if (scrollerStyle_ == ScrollerStyle::legacy) {
        // Legacy scrollers take their room from the clip view while they show.
        if (hasVertical_ && !vertical_->isHidden())
            r.setWidth(std::max(r.width() - vertical_->thickness(), 0.0));
        if (hasHorizontal_ && !horizontal_->isHidden())
            r.setHeight(std::max(r.height() - horizontal_->thickness(), 0.0));
    }
    return r;
}

void ScrollView::tile()
{
    // updateScrollerVisibility can call back here from within the loop; the nested call returns at
    // once and the loop's own check decides on another round.
    if (tiling_)
        return;
    tiling_ = true;
    // A legacy scroller that appears or hides changes the clip view, which may change whether
    // the other one is needed: settle in at most a few rounds.
    for (int round = 0; round < 3; ++round) {
        clipView_->setFrame(clipFrameForVisibleScrollers());
        const QRectF b(QPointF(0, 0), frame().size());
        const double vw = vertical_->thickness();
        const double hw = horizontal_->thickness();
        // When both show, each gives up the other's thickness so that they don't overlap in the
        // corner.
        const bool bothShow = hasVertical_ && !vertical_->isHidden() && hasHorizontal_ && !horizontal_->isHidden();
        vertical_->setGeometry(QRectF(b.right() - vw, 0, vw, std::max(b.height() - (bothShow ? hw : 0), 0.0)).toRect());
        horizontal_->setGeometry(QRectF(0, b.bottom() - hw, std::max(b.width() - (bothShow ? vw : 0), 0.0), hw).toRect());
        reflectScrolledClipView(clipView_);
        if (clipView_->frame() == clipFrameForVisibleScrollers())
            break;
    }
    tiling_ = false;
}

void ScrollView::reflectScrolledClipView(ClipView* clip)
{
    if (clip != clipView_)
        return;
    // Keeps scrollerMoved from scrolling the clip view in answer to value changes that setPosition
    // may set off.
    reflecting_ = true;
    const QRectF doc = clip->documentRect();
    const QRectF b = clip->bounds();
    // The insets extend the document at both ends. With a document 980 high at y 0, a top inset of
    // 20 and a clip height of 200, total is 1000 and scrollable 800; bounds at y 380 give a
    // fraction of 400 / 800 = 0.5 and a proportion of 0.2. A document that fits gives fraction 0
    // and proportion 1, which is what autohiding tests.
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
    bool changed = false;
    auto show = [this, &changed](bool has, Scroller* s) {
        const bool visible = has && !(autohides_ && s->knobProportion() >= 1.0);
        // Equal values mean the state is about to flip, so this has to be read before setVisible.
        changed = changed || s->isHidden() == visible;
        s->setVisible(visible);
        if (visible)
            s->raise();
    };
    show(hasVertical_, vertical_);
    show(hasHorizontal_, horizontal_);
    if (changed && scrollerStyle_ == ScrollerStyle::legacy)
        tile();
}

void ScrollView::scrollerMoved(Qt::Orientation orientation)
{
    if (reflecting_)
        return;
    const QRectF doc = clipView_->documentRect();
    QRectF b = clipView_->bounds();
    // Inverse of the mapping in reflectScrolledClipView: with the numbers there, 0.5 * 800 from a
    // start of -20 gives y 380. The other axis keeps its origin.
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
    double dx = hasHorizontal_ ? event.scrollingDeltaX : 0;
    double dy = event.scrollingDeltaY;
    // The conditional picks the smaller delta as an lvalue and zeroes it: dx 3 and dy -10 leave
    // only dy. On a tie dx is dropped.
    if (predominantAxis_)
        (std::abs(dx) > std::abs(dy) ? dy : dx) = 0;
    QRectF b = clipView_->bounds();
    // The bounds move against the delta: dy -10 takes y from 380 to 390.
    b.translate(-dx, -dy);
    const QPointF target = clipView_->constrainBoundsRect(b).topLeft();
    // One wheel event posts the whole start, scroll and end sequence, even when the target equals
    // the current origin.
    postLiveScroll(willStartLiveScrollNotification);
    if (target != clipView_->bounds().topLeft())
        clipView_->scrollToPoint(target);
    reflectScrolledClipView(clipView_);
    postLiveScroll(didLiveScrollNotification);
    postLiveScroll(didEndLiveScrollNotification);
}

void ScrollView::drawRect(const QRectF& dirtyRect, QPainter& painter)
{
    if (drawsBackground_)
        painter.fillRect(dirtyRect, backgroundColor_);
    if (borderType_ != BorderType::none) {
        painter.setPen(QColor(0, 0, 0, 60));
        // Inset by half a pixel so that the 1-wide line falls on whole pixels.
        painter.drawRect(bounds().adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

} // namespace platform
