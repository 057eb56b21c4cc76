#include "platform/ui/Scroller.h"

#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
constexpr int steps = 100000; // the integer range the fraction is mapped onto
}

Scroller::Scroller(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent)
{
    setRange(0, steps);
    setFocusPolicy(Qt::NoFocus);
}

double Scroller::doubleValue() const
{
    return maximum() > 0 ? double(value()) / maximum() : 0;
}

void Scroller::setPosition(double fraction, double knob)
{
    knobProportion_ = std::clamp(knob, 0.0, 1.0);
    const QSignalBlocker block(this);
    const int page = int(std::lround(knobProportion_ * steps));
    setPageStep(std::max(page, 1));
    setMaximum(std::max(steps - page, 0));
    setValue(int(std::lround(std::clamp(fraction, 0.0, 1.0) * maximum())));
}

} // namespace platform
