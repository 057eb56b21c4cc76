#pragma once

#include <QPixmap>
#include <QRectF>
#include <QScrollBar>
#include <QStyleOptionSlider>

namespace platform {

/// The parts of a scroller that `rectForPart` answers for.
enum class ScrollerPart { noPart, knob, knobSlot };

/// Legacy scrollers take room beside the content; overlay scrollers float over it.
enum class ScrollerStyle { legacy, overlay };

enum class ControlSize { regular, small, mini };

/// A scroll bar of a scroll view. Its position is a fraction of the scrollable distance and its
/// knob proportion the visible fraction of the document. Subclasses draw it their own way by
/// overriding `drawKnobSlotInRect` and `drawKnob`, which draw into the current graphics context.
class Scroller : public QScrollBar {
public:
    explicit Scroller(Qt::Orientation orientation, QWidget* parent = nullptr);

    /// The position from 0 (start) to 1 (end).
    double doubleValue() const;
    /// The visible part of the document, from 0 to 1 (1 when all of it shows).
    double knobProportion() const { return knobProportion_; }
    /// Sets both without reporting a user scroll.
    void setPosition(double value, double knobProportion);

    ScrollerStyle scrollerStyle() const { return style_; }
    void setScrollerStyle(ScrollerStyle style) { style_ = style; }
    ControlSize controlSize() const { return controlSize_; }
    /// A small scroller is thinner (see `scrollerWidth`); the scroll view lays it out again.
    void setControlSize(ControlSize size);

    /// The rectangle of a part in the scroller's own coordinates; empty for `noPart`.
    QRectF rectForPart(ScrollerPart part) const;
    /// Draws the track behind the knob. The default draws the style's groove.
    virtual void drawKnobSlotInRect(const QRectF& slotRect, bool highlight);
    /// Draws the knob at `rectForPart(ScrollerPart::knob)`. The default draws the style's knob.
    virtual void drawKnob();

    /// The thickness in points of a scroller of this size.
    static double scrollerWidth(ControlSize size = ControlSize::regular);
    double thickness() const { return scrollerWidth(controlSize_); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    /// Draws the slot and the knob through `painter` as the current context.
    void drawParts(QPainter& painter);
    /// Whether `cached_` shows the scroller as `option` and `scale` describe it.
    bool cacheHolds(const QStyleOptionSlider& option, double scale) const;

    double knobProportion_ = 1;
    ScrollerStyle style_ = ScrollerStyle::overlay;
    ControlSize controlSize_ = ControlSize::regular;
    // The style's drawing of a plain scroller, kept while nothing it depends on changes: a
    // repaint of the area under an overlay scroller then costs one copy.
    QPixmap cached_;
    QStyleOptionSlider cachedOption_;
    const QStyle* cachedStyle_ = nullptr;
};

} // namespace platform
