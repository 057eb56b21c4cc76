/*
 * Draws a button entirely through a caller's look function and limits its clicks to a chosen
 * shape. Hover and press changes lead to a repaint, which hands the look the current bounds and
 * state. `QAbstractButton` does the press and release tracking and asks `hitButton` whether a
 * point counts; its `clicked` signal then runs `action`. A context menu is requested from its
 * provider at each opening.
 */
#include "platform/ui/Button.h"

#include "platform/ui/Menu.h"

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QPainter>

#include <cmath>

namespace platform {

Button::Button(QWidget* parent) : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    // A click leaves the keyboard focus where it was, so an action sent without a target still
    // starts from the view the user was working in.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action) {
            // The action may replace itself or delete the button; keep it alive for this call.
            const std::function<void()> run = action;
            run();
        }
    });
}

void Button::setLook(Look look)
{
    look_ = std::move(look);
    update();
}

void Button::setIdealSize(const QSizeF& size)
{
    if (size == idealSize_)
        return;
    idealSize_ = size;
    updateGeometry();
    update();
}

void Button::setHitShape(HitShape shape, double cornerRadius)
{
    shape_ = shape;
    cornerRadius_ = cornerRadius;
}

QSize Button::sizeHint() const
{
    // Rounds up so that a fractional size is not cut off: 24.2 asks for 25.
    return QSize(int(std::ceil(idealSize_.width())), int(std::ceil(idealSize_.height())));
}

QPainterPath Button::hitPath() const
{
    const QRectF r = rect();
    QPainterPath path;
    switch (shape_) {
    case HitShape::rectangle: path.addRect(r); break;
    case HitShape::capsule: {
        // Half the shorter side makes the short ends full half circles: an 80 by 24 button gets a
        // radius of 12.
        const double radius = std::min(r.width(), r.height()) / 2;
        path.addRoundedRect(r, radius, radius);
        break;
    }
    case HitShape::circle: {
        // The circle is centred and as wide as the shorter side, so an 80 by 24 button takes
        // clicks only in the middle 24 points.
        const double d = std::min(r.width(), r.height());
        path.addEllipse(QRectF(r.center().x() - d / 2, r.center().y() - d / 2, d, d));
        break;
    }
    case HitShape::roundedRectangle: path.addRoundedRect(r, cornerRadius_, cornerRadius_); break;
    }
    return path;
}

bool Button::hitButton(const QPoint& pos) const
{
    // Tests the centre of the pixel, not its top left corner, so that pixels along opposite edges
    // are treated alike.
    return hitPath().contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void Button::paintEvent(QPaintEvent*)
{
    if (!look_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    look_(painter, rect(), ButtonState{hovered_, isDown(), isEnabled()});
}

void Button::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void Button::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void Button::contextMenuEvent(QContextMenuEvent* event)
{
    if (!menuProvider) {
        // Ignoring the event lets Qt offer it to the parent widget, which may have a menu of its
        // own.
        event->ignore();
        return;
    }
    if (std::shared_ptr<Menu> menu = menuProvider()) {
        event->accept();
        menu->popUp(QPointF(event->globalPos()), nullptr);
    }
}

} // namespace platform
