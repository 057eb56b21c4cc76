#pragma once

// A view that shows a declarative view's widget tree, sized by what the widgets ask for.

#include "platform/ui/View.h"

#include <QPointer>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace platform {

/// A type-erased view: a description that makes its widget tree when a hosting view shows it.
/// Copies are the same view; two descriptions made apart are different views.
class AnyView {
public:
    using Make = std::function<QWidget*()>;
    explicit AnyView(Make make) : make_(std::make_shared<const Make>(std::move(make))) {}

    /// A new widget tree for this view (the caller owns it); none when the maker gives none.
    QWidget* makeWidget() const { return *make_ ? (*make_)() : nullptr; }
    bool operator==(const AnyView& other) const { return make_ == other.make_; }

private:
    std::shared_ptr<const Make> make_;
};

/// Which of its sizes a hosting view gives the layout.
enum class HostingSizingOptions { none, intrinsicContentSize };

/// Shows one `AnyView`, its widget filling the view's bounds. With the intrinsic-content-size
/// option the layout gives it its content's height at its width (a view that is shorter cuts the
/// widget off at the bottom).
class HostingView : public View {
public:
    explicit HostingView(AnyView rootView);

    const AnyView& rootView() const { return rootView_; }
    /// Shows `rootView`; the same view as now keeps its widget, another one replaces it.
    void setRootView(AnyView rootView);
    /// The widget the root view made (none when it made none).
    QWidget* rootWidget() const { return rootWidget_.data(); }

    HostingSizingOptions sizingOptions() const { return sizingOptions_; }
    void setSizingOptions(HostingSizingOptions options);

    /// The size the content asks for at the view's current width (its preferred width while
    /// the view has none): its height for that width when it has one, else its preferred height,
    /// within its minimum and maximum; never negative.
    QSizeF fittingSize() const;
    /// The fitting height at `width`.
    double fittingHeight(double width) const;
    /// The fitting size with the intrinsic-content-size option; none without it.
    std::optional<QSizeF> intrinsicContentSize() const;
    /// The content's size may have changed: the layout asks again on a later turn.
    void invalidateIntrinsicContentSize();

protected:
    /// A widget inside that changed its size hint, and the view being shown, ask for a new layout.
    bool event(QEvent* event) override;
    void resizeSubviewsWithOldSize(const QSizeF& oldSize) override;

private:
    void showRootWidget();

    AnyView rootView_;
    QPointer<QWidget> rootWidget_;
    HostingSizingOptions sizingOptions_ = HostingSizingOptions::none;
};

} // namespace platform
