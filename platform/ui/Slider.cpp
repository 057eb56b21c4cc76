/*
 * Represents a range of doubles as integer knob positions from 0 to `steps`, and sends the action
 * when QSlider reports a change. Values are therefore rounded to a thousandth of the range when
 * they are set and read back.
 */
#include "platform/ui/Slider.h"

#include "platform/ui/Application.h"

#include <algorithm>
#include <cmath>

namespace platform {

Slider::Slider(double value, double minValue, double maxValue, QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
    , min_(minValue)
    , max_(std::max(minValue, maxValue))
{
    setRange(0, steps);
    setDoubleValue(value);
    // Programmatic moves are silenced in setDoubleValue: every change that arrives is the user's.
    connect(this, &QSlider::valueChanged, this, [this] {
        if (!action.isEmpty() && target())
            Application::shared().sendAction(action, target(), nullptr);
    });
}

double Slider::doubleValue() const
{
    return min_ + (max_ - min_) * double(value()) / steps;
}

void Slider::setDoubleValue(double v)
{
    const double span = max_ - min_;
    // An empty range or a non-finite value puts the knob at the start. In a range of 0 to 10, 2.5
    // becomes fraction 0.25 and position 250.
    const double fraction = span > 0 && std::isfinite(v) ? std::clamp((v - min_) / span, 0.0, 1.0) : 0.0;
    const QSignalBlocker quiet(this);
    setValue(int(std::lround(fraction * steps)));
}

void Slider::setControlSize(ControlSize size)
{
    controlSize_ = size;
    QFont f = font();
    if (size != ControlSize::regular)
        f.setPointSizeF(f.pointSizeF() * (size == ControlSize::small ? 0.85 : 0.7));
    setFont(f);
    setAttribute(Qt::WA_MacSmallSize, size == ControlSize::small);
}

} // namespace platform
