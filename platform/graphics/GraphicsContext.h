#pragma once

#include "platform/graphics/Color.h"

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <vector>

class QPainter;

namespace platform {

/// A drawing destination over a QPainter. Coordinates are flipped: the origin is the top left and y
/// grows downward. One context can be made the current one; the drawing helpers (BezierPath, string
/// and image drawing, symbols) draw into the current context and do nothing when there is none.
class GraphicsContext {
public:
    /// Wraps `painter` (not owned; it must outlive the context). The fill and stroke colours start black.
    explicit GraphicsContext(QPainter* painter);
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;
    ~GraphicsContext();

    QPainter* painter() const { return painter_; }
    /// Always true: every context of this system draws with y growing downward.
    bool isFlipped() const { return true; }

    /// The context the drawing helpers use, or null.
    static GraphicsContext* current();
    /// Makes `context` (may be null) the current context.
    static void setCurrent(GraphicsContext* context);
    /// Pushes the current context and the painter state of the current context (if any).
    static void saveGraphicsState();
    /// Pops what the matching saveGraphicsState pushed: the painter state and the current context.
    /// Does nothing when nothing was saved.
    static void restoreGraphicsState();

    /// Saves or restores this context's painter state, fill and stroke colours included.
    void saveState();
    void restoreState();

    void setFillColor(const QColor& color) { fillColor_ = color; }
    void setStrokeColor(const QColor& color) { strokeColor_ = color; }
    /// Colours resolve under the current appearance when set.
    void setFillColor(const Color& color) { fillColor_ = color.toQColor(); }
    void setStrokeColor(const Color& color) { strokeColor_ = color.toQColor(); }
    QColor fillColor() const { return fillColor_; }
    QColor strokeColor() const { return strokeColor_; }

    /// Fills `rect` with the fill colour (source-over).
    void fillRect(const QRectF& rect);
    /// Intersects the clip with `rect`.
    void clipToRect(const QRectF& rect);
    void translate(qreal dx, qreal dy);

    /// The device pixels per point of the painter's device (1 when unknown).
    qreal backingScaleFactor() const;

private:
    struct SavedColors {
        QColor fill;
        QColor stroke;
    };
    QPainter* painter_;
    QColor fillColor_ = Qt::black;
    QColor strokeColor_ = Qt::black;
    std::vector<SavedColors> savedColors_;
};

/// Makes `context` current for its lifetime and restores the previous current context and painter
/// state afterwards (the save/draw/restore bracket every painter in this system uses).
class GraphicsStateScope {
public:
    explicit GraphicsStateScope(GraphicsContext& context);
    ~GraphicsStateScope();
    GraphicsStateScope(const GraphicsStateScope&) = delete;
    GraphicsStateScope& operator=(const GraphicsStateScope&) = delete;

private:
    GraphicsContext* previous_;
    GraphicsContext& context_;
};

/// The backing scale factor of the primary screen, or 2.0 when there is no screen.
qreal mainScreenBackingScaleFactor();

} // namespace platform
