#pragma once

// The base of every view: a QWidget whose frame and bounds are kept in double precision by us
// (QWidget geometry is whole pixels), flipped (y grows downward), with subviews, conversions,
// frame and bounds notifications, autoresizing, hit testing and the responder methods.

#include "platform/foundation/ObserverList.h"
#include "platform/ui/ActionTarget.h"
#include "platform/ui/Event.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace platform {

class Menu;
class MenuItem;
class ScrollView;
class Window;

/// How a view follows its superview's size (a bit set).
enum class AutoresizingMask : unsigned {
    notSizable = 0,
    minXMargin = 1u << 0,
    widthSizable = 1u << 1,
    maxXMargin = 1u << 2,
    minYMargin = 1u << 3, ///< the top margin (views are flipped)
    heightSizable = 1u << 4,
    maxYMargin = 1u << 5, ///< the bottom margin
};
constexpr AutoresizingMask operator|(AutoresizingMask a, AutoresizingMask b)
{
    return AutoresizingMask(unsigned(a) | unsigned(b));
}
constexpr bool hasFlag(AutoresizingMask set, AutoresizingMask f) { return (unsigned(set) & unsigned(f)) != 0; }

/// Keeps an observation alive; the observation ends when the token is destroyed or reset.
using ObservationToken = std::shared_ptr<void>;

class View : public QWidget, public ActionTarget {
public:
    /// Posted (object: the view) after the frame changed, when `postsFrameChangedNotifications`.
    static const QString frameDidChangeNotification;
    /// Posted (object: the view) after the bounds changed, when `postsBoundsChangedNotifications`.
    static const QString boundsDidChangeNotification;

    explicit View(const QRectF& frame = {});
    ~View() override;

    // ---- Geometry (double precision; frame in the superview's bounds coordinates) ----------

    QRectF frame() const { return QRectF(frameOrigin_, frameSize_); }
    /// Moves and resizes: `setFrameOrigin`, then `setFrameSize`.
    void setFrame(const QRectF& frame);
    virtual void setFrameOrigin(const QPointF& origin);
    /// Resizes the view; subviews follow their autoresizing masks. Subclasses override it to
    /// refuse or adjust sizes; the base implementation is what applies a size.
    virtual void setFrameSize(const QSizeF& size);

    /// The view's own coordinate system: origin (the scroll offset for a clip view) and size
    /// (always the frame's size).
    QRectF bounds() const { return QRectF(boundsOrigin_, frameSize_); }
    virtual void setBoundsOrigin(const QPointF& origin);

    /// Always true: every view's y axis grows downward.
    virtual bool isFlipped() const { return true; }

    bool postsFrameChangedNotifications() const { return postsFrame_; }
    void setPostsFrameChangedNotifications(bool on) { postsFrame_ = on; }
    bool postsBoundsChangedNotifications() const { return postsBounds_; }
    void setPostsBoundsChangedNotifications(bool on) { postsBounds_ = on; }

    /// Calls `observer` after every change of the frame (origin or size), whether or not the view
    /// posts notifications, until the token goes.
    [[nodiscard]] ObservationToken observeFrame(std::function<void()> observer);

    /// Keeps an observation for the view's life: it ends when the view starts to go, before its
    /// subviews do, so an observer of the view's parts never outlives them.
    void keepObservation(ObserverToken token) { keptObserverTokens_.push_back(std::move(token)); }
    void keepObservation(ObservationToken token) { keptObservations_.push_back(std::move(token)); }

    /// Subviews are always clipped to their superview here; the flag is kept for code that sets it.
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool on) { clipsToBounds_ = on; }

    AutoresizingMask autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(AutoresizingMask mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }

    // ---- Hierarchy ------------------------------------------------------------------------

    /// Adds `view` on top of the other subviews (taking it from its old superview).
    void addSubview(View* view);
    /// Adds `view` just above or below `relativeTo` (on top or at the bottom without one).
    void addSubview(View* view, bool above, View* relativeTo);
    /// Detaches the view from its superview. Unless it is added to a view again before the next
    /// turn of the event loop, it is then deleted (its superview was its owner).
    void removeFromSuperview();
    const std::vector<View*>& subviews() const { return subviews_; }
    View* superview() const { return superview_; }
    /// The window the view is in (none when it is not in one).
    Window* window() const;
    /// The nearest scroll view above this view.
    ScrollView* enclosingScrollView() const;
    bool isDescendantOf(const View* other) const;
    /// True when the view was hidden by `setHidden(true)` (a top-level view not yet shown is
    /// not hidden in this sense).
    bool isHiddenView() const;

    /// Called after the view was added to or removed from a superview.
    virtual void viewDidMoveToSuperview() {}
    /// Called after the view's window changed.
    virtual void viewDidMoveToWindow() {}

    // ---- Conversions (nullptr stands for window coordinates: bottom-left origin, y up) -----

    QPointF convertPointFromView(const QPointF& point, const View* from) const;
    QPointF convertPointToView(const QPointF& point, const View* to) const;
    QRectF convertRectFromView(const QRectF& rect, const View* from) const;
    QRectF convertRectToView(const QRectF& rect, const View* to) const;
    /// The part of the bounds not hidden by the clipping of the views above (empty when hidden).
    QRectF visibleRect() const;

    // ---- Hit testing and mouse tracking -----------------------------------------------------

    /// The deepest view at `point` (in the superview's coordinates), or none. A view that
    /// answers none lets clicks pass to the views below it.
    virtual View* hitTest(const QPointF& point);
    /// Delivers mouse moves without a pressed button (`mouseMoved`) and hover.
    void setTracksMouse(bool on);
    bool tracksMouse() const { return tracksMouse_; }

    // ---- Drawing ----------------------------------------------------------------------------

    void setNeedsDisplay(bool needs = true);
    void setNeedsDisplayInRect(const QRectF& rect);
    /// Draws the part `dirtyRect` (bounds coordinates); the painter is already in bounds
    /// coordinates. The base draws nothing.
    virtual void drawRect(const QRectF& dirtyRect, QPainter& painter);

    // ---- Responder --------------------------------------------------------------------------

    /// Whether the view takes the keyboard. Read when the view is first shown.
    virtual bool acceptsFirstResponder() const { return false; }
    virtual bool becomeFirstResponder() { return true; }
    virtual bool resignFirstResponder() { return true; }
    bool isFirstResponder() const { return hasFocus(); }

    // The responder methods. Each default passes the event on to the superview.
    virtual void mouseDown(const Event& event);
    virtual void mouseUp(const Event& event);
    virtual void mouseDragged(const Event& event);
    virtual void mouseMoved(const Event& event);
    virtual void mouseEntered(const Event& event);
    virtual void mouseExited(const Event& event);
    /// Opens `menuForEvent` when it gives a menu, else passes the event on.
    virtual void rightMouseDown(const Event& event);
    virtual void rightMouseUp(const Event& event);
    virtual void scrollWheel(const Event& event);
    /// Returns false when no view handled the key (the default passes it on).
    virtual bool keyDown(const Event& event);
    virtual void keyUp(const Event& event);

    /// The context menu for a right click; by default the view's `menu()`.
    virtual std::shared_ptr<Menu> menuForEvent(const Event& event);
    std::shared_ptr<Menu> menu() const { return menu_; }
    void setMenu(std::shared_ptr<Menu> menu) { menu_ = std::move(menu); }

    /// Called on every view when the appearance (light or dark) changes.
    virtual void viewDidChangeEffectiveAppearance() {}
    /// Called around a live resize of the view's window.
    virtual void viewWillStartLiveResize() {}
    virtual void viewDidEndLiveResize() {}
    /// Tells every view of every window that the appearance changed.
    static void broadcastAppearanceChange();

    /// Validation of items sent along the responder chain; true by default.
    virtual bool validateUserInterfaceItem(MenuItem& item);
    bool validateMenuItem(MenuItem& item) override { return validateUserInterfaceItem(item); }

    /// Brings `rect` (bounds coordinates) into view in the enclosing clip views.
    void scrollRectToVisible(const QRectF& rect);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    /// Resizes the subviews after the view's size changed from `oldSize`, by their masks.
    virtual void resizeSubviewsWithOldSize(const QSizeF& oldSize);
    /// Applies a size to the frame without the checks subclasses add in `setFrameSize`.
    void applyFrameSize(const QSizeF& size);

private:
    void syncWidgetGeometry();
    void syncSubviewGeometries();
    QPointF originInTopLevel() const;
    QPointF pointInSuperview(const QPointF& widgetPoint) const;
    void dispatchMouse(QMouseEvent* event);
    void postNotification(const QString& name);
    void notifyWindowChanged();

    QPointF frameOrigin_;
    QSizeF frameSize_;
    QPointF boundsOrigin_;
    View* superview_ = nullptr;
    std::vector<View*> subviews_;
    AutoresizingMask autoresizingMask_ = AutoresizingMask::notSizable;
    bool autoresizesSubviews_ = true;
    bool postsFrame_ = true;
    bool postsBounds_ = true;
    bool tracksMouse_ = false;
    bool clipsToBounds_ = true;
    bool syncingGeometry_ = false;
    bool focusPolicySet_ = false;
    std::shared_ptr<Menu> menu_;
    Window* lastWindow_ = nullptr;
    std::vector<std::pair<std::shared_ptr<int>, std::function<void()>>> frameObservers_;
    std::vector<ObserverToken> keptObserverTokens_;
    std::vector<ObservationToken> keptObservations_;
};

} // namespace platform
