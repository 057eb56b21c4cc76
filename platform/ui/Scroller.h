#pragma once

#include <QScrollBar>

namespace platform {

/// A scroll bar of a scroll view. Its position is a fraction of the scrollable distance and its
/// knob proportion the visible fraction of the document.
class Scroller : public QScrollBar {
public:
    explicit Scroller(Qt::Orientation orientation, QWidget* parent = nullptr);

    /// The position from 0 (start) to 1 (end).
    double doubleValue() const;
    /// The visible part of the document, from 0 to 1 (1 when all of it shows).
    double knobProportion() const { return knobProportion_; }
    /// Sets both without reporting a user scroll.
    void setPosition(double value, double knobProportion);

    /// The thickness in points of a scroller of this style.
    static double scrollerWidth() { return 12; }

private:
    double knobProportion_ = 1;
};

} // namespace platform
