#pragma once

#include "platform/ui/View.h"

#include <QColor>
#include <QTimer>

namespace platform {

/// The caret of a text view: a subview that the text view places at the insertion point. It
/// blinks by painting itself on and off, never by hiding, so its frame and hidden state stay
/// what the text view (or anyone correcting it) set.
class TextInsertionIndicator : public View {
public:
    explicit TextInsertionIndicator(const QRectF& frame = {});

    QColor color() const { return color_; }
    void setColor(const QColor& color);

    /// Starts the blink with the caret drawn (after every move or edit).
    void restartBlink();
    /// Whether the bar is drawn in the current blink phase.
    bool isDrawnNow() const { return drawn_; }
    /// Blink period in milliseconds (0: always drawn).
    static int blinkInterval() { return blinkIntervalMs_; }
    static void setBlinkInterval(int ms) { blinkIntervalMs_ = ms; }

    View* hitTest(const QPointF&) override { return nullptr; }
    void drawRect(const QRectF& dirtyRect, QPainter& painter) override;

private:
    QColor color_ = Qt::black;
    QTimer timer_;
    bool drawn_ = true;
    static inline int blinkIntervalMs_ = 530;
};

} // namespace platform
