/*
 * Places, draws and closes a popup window that points at an anchor rectangle. showRelativeTo
 * stores the edge, reserves room for the arrow through layOut, then works out the window position
 * and the arrow's offset within it. paintEvent draws from that stored edge and offset, so the two
 * must stay in step with the margins. Hiding passes through hideEvent, where closingByCode_ tells
 * a close by code from a dismissal to report.
 */
#include "platform/ui/Popover.h"

#include "platform/graphics/Color.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace platform {

namespace {
constexpr double cornerRadius = 10;
constexpr double arrowHalfWidth = 9;
} // namespace

Popover::Popover(QWidget* owner)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layOut();
}

void Popover::setContentWidget(QWidget* content)
{
    if (content_ == content)
        return;
    if (content_) {
        // The old content may be the one whose handler is running now.
        content_->hide();
        // Detaching takes the widget out of the layout and out of the popover's ownership;
        // deleteLater then frees it once control is back in the event loop.
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    content_ = content;
    if (content_)
        layout()->addWidget(content_);
}

// The arrow's margin is on the side facing the anchor, opposite to the edge's name:
// RectEdge::bottom puts the popover below the anchor, so the top margin of 8 holds the arrow.
void Popover::layOut()
{
    const int a = int(arrowLength);
    switch (edge_) {
    case RectEdge::bottom: layout()->setContentsMargins(0, a, 0, 0); break;
    case RectEdge::top: layout()->setContentsMargins(0, 0, 0, a); break;
    case RectEdge::left: layout()->setContentsMargins(0, 0, a, 0); break;
    case RectEdge::right: layout()->setContentsMargins(a, 0, 0, 0); break;
    }
}

void Popover::showRelativeTo(const QRectF& anchorRect, QWidget* anchor, RectEdge edge)
{
    edge_ = edge;
    layOut();
    adjustSize();
    const QSize size = sizeHint().expandedTo(minimumSizeHint());
    const QRectF global(anchor ? QPointF(anchor->mapToGlobal(anchorRect.topLeft().toPoint())) : anchorRect.topLeft(),
                        anchorRect.size());
    QPointF tip;
    QPointF origin;
    // `tip` is the middle of the chosen edge, `origin` the window's top left. For the bottom edge
    // of an anchor from x 100 to 140 that ends at y 50, a window 200 wide gets tip (120, 50) and
    // origin (20, 50).
    switch (edge) {
    case RectEdge::bottom:
        tip = QPointF(global.center().x(), global.bottom());
        origin = QPointF(tip.x() - size.width() / 2.0, tip.y());
        break;
    case RectEdge::top:
        tip = QPointF(global.center().x(), global.top());
        origin = QPointF(tip.x() - size.width() / 2.0, tip.y() - size.height());
        break;
    case RectEdge::left:
        tip = QPointF(global.left(), global.center().y());
        origin = QPointF(tip.x() - size.width(), tip.y() - size.height() / 2.0);
        break;
    case RectEdge::right:
        tip = QPointF(global.right(), global.center().y());
        origin = QPointF(tip.x(), tip.y() - size.height() / 2.0);
        break;
    }
    // Stay on the anchor's screen; the arrow keeps pointing at the anchor.
    if (QScreen* screen = anchor ? anchor->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The inner max keeps the upper bound from falling below the lower, which std::clamp
        // requires; a popover wider than the screen starts at its left edge.
        origin.setX(std::clamp(origin.x(), double(area.left()), std::max(double(area.left()), double(area.right() - size.width()))));
        origin.setY(std::clamp(origin.y(), double(area.top()), std::max(double(area.top()), double(area.bottom() - size.height()))));
    }
    // Measured after clamping: if the window is pushed from x 20 to 50, the offset drops from 100
    // to 70 and the arrow still points at x 120.
    arrowOffset_ = (edge == RectEdge::top || edge == RectEdge::bottom) ? tip.x() - origin.x() : tip.y() - origin.y();
    move(origin.toPoint());
    resize(size);
    show();
    update();
}

void Popover::closeByCode()
{
    if (!isVisible())
        return;
    // hide() delivers hideEvent before it returns, so the flag covers just that call.
    closingByCode_ = true;
    hide();
    closingByCode_ = false;
}

void Popover::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!closingByCode_ && onDismiss) {
        // The handler may delete the popover's owner; keep the callback alive for this call.
        const std::function<void()> dismiss = onDismiss;
        // Touch no members after this call, as the popover may be gone.
        dismiss();
    }
}

void Popover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1-wide outline on pixels. For the bottom edge the body then
    // starts at y 8.5 and the arrow's tip is at 0.5.
    QRectF body = QRectF(rect()).marginsRemoved(QMarginsF(0.5, 0.5, 0.5, 0.5));
    const double a = arrowLength;
    QPainterPath arrow;
    switch (edge_) {
    case RectEdge::bottom:
        body.setTop(body.top() + a);
        arrow.moveTo(arrowOffset_ - arrowHalfWidth, body.top());
        arrow.lineTo(arrowOffset_, body.top() - a);
        arrow.lineTo(arrowOffset_ + arrowHalfWidth, body.top());
        break;
    case RectEdge::top:
        body.setBottom(body.bottom() - a);
        arrow.moveTo(arrowOffset_ - arrowHalfWidth, body.bottom());
        arrow.lineTo(arrowOffset_, body.bottom() + a);
        arrow.lineTo(arrowOffset_ + arrowHalfWidth, body.bottom());
        break;
    case RectEdge::left:
        body.setRight(body.right() - a);
        arrow.moveTo(body.right(), arrowOffset_ - arrowHalfWidth);
        arrow.lineTo(body.right() + a, arrowOffset_);
        arrow.lineTo(body.right(), arrowOffset_ + arrowHalfWidth);
        break;
    case RectEdge::right:
        body.setLeft(body.left() + a);
        arrow.moveTo(body.left(), arrowOffset_ - arrowHalfWidth);
        arrow.lineTo(body.left() - a, arrowOffset_);
        arrow.lineTo(body.left(), arrowOffset_ + arrowHalfWidth);
        break;
    }
    arrow.closeSubpath();
    QPainterPath shape;
    shape.addRoundedRect(body, cornerRadius, cornerRadius);
    // United so that the outline runs round both shapes without a line across the arrow's base.
    shape = shape.united(arrow);
    painter.fillPath(shape, Color::windowBackground().toQColor());
    painter.setPen(QPen(Color::separator().toQColor(), 1));
    painter.drawPath(shape);
}

} // namespace platform
