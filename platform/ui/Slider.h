#pragma once

// A horizontal slider over a range of doubles that sends an action to its target as it moves.

#include "platform/ui/ActionTarget.h"

#include <QSlider>
#include <QString>

namespace platform {

enum class ControlSize { regular, small, mini };

class Slider : public QSlider {
public:
    /// `value` is shown clamped to the range; the range is `minValue` to `maxValue`.
    Slider(double value, double minValue, double maxValue, QWidget* parent = nullptr);

    double doubleValue() const;
    /// Moves the knob without sending the action; a value outside the range is held at its end.
    void setDoubleValue(double value);
    double minValue() const { return min_; }
    double maxValue() const { return max_; }

    ActionTarget* target() const { return target_.get(); }
    void setTarget(ActionTarget* target) { target_ = target ? target->weakRef() : ActionTargetRef(); }
    /// Sent to the target each time the user moves the knob.
    QString action;

    ControlSize controlSize() const { return controlSize_; }
    void setControlSize(ControlSize size);

private:
    /// Knob positions between the ends: fine enough for any pointer movement.
    static constexpr int steps = 1000;
    double min_;
    double max_;
    ActionTargetRef target_;
    ControlSize controlSize_ = ControlSize::regular;
};

} // namespace platform
