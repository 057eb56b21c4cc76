/*
 * Collects shapes in one QPainterPath and paints it with the painter of the current
 * GraphicsContext. The static makers start from an empty path and go through the append methods,
 * so both treat odd rectangles alike. The winding rule is kept beside the path and applied to a
 * copy for filling and hit testing, while stroking uses the stored path as it is. Colours are read
 * from the context at painting time.
 */
#include "platform/graphics/BezierPath.h"

#include "platform/graphics/GraphicsContext.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace platform {

BezierPath BezierPath::rect(const QRectF& rect)
{
    BezierPath path;
    path.appendRect(rect);
    return path;
}

BezierPath BezierPath::roundedRect(const QRectF& rect, qreal xRadius, qreal yRadius)
{
    BezierPath path;
    path.appendRoundedRect(rect, xRadius, yRadius);
    return path;
}

BezierPath BezierPath::ovalInRect(const QRectF& rect)
{
    BezierPath path;
    path.appendOval(rect);
    return path;
}

void BezierPath::fillRect(const QRectF& rect)
{
    if (GraphicsContext* context = GraphicsContext::current())
        context->fillRect(rect);
}

void BezierPath::strokeLine(QPointF from, QPointF to)
{
    BezierPath path;
    path.moveTo(from);
    path.lineTo(to);
    path.stroke();
}

void BezierPath::moveTo(QPointF point) { path_.moveTo(point); }

void BezierPath::lineTo(QPointF point) { path_.lineTo(point); }

void BezierPath::curveTo(QPointF end, QPointF control1, QPointF control2)
{
    path_.cubicTo(control1, control2, end);
}

void BezierPath::closePath() { path_.closeSubpath(); }

void BezierPath::appendRect(const QRectF& rect)
{
    // Only a rectangle with both sides zero is skipped. Negative sides are flipped: x 10 with
    // width -4 becomes x 6 with width 4.
    if (!rect.isNull())
        path_.addRect(rect.normalized());
}

void BezierPath::appendRoundedRect(const QRectF& rect, qreal xRadius, qreal yRadius)
{
    const QRectF r = rect.normalized();
    if (r.isNull())
        return;
    // Normalizing first matters, as a negative side would put the upper bound of the clamp below
    // 0. A 20 by 10 rectangle with radii 8 and 8 gets 8 and 5.
    const qreal rx = std::clamp(xRadius, 0.0, r.width() / 2);
    const qreal ry = std::clamp(yRadius, 0.0, r.height() / 2);
    if (rx <= 0 || ry <= 0)
        path_.addRect(r);
    else
        path_.addRoundedRect(r, rx, ry);
}

void BezierPath::appendOval(const QRectF& rect) { path_.addEllipse(rect.normalized()); }

// Only the geometry is taken over; the line width and winding rule of `other` are dropped.
void BezierPath::appendPath(const BezierPath& other) { path_.addPath(other.path_); }

bool BezierPath::containsPoint(QPointF point) const { return qPainterPath().contains(point); }

QPainterPath BezierPath::qPainterPath() const
{
    QPainterPath path = path_;
    path.setFillRule(windingRule_ == WindingRule::evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    return path;
}

void BezierPath::fill() const
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context || !context->painter() || path_.isEmpty())
        return;
    context->painter()->fillPath(qPainterPath(), context->fillColor());
}

void BezierPath::stroke() const
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context || !context->painter() || path_.isEmpty())
        return;
    QPen pen(context->strokeColor());
    pen.setWidthF(lineWidth_);
    // Flat caps end the line exactly at its end points; QPen's default square cap would add half
    // the width.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    context->painter()->strokePath(path_, pen);
}

} // namespace platform
