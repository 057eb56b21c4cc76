/*
 * Puts the widget made by an `AnyView` inside a view and tells the layout how much room that
 * widget asks for. The constructor and `setRootView` both go through `showRootWidget`, which makes
 * the widget, parents it and fills the bounds with it. Sizes are worked out from the live widget
 * on request and not stored, so a change only has to end in `setNeedsLayout`.
 */
#include "platform/ui/HostingView.h"

#include "platform/ui/LayoutConstraint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace platform {

HostingView::HostingView(AnyView rootView) : View(QRectF()), rootView_(std::move(rootView))
{
    showRootWidget();
}

void HostingView::setRootView(AnyView rootView)
{
    // Equal means sharing one maker, so a copy of the current view keeps its widget along with the
    // state in it.
    if (rootView == rootView_)
        return;
    rootView_ = std::move(rootView);
    if (QWidget* old = rootWidget_.data()) {
        // Later, not now: the old widget may be the one whose signal led here.
        old->hide();
        // The guarded pointer turns null if the widget dies before the timer fires, for example
        // with this view as its parent; the delete then does nothing.
        QTimer::singleShot(0, [widget = QPointer<QWidget>(old)] { delete widget.data(); });
    }
    rootWidget_.clear();
    showRootWidget();
    invalidateIntrinsicContentSize();
}

void HostingView::showRootWidget()
{
    QWidget* widget = rootView_.makeWidget();
    // `rootWidget_` stays null here, and the fitting size is then 0 by 0.
    if (!widget)
        return;
    widget->setParent(this);
    widget->setGeometry(rect());
    widget->show();
    rootWidget_ = widget;
}

void HostingView::setSizingOptions(HostingSizingOptions options)
{
    if (options == sizingOptions_)
        return;
    sizingOptions_ = options;
    invalidateIntrinsicContentSize();
}

double HostingView::fittingHeight(double width) const
{
    const QWidget* widget = rootWidget_.data();
    if (!widget)
        return 0;
    // Widths round up to whole pixels: 100.2 is asked as 101, and a negative width as 0.
    double height = widget->hasHeightForWidth() ? widget->heightForWidth(int(std::ceil(std::max(width, 0.0))))
                                                : widget->sizeHint().height();
    // A plain widget without a layout has a size hint of -1, so its minimum height stands in.
    if (height < 0)
        height = widget->minimumHeight();
    height = std::clamp(height, double(widget->minimumHeight()), double(widget->maximumHeight()));
    return std::max(height, 0.0);
}

QSizeF HostingView::fittingSize() const
{
    const QWidget* widget = rootWidget_.data();
    if (!widget)
        return QSizeF(0, 0);
    const double width = frame().width() > 0 ? frame().width() : std::max(widget->sizeHint().width(), 0);
    return QSizeF(width, fittingHeight(width));
}

std::optional<QSizeF> HostingView::intrinsicContentSize() const
{
    if (sizingOptions_ != HostingSizingOptions::intrinsicContentSize)
        return std::nullopt;
    return fittingSize();
}

void HostingView::invalidateIntrinsicContentSize()
{
    // Sizes are asked afresh at every layout; all that is left is to ask for one.
    setNeedsLayout();
}

bool HostingView::event(QEvent* event)
{
    // Widgets only report size changes while shown, so showing asks again as well.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
        invalidateIntrinsicContentSize();
    return View::event(event);
}

void HostingView::resizeSubviewsWithOldSize(const QSizeF& oldSize)
{
    View::resizeSubviewsWithOldSize(oldSize);
    if (QWidget* widget = rootWidget_.data())
        widget->setGeometry(rect());
}

} // namespace platform
