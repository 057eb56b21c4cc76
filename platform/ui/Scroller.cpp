#include "platform/ui/Scroller.h"

#include "platform/graphics/GraphicsContext.h"

#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
constexpr int steps = 100000; // the integer range the fraction is mapped onto

// The style's drawing of some sub-controls of `scroller` into the current context.
void drawStyleParts(const QScrollBar& scroller, QStyleOptionSlider option, QStyle::SubControls parts)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context || !context->painter())
        return;
    option.subControls = parts;
    scroller.style()->drawComplexControl(QStyle::CC_ScrollBar, &option, context->painter(), &scroller);
}
} // namespace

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

void Scroller::setControlSize(ControlSize size)
{
    controlSize_ = size;
    updateGeometry();
}

double Scroller::scrollerWidth(ControlSize size)
{
    switch (size) {
    case ControlSize::small:
        return 10;
    case ControlSize::mini:
        return 8;
    case ControlSize::regular:
        break;
    }
    return 12;
}

QRectF Scroller::rectForPart(ScrollerPart part) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    switch (part) {
    case ScrollerPart::knob:
        return QRectF(style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this));
    case ScrollerPart::knobSlot:
        return QRectF(style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, this));
    case ScrollerPart::noPart:
        break;
    }
    return {};
}

void Scroller::drawKnobSlotInRect(const QRectF&, bool)
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    drawStyleParts(*this, option,
                   QStyle::SC_ScrollBarGroove | QStyle::SC_ScrollBarAddPage | QStyle::SC_ScrollBarSubPage
                       | QStyle::SC_ScrollBarAddLine | QStyle::SC_ScrollBarSubLine | QStyle::SC_ScrollBarFirst
                       | QStyle::SC_ScrollBarLast);
}

void Scroller::drawKnob()
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    drawStyleParts(*this, option, QStyle::SC_ScrollBarSlider);
}

void Scroller::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    GraphicsContext context(&painter);
    GraphicsContext* previous = GraphicsContext::current();
    GraphicsContext::setCurrent(&context);
    drawKnobSlotInRect(rectForPart(ScrollerPart::knobSlot), isSliderDown());
    drawKnob();
    GraphicsContext::setCurrent(previous);
}

} // namespace platform
