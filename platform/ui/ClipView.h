#pragma once

#include "platform/ui/View.h"

namespace platform {

/// Insets in points from each edge.
struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

/// The view a scroll view shows its document through. Its bounds origin is the scroll position,
/// in the document view's coordinates; with content insets it may be negative.
class ClipView : public View {
public:
    explicit ClipView(const QRectF& frame = {});

    View* documentView() const { return documentView_; }
    /// Makes `view` the only document view (the old one is removed) and scrolls to its top.
    void setDocumentView(View* view);

    /// Sets the bounds origin to `point` as it is (no constraint).
    void scrollToPoint(const QPointF& point);
    /// `proposed` (bounds coordinates) moved so that the scroll position stays within the
    /// document and the content insets.
    QRectF constrainBoundsRect(const QRectF& proposed) const;
    /// Scrolls as little as needed so that `rect` (clip bounds coordinates) becomes visible in
    /// the part not covered by the insets; the position stays constrained. True when it moved.
    bool scrollRectToVisibleInClip(const QRectF& rect);

    /// The document view's frame (empty without one).
    QRectF documentRect() const;
    /// The part of the document that shows (clip bounds, in document-view coordinates).
    QRectF documentVisibleRect() const;

    /// The insets of the enclosing scroll view (zero outside one).
    EdgeInsets contentInsets() const;

private:
    View* documentView_ = nullptr;
};

} // namespace platform
