#pragma once

// A popover: a transient frame with an arrow that points at a rectangle of the view it is shown
// from. A click outside it or Escape closes it; code can close it too.

#include <QRectF>
#include <QWidget>

#include <functional>

namespace platform {

/// The edge of the anchor rectangle that the popover's arrow points at.
enum class RectEdge { top, bottom, left, right };

class Popover : public QWidget {
public:
    /// The popover is a window of its own that goes with `owner`.
    explicit Popover(QWidget* owner);

    /// Shows `content` (the popover takes it over; an old content widget goes on the next turn).
    void setContentWidget(QWidget* content);
    QWidget* contentWidget() const { return content_; }

    /// Shows the popover at `edge` of `anchorRect` (in `anchor`'s coordinates), its arrow pointing
    /// at the middle of that edge. Moves it when it is already shown.
    void showRelativeTo(const QRectF& anchorRect, QWidget* anchor, RectEdge edge);
    /// Closes the popover without calling `onDismiss`.
    void closeByCode();
    bool isShown() const { return isVisible(); }

    /// Called when the popover closes for any reason other than `closeByCode` (a click outside it,
    /// Escape, its window going).
    std::function<void()> onDismiss;

    /// Length of the arrow (how far it reaches out of the frame).
    static constexpr double arrowLength = 8;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void layOut();

    QWidget* content_ = nullptr;
    RectEdge edge_ = RectEdge::bottom;
    double arrowOffset_ = 0;
    bool closingByCode_ = false;
};

} // namespace platform
