#pragma once

#include "platform/ui/ClipView.h"
#include "platform/ui/Scroller.h"

#include <QColor>

namespace platform {

enum class BorderType { none, line, bezel, groove };

/// Whether scrolling may run past the ends and spring back (kept; nothing springs here).
enum class ScrollElasticity { automatic, none, allowed };

/// A view that shows a document view through a clip view, with scrollers at its right and
/// bottom edges: overlay scrollers float over the clip view, legacy ones take room from it while
/// they show. Content insets let the scroll position reach before the document's start
/// (negative origins) and past its end.
class ScrollView : public View {
public:
    /// Posted (object: the scroll view) around scrolling by the user (wheel, scroller), never
    /// for scrolling by code: once before, after each step, and once at the end.
    static const QString willStartLiveScrollNotification;
    static const QString didLiveScrollNotification;
    static const QString didEndLiveScrollNotification;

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
    /// Installs a scroller of one's own (the scroll view takes ownership; the old one goes).
    void setVerticalScroller(Scroller* scroller);
    void setHorizontalScroller(Scroller* scroller);
    ScrollerStyle scrollerStyle() const { return scrollerStyle_; }
    /// Sets the style of both scrollers and lays them out again.
    void setScrollerStyle(ScrollerStyle style);

    ScrollElasticity horizontalScrollElasticity() const { return horizontalElasticity_; }
    void setHorizontalScrollElasticity(ScrollElasticity e) { horizontalElasticity_ = e; }
    ScrollElasticity verticalScrollElasticity() const { return verticalElasticity_; }
    void setVerticalScrollElasticity(ScrollElasticity e) { verticalElasticity_ = e; }
    /// When on, a wheel event scrolls along its larger axis only.
    bool usesPredominantAxisScrolling() const { return predominantAxis_; }
    void setUsesPredominantAxisScrolling(bool on) { predominantAxis_ = on; }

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
    void connectScroller(Scroller* scroller);
    void scrollerMoved(Qt::Orientation orientation);
    void updateScrollerVisibility();
    void postLiveScroll(const QString& name);
    QRectF clipFrameForVisibleScrollers() const;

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
    bool tiling_ = false;
    ScrollerStyle scrollerStyle_ = ScrollerStyle::overlay;
    ScrollElasticity horizontalElasticity_ = ScrollElasticity::automatic;
    ScrollElasticity verticalElasticity_ = ScrollElasticity::automatic;
    bool predominantAxis_ = false;
};

} // namespace platform
