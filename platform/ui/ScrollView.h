#pragma once

#include "platform/ui/ClipView.h"

#include <QColor>

namespace platform {

class Scroller;

enum class BorderType { none, line, bezel, groove };

/// A view that shows a document view through a clip view, with overlay scrollers at its right
/// and bottom edges. The clip view always fills the scroll view; content insets let the scroll
/// position reach before the document's start (negative origins) and past its end.
class ScrollView : public View {
public:
    explicit ScrollView(const QRectF& frame = {});
    ~ScrollView() override;

    ClipView* contentView() const { return clipView_; }
    View* documentView() const { return clipView_->documentView(); }
    void setDocumentView(View* view);

    /// The size of the clip view.
    QSizeF contentSize() const { return clipView_->frame().size(); }
    QRectF documentVisibleRect() const { return clipView_->documentVisibleRect(); }

    EdgeInsets contentInsets() const { return contentInsets_; }
    void setContentInsets(const EdgeInsets& insets);
    bool automaticallyAdjustsContentInsets() const { return autoAdjustsInsets_; }
    void setAutomaticallyAdjustsContentInsets(bool on) { autoAdjustsInsets_ = on; }

    bool hasVerticalScroller() const { return hasVertical_; }
    void setHasVerticalScroller(bool on);
    bool hasHorizontalScroller() const { return hasHorizontal_; }
    void setHasHorizontalScroller(bool on);
    /// Scrollers hide while the whole document fits.
    bool autohidesScrollers() const { return autohides_; }
    void setAutohidesScrollers(bool on);
    Scroller* verticalScroller() const { return vertical_; }
    Scroller* horizontalScroller() const { return horizontal_; }

    BorderType borderType() const { return borderType_; }
    void setBorderType(BorderType type) { borderType_ = type; }
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool on);
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);

    /// Brings the scrollers in line with the clip view's position and the document's size.
    virtual void reflectScrolledClipView(ClipView* clipView);
    /// Lays out the clip view and the scrollers.
    virtual void tile();

    /// Scrolls by the wheel's deltas, within the constrained range.
    void scrollWheel(const Event& event) override;
    void setFrameSize(const QSizeF& size) override;
    void drawRect(const QRectF& dirtyRect, QPainter& painter) override;

private:
    void scrollerMoved(Qt::Orientation orientation);
    void updateScrollerVisibility();

    ClipView* clipView_ = nullptr;
    Scroller* vertical_ = nullptr;
    Scroller* horizontal_ = nullptr;
    EdgeInsets contentInsets_;
    bool autoAdjustsInsets_ = true;
    bool hasVertical_ = false;
    bool hasHorizontal_ = false;
    bool autohides_ = false;
    BorderType borderType_ = BorderType::none;
    bool drawsBackground_ = true;
    QColor backgroundColor_ = Qt::white;
    bool reflecting_ = false;
};

} // namespace platform
