/*
 * A timer flips a flag that drawRect consults before filling the bounds; blinking begins with the
 * first restartBlink.
 */
#include "platform/ui/TextInsertionIndicator.h"

#include <QPainter>

namespace platform {

TextInsertionIndicator::TextInsertionIndicator(const QRectF& frame)
    : View(frame)
{
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
        drawn_ = !drawn_;
        update();
    });
}

void TextInsertionIndicator::setColor(const QColor& color)
{
    color_ = color;
    update();
}

void TextInsertionIndicator::restartBlink()
{
    drawn_ = true;
    // Starting a running timer begins its interval anew, so frequent calls keep the caret solid.
    if (blinkIntervalMs_ > 0)
        timer_.start(blinkIntervalMs_);
    else
        timer_.stop();
    update();
}

void TextInsertionIndicator::drawRect(const QRectF&, QPainter& painter)
{
    if (drawn_ && color_.alpha() > 0)
        painter.fillRect(bounds(), color_);
}

} // namespace platform
