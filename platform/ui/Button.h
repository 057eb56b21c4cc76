#pragma once

// A plain button: it draws only what its look paints (no bezel), answers clicks inside its hit
// shape, tracks hover, and can carry a context menu and a tooltip (`setToolTip`).

#include <QAbstractButton>
#include <QPainterPath>
#include <QSizeF>

#include <functional>
#include <memory>

namespace platform {

class Menu;

/// The state a look paints.
struct ButtonState {
    bool isHovered = false;
    bool isPressed = false;
    bool isEnabled = true;
};

/// The part of a button that takes clicks.
enum class HitShape { rectangle, capsule, circle, roundedRectangle };

class Button : public QAbstractButton {
public:
    using Look = std::function<void(QPainter&, const QRectF& bounds, const ButtonState&)>;

    explicit Button(QWidget* parent = nullptr);

    /// Runs on a click (press and release inside the hit shape).
    std::function<void()> action;
    /// Paints the button over its bounds; the button itself paints nothing.
    void setLook(Look look);
    /// The size the button asks its layout for.
    void setIdealSize(const QSizeF& size);
    QSizeF idealSize() const { return idealSize_; }
    void setHitShape(HitShape shape, double cornerRadius = 0);
    /// The hit shape over the current bounds.
    QPainterPath hitPath() const;
    /// The menu a right click opens (built when it opens); none for no menu.
    std::function<std::shared_ptr<Menu>()> menuProvider;

    bool isHovered() const { return hovered_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    Look look_;
    QSizeF idealSize_{24, 24};
    HitShape shape_ = HitShape::rectangle;
    double cornerRadius_ = 0;
    bool hovered_ = false;
};

} // namespace platform
