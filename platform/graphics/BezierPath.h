#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

namespace platform {

/// How overlapping parts of a path are filled: non-zero fills every enclosed area, even-odd leaves
/// every second nested area empty (the way to punch holes).
enum class WindingRule { nonZero, evenOdd };

/// A vector path of lines, curves, rectangles and rounded rectangles, filled or stroked into the
/// current GraphicsContext with that context's fill or stroke colour.
class BezierPath {
public:
    BezierPath() = default;

    static BezierPath rect(const QRectF& rect);
    /// A rectangle with elliptical corners of the given radii, each clamped to half the side.
    static BezierPath roundedRect(const QRectF& rect, qreal xRadius, qreal yRadius);
    static BezierPath ovalInRect(const QRectF& rect);
    /// Fills `rect` with the current context's fill colour; nothing without a current context.
    static void fillRect(const QRectF& rect);
    /// Strokes one straight line 1 point wide with the current stroke colour.
    static void strokeLine(QPointF from, QPointF to);

    void moveTo(QPointF point);
    void lineTo(QPointF point);
    void curveTo(QPointF end, QPointF control1, QPointF control2);
    void closePath();
    void appendRect(const QRectF& rect);
    void appendRoundedRect(const QRectF& rect, qreal xRadius, qreal yRadius);
    void appendOval(const QRectF& rect);
    void appendPath(const BezierPath& other);

    qreal lineWidth() const { return lineWidth_; }
    void setLineWidth(qreal width) { lineWidth_ = width; }
    WindingRule windingRule() const { return windingRule_; }
    void setWindingRule(WindingRule rule) { windingRule_ = rule; }

    bool isEmpty() const { return path_.isEmpty(); }
    /// The smallest rectangle holding every point and control point.
    QRectF bounds() const { return path_.controlPointRect(); }
    /// Whether `point` lies inside the filled area under the path's winding rule.
    bool containsPoint(QPointF point) const;

    /// Fills the path in the current context (nothing without one).
    void fill() const;
    /// Strokes the path with `lineWidth` in the current context (nothing without one).
    void stroke() const;

    /// The path with its winding rule applied, for painting through Qt directly.
    QPainterPath qPainterPath() const;

private:
    QPainterPath path_;
    qreal lineWidth_ = 1.0;
    WindingRule windingRule_ = WindingRule::nonZero;
};

} // namespace platform
