/*
 * Maps a scroll position and a visible fraction onto the integer range of a QScrollBar, and paints
 * it through two overridable hooks. setPosition divides the range between page step and maximum,
 * and doubleValue turns the value back into a fraction. paintEvent draws either straight to the
 * widget or into a pixmap it reuses. Both ways run through drawParts, which makes a
 * GraphicsContext current before it calls the slot and knob hooks; their default versions draw
 * nothing without one.
 */
#include "platform/ui/Scroller.h"

#include "platform/graphics/GraphicsContext.h"

#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOptionSlider>

#include <algorithm>
#include <typeinfo>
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
    // The maximum is 0 when the knob fills the slot, so the test keeps this from dividing by zero.
    return maximum() > 0 ? double(value()) / maximum() : 0;
}

// Page step and maximum share out the whole range. A knob of 0.25 with a fraction of 0.5 gives
// page 25000, maximum 75000 and value 37500, which doubleValue() reads back as 0.5. A knob of 1
// leaves a maximum of 0, so the position is 0 whatever the fraction.
void Scroller::setPosition(double fraction, double knob)
{
    knobProportion_ = std::clamp(knob, 0.0, 1.0);
    const QSignalBlocker block(this);
    const int page = int(std::lround(knobProportion_ * steps));
    setPageStep(std::max(page, 1));
    // Must come before setValue: the value is scaled by the new maximum, and QScrollBar clamps it
    // to the range in force.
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
    // The style works out its own rectangles from the option, so both arguments go unused.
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

void Scroller::drawParts(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    GraphicsContext context(&painter);
    GraphicsContext* previous = GraphicsContext::current();
    // The context lives in this stack frame, so the previous one has to be put back before
    // returning, or current() would dangle.
    GraphicsContext::setCurrent(&context);
    drawKnobSlotInRect(rectForPart(ScrollerPart::knobSlot), isSliderDown());
    drawKnob();
    GraphicsContext::setCurrent(previous);
}

// Any further option field that affects the drawing has to be compared here, or a stale picture
// would be shown. The widget's size is covered by `rect`.
bool Scroller::cacheHolds(const QStyleOptionSlider& option, double scale) const
{
    const QStyleOptionSlider& o = cachedOption_;
    return !cached_.isNull() && cachedStyle_ == style() && cached_.devicePixelRatio() == scale && o.rect == option.rect
           && o.state == option.state && o.direction == option.direction && o.palette == option.palette
           && o.orientation == option.orientation && o.minimum == option.minimum && o.maximum == option.maximum
           && o.sliderPosition == option.sliderPosition && o.sliderValue == option.sliderValue
           && o.singleStep == option.singleStep && o.pageStep == option.pageStep && o.upsideDown == option.upsideDown
           && o.subControls == option.subControls && o.activeSubControls == option.activeSubControls;
}

void Scroller::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A subclass draws its own way from state of its own, and a style that animates its
    // scroll bars draws differently over time: both are drawn afresh each time.
    QStyleOptionSlider option;
    initStyleOption(&option);
    if (typeid(*this) != typeid(Scroller) || style()->styleHint(QStyle::SH_ScrollBar_Transient, &option, this)) {
        // Frees the pixmap and makes cacheHolds() fail, so a later switch to a non-transient style
        // starts with a fresh drawing.
        cached_ = QPixmap();
        drawParts(painter);
        return;
    }
    const double scale = devicePixelRatioF();
    if (!cacheHolds(option, scale)) {
        // Sized in device pixels: a 12 by 200 scroller at scale 2 needs 24 by 400.
        cached_ = QPixmap((QSizeF(size()) * scale).toSize());
        cached_.setDevicePixelRatio(scale);
        // A new pixmap's contents are undefined, and whatever the style leaves unpainted must let
        // the content below show through.
        cached_.fill(Qt::transparent);
        QPainter into(&cached_);
        drawParts(into);
        cachedOption_ = option;
        cachedStyle_ = style();
    }
    painter.drawPixmap(QPointF(0, 0), cached_);
}

} // namespace platform
