/*
 * Keeps a tree of views with exact frames and mirrors it onto Qt widgets, whose geometry is whole
 * pixels. A change of frame or bounds origin is stored first, then applied to the widgets, and
 * announced last. Qt events enter through the overridden handlers, are turned into `Event` objects
 * and go to responder methods, many of which pass them up the superview chain. The superview links
 * run parallel to Qt's own parent links, so views should be added and removed through the methods
 * here to keep both in step.
 */
#include "platform/ui/View.h"

#include "platform/ui/Application.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "platform/ui/PlatformNotifications.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace platform {

const QString View::frameDidChangeNotification = QStringLiteral("NSViewFrameDidChangeNotification");
const QString View::boundsDidChangeNotification = QStringLiteral("NSViewBoundsDidChangeNotification");

namespace {

// A view at x 10.4 that is 10.3 wide gets the edges 10 and 21, so 11 pixels, where rounding the
// width alone would give 10. A neighbour starting at 20.7 then begins at pixel 21, without gap or
// overlap.
QRect widgetRect(QPointF origin, QSizeF size)
{
    // Round both edges so that neighbouring views share their pixel edges.
    const int x0 = int(std::lround(origin.x()));
    const int y0 = int(std::lround(origin.y()));
    const int x1 = int(std::lround(origin.x() + std::max(size.width(), 0.0)));
    const int y1 = int(std::lround(origin.y() + std::max(size.height(), 0.0)));
    return QRect(x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0));
}

// Shares out `delta` over the flexible parts of one axis (margin before, size, margin after).
void resizeAxis(double& origin, double& size, double delta, bool minFlexible, bool sizeFlexible, bool maxFlexible)
{
    const int parts = int(minFlexible) + int(sizeFlexible) + int(maxFlexible);
    if (parts == 0 || delta == 0)
        return;
    // With 30 to share and all three parts flexible, the origin moves by 10 and the size grows by
    // 10. The last 10 is the margin after, which needs no storing because it follows from the
    // other two.
    const double share = delta / parts;
    if (minFlexible)
        origin += share;
    // A size that would fall below zero stops there; the part it could not absorb is not handed to
    // the margins.
    if (sizeFlexible)
        size = std::max(size + share, 0.0);
}

} // namespace

View::View(const QRectF& frame)
    : frameOrigin_(frame.topLeft())
    , frameSize_(frame.size())
{
    // Qt does not erase the background before painting, so whatever `drawRect` leaves untouched
    // shows what lies beneath.
    setAttribute(Qt::WA_NoSystemBackground, true);
    syncWidgetGeometry();
}

View::~View()
{
    // Observations end first, while the members and subviews they may refer to still exist.
    keptObserverTokens_.clear();
    keptObservations_.clear();
    if (superview_) {
        // The superview holds a plain pointer to this view, which would dangle if it stayed in the
        // list.
        auto& siblings = superview_->subviews_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        superview_ = nullptr;
    }
    // Subviews are deleted by QWidget; they must not reach back into a half-destroyed superview.
    for (View* v : subviews_)
        v->superview_ = nullptr;
    subviews_.clear();
}

// ---- Geometry ---------------------------------------------------------------------------

void View::setFrame(const QRectF& frame)
{
    // Both calls are virtual, so a subclass that refuses or adjusts sizes is respected here as
    // well. When origin and size both change, observers are told twice, the first time with the
    // old size still in place.
    setFrameOrigin(frame.topLeft());
    setFrameSize(frame.size());
}

void View::setFrameOrigin(const QPointF& origin)
{
    if (origin == frameOrigin_)
        return;
    frameOrigin_ = origin;
    syncWidgetGeometry();
    postNotification(frameDidChangeNotification);
}

void View::setFrameSize(const QSizeF& size)
{
    applyFrameSize(size);
}

void View::applyFrameSize(const QSizeF& requested)
{
    // Negative sizes become zero before the comparison, so asking an already empty view for a
    // negative size changes nothing and notifies no one.
    const QSizeF size(std::max(requested.width(), 0.0), std::max(requested.height(), 0.0));
    if (size == frameSize_)
        return;
    const QSizeF old = frameSize_;
    frameSize_ = size;
    syncWidgetGeometry();
    // Subviews are laid out before the notification, so an observer of this view sees them in
    // their new places.
    if (autoresizesSubviews_)
        resizeSubviewsWithOldSize(old);
    postNotification(frameDidChangeNotification);
}

void View::resizeSubviewsWithOldSize(const QSizeF& oldSize)
{
    const double dw = frameSize_.width() - oldSize.width();
    const double dh = frameSize_.height() - oldSize.height();
    // Copy: a subview's resize may add or remove views.
    const std::vector<View*> views = subviews_;
    for (View* v : views) {
        const AutoresizingMask m = v->autoresizingMask_;
        if (m == AutoresizingMask::notSizable)
            continue;
        double x = v->frameOrigin_.x(), y = v->frameOrigin_.y();
        double w = v->frameSize_.width(), h = v->frameSize_.height();
        resizeAxis(x, w, dw, hasFlag(m, AutoresizingMask::minXMargin), hasFlag(m, AutoresizingMask::widthSizable),
                   hasFlag(m, AutoresizingMask::maxXMargin));
        resizeAxis(y, h, dh, hasFlag(m, AutoresizingMask::minYMargin), hasFlag(m, AutoresizingMask::heightSizable),
                   hasFlag(m, AutoresizingMask::maxYMargin));
        // Going through `setFrame` lets the subview resize its own subviews in turn, so one size
        // change travels down the tree.
        v->setFrame(QRectF(x, y, w, h));
    }
}

void View::setBoundsOrigin(const QPointF& origin)
{
    if (origin == boundsOrigin_)
        return;
    boundsOrigin_ = origin;
    // The subviews' frames stay as they are, but their widgets move: with a bounds origin of y
    // 100, a subview at y 120 has its widget at y 20.
    syncSubviewGeometries();
    // Moving the child widgets does not repaint this view's own drawing, which is shifted by the
    // bounds origin too.
    update();
    postNotification(boundsDidChangeNotification);
}

void View::syncWidgetGeometry()
{
    QPointF origin = frameOrigin_;
    if (superview_)
        origin -= superview_->boundsOrigin_;
    const QRect r = widgetRect(origin, frameSize_);
    // A change smaller than the rounding leaves the widget alone; the exact value is kept in the
    // frame members.
    if (r == geometry())
        return;
    // Qt can deliver `resizeEvent` before the call below returns. The flag makes that handler skip
    // our own change, which would otherwise come back as a size in whole pixels.
    syncingGeometry_ = true;
    if (!superview_ && isWindow())
        resize(r.size()); // a top-level widget keeps the place the window system gave it
    else
        setGeometry(r);
    syncingGeometry_ = false;
}

void View::syncSubviewGeometries()
{
    for (View* v : subviews_)
        v->syncWidgetGeometry();
}

void View::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (syncingGeometry_)
        return;
    // The window system (or a Qt layout) resized us: take the new size as our frame size.
    const QSize want = widgetRect(QPointF(0, 0), frameSize_).size();
    // Compared after rounding: a frame 100.4 wide on a widget 100 wide counts as equal and keeps
    // its fraction. Only a real difference replaces the exact size with the widget's.
    if (size() != want)
        setFrameSize(QSizeF(size()));
}

// ---- Hierarchy --------------------------------------------------------------------------

void View::addSubview(View* view)
{
    addSubview(view, true, nullptr);
}

void View::addSubview(View* view, bool above, View* relativeTo)
{
    if (!view || view == this)
        return;
    // Read before the links change, since the lookup goes by the widget's current place.
    Window* oldWindow = view->window();
    // The old superview may be this view, as when a subview is only restacked. Erasing before the
    // search below prevents a duplicate and keeps the insert position valid.
    if (view->superview_) {
        auto& siblings = view->superview_->subviews_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), view), siblings.end());
    }
    view->superview_ = this;
    // A null or unknown `relativeTo` is not found, and the view then goes to the top or the bottom
    // depending on `above`.
    auto pos = std::find(subviews_.begin(), subviews_.end(), relativeTo);
    if (pos == subviews_.end())
        pos = above ? subviews_.end() : subviews_.begin();
    else if (above)
        ++pos;
    subviews_.insert(pos, view);
    // Qt hides a widget when its parent is set, which is why `show` follows. The geometry is
    // synced in between, so the view does not appear in its old place.
    view->setParent(this);
    // Stack the widgets in the order of the subview list.
    for (View* v : subviews_)
        v->raise();
    view->syncWidgetGeometry();
    view->show();
    view->viewDidMoveToSuperview();
    if (view->window() != oldWindow)
        view->notifyWindowChanged();
}

void View::removeFromSuperview()
{
    if (!superview_)
        return;
    Window* oldWindow = window();
    auto& siblings = superview_->subviews_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    superview_ = nullptr;
    // Without a parent the widget counts as a top-level window for Qt, so it is hidden before it
    // is detached.
    hide();
    setParent(nullptr);
    viewDidMoveToSuperview();
    if (oldWindow)
        notifyWindowChanged();
    // The superview owned the view; it goes unless someone adds it somewhere again.
    QPointer<View> self(this);
    // The check runs once control is back in the event loop, so callers still on the stack, even
    // the view's own methods, can finish using it. The guarded pointer covers a view deleted in
    // the meantime.
    QTimer::singleShot(0, [self] {
        // A plain Qt parent, or being shown as a window of its own, also counts as a new home and
        // keeps the view alive.
        if (self && !self->superview_ && !self->parentWidget() && !self->isVisible())
            delete self.data();
    });
}

void View::notifyWindowChanged()
{
    Window* w = window();
    // Remembering the last window prevents repeated callbacks, for instance when a callback higher
    // up has already moved this branch.
    if (w == lastWindow_)
        return;
    lastWindow_ = w;
    viewDidMoveToWindow();
    // Iterates over a copy, because a subview's callback may add or remove siblings.
    for (View* v : std::vector<View*>(subviews_))
        v->notifyWindowChanged();
}

Window* View::window() const
{
    return Window::forWidget(this);
}

ScrollView* View::enclosingScrollView() const
{
    // The search starts at the superview, so a scroll view asking for its enclosing one does not
    // find itself.
    for (View* v = superview_; v; v = v->superview_) {
        if (auto* s = dynamic_cast<ScrollView*>(v))
            return s;
    }
    return nullptr;
}

bool View::isHiddenView() const
{
    // `isHidden` concerns this widget alone: a view whose superview is hidden is not reported as
    // hidden here.
    return isHidden() && (superview_ || testAttribute(Qt::WA_WState_ExplicitShowHide));
}

bool View::isDescendantOf(const View* other) const
{
    // The walk starts at the view itself, so a view counts as its own descendant.
    for (const View* v = this; v; v = v->superview_) {
        if (v == other)
            return true;
    }
    return false;
}

// ---- Conversions ------------------------------------------------------------------------

QPointF View::originInTopLevel() const
{
    // Where this view's bounds origin (0, 0 of its bounds minus the bounds origin) lies in the
    // top-level widget, kept in double precision along the chain of views.
    QPointF p(0, 0);
    const View* v = this;
    for (; v->superview_; v = v->superview_)
        p += v->frameOrigin_ - v->superview_->boundsOrigin_;
    // The topmost view may sit inside plain Qt widgets; that last stretch is known only in whole
    // pixels.
    if (!v->isWindow())
        p += QPointF(v->mapTo(v->QWidget::window(), QPoint(0, 0)));
    // The result is what must be added to a bounds point to get a top-level point. A view at (20,
    // 30) in a root scrolled to (0, 100) gives (20, -70), so its point (5, 110) lies at (25, 40).
    return p - boundsOrigin_;
}

// Both views must be in the same top-level widget, because the conversion meets in that widget's
// coordinates.
QPointF View::convertPointFromView(const QPointF& point, const View* from) const
{
    QPointF top;
    if (from) {
        top = point + from->originInTopLevel();
    } else {
        // `View::window` hides Qt's method of the same name, so the top-level widget has to be
        // asked for with the qualified call.
        const QWidget* tl = QWidget::window();
        // Window coordinates count up from the bottom: in a widget 400 high, y 30 is 370 from the
        // top.
        top = QPointF(point.x(), tl->height() - point.y());
    }
    return top - originInTopLevel();
}

QPointF View::convertPointToView(const QPointF& point, const View* to) const
{
    const QPointF top = point + originInTopLevel();
    if (to)
        return top - to->originInTopLevel();
    const QWidget* tl = QWidget::window();
    return QPointF(top.x(), tl->height() - top.y());
}

QRectF View::convertRectFromView(const QRectF& rect, const View* from) const
{
    const QPointF a = convertPointFromView(rect.topLeft(), from);
    const QPointF b = convertPointFromView(rect.bottomRight(), from);
    // Converting from window coordinates flips y and swaps top and bottom; normalizing makes the
    // height positive again.
    return QRectF(a, b).normalized();
}

QRectF View::convertRectToView(const QRectF& rect, const View* to) const
{
    const QPointF a = convertPointToView(rect.topLeft(), to);
    const QPointF b = convertPointToView(rect.bottomRight(), to);
    return QRectF(a, b).normalized();
}

QRectF View::visibleRect() const
{
    if (isHiddenView())
        return {};
    QRectF r = bounds();
    // Each ancestor cuts the rectangle in its own coordinates and the remainder is converted back.
    // A view 500 high at the origin of a superview 200 high and scrolled to y 100 keeps y 100 to
    // 300.
    for (const View* v = superview_; v; v = v->superview_) {
        const QRectF inV = convertRectToView(r, v).intersected(v->bounds());
        if (inV.isEmpty())
            return {};
        r = convertRectFromView(inV, v);
    }
    return r;
}

// ---- Hit testing --------------------------------------------------------------------------

View* View::hitTest(const QPointF& point)
{
    // The point is in the superview's coordinates, the same ones the frame uses.
    if (isHiddenView() || !frame().contains(point))
        return nullptr;
    const QPointF local = point - frameOrigin_ + boundsOrigin_;
    // The last subview is the topmost, so the search runs backwards. One that answers none lets
    // the next one below be tried.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        if (View* hit = (*it)->hitTest(local))
            return hit;
    }
    return this;
}

void View::setTracksMouse(bool on)
{
    tracksMouse_ = on;
    // Without Qt's mouse tracking, moves arrive only while a button is down. The stored flag also
    // decides whether moves passed up from subviews are accepted.
    setMouseTracking(on);
    setAttribute(Qt::WA_Hover, on);
}

QPointF View::pointInSuperview(const QPointF& widgetPoint) const
{
    if (!superview_)
        return widgetPoint + frameOrigin_;
    // Uses the widget's rounded position and not the exact frame, because Qt measures the event
    // position from the widget's pixel corner.
    return widgetPoint + QPointF(geometry().topLeft()) + superview_->boundsOrigin_;
}

// ---- Drawing ------------------------------------------------------------------------------

void View::setNeedsDisplay(bool needs)
{
    // Passing false does nothing; a repaint already requested cannot be withdrawn here.
    if (needs)
        update();
}

void View::setNeedsDisplayInRect(const QRectF& rect)
{
    // Fractional edges are widened to whole pixels: a span from 0.5 to 10.2 repaints 0 to 11.
    update(rect.translated(-boundsOrigin_).toAlignedRect());
}

void View::drawRect(const QRectF&, QPainter&) {}

void View::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // The widget's pixel origin is the frame origin rounded; keep the fraction in the drawing.
    const QPointF widgetOrigin = QPointF(geometry().topLeft());
    const QPointF exactOrigin = superview_ ? frameOrigin_ - superview_->boundsOrigin_ : QPointF(geometry().topLeft());
    // For a frame at x 10.4 the widget sits at 10 and the painter moves by the missing 0.4.
    // Subtracting the bounds origin lets `drawRect` work in bounds coordinates, and the dirty
    // rectangle below gets the opposite shift.
    painter.translate(exactOrigin - widgetOrigin - boundsOrigin_);
    const QRectF dirty = QRectF(event->rect()).translated(boundsOrigin_ - (exactOrigin - widgetOrigin));
    drawRect(dirty, painter);
}

// ---- Events -------------------------------------------------------------------------------

bool View::event(QEvent* e)
{
    // Polish arrives before the first showing, when the object is fully built. In the constructor
    // the virtual call would not reach a subclass. The flag limits this to once, so a focus policy
    // set afterwards stays.
    if (e->type() == QEvent::Polish && !focusPolicySet_) {
        focusPolicySet_ = true;
        if (acceptsFirstResponder())
            setFocusPolicy(Qt::StrongFocus);
    }
    if (e->type() == QEvent::KeyPress) {
        // Tab and Backtab are keys like any other for a view that takes the keyboard.
        auto* ke = static_cast<QKeyEvent*>(e);
        // `QWidget::event` would use these keys to move the focus, so they are handed to the key
        // handler before it sees them.
        if ((ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab) && acceptsFirstResponder()) {
            keyPressEvent(ke);
            return true;
        }
    }
    return QWidget::event(e);
}

namespace {
// The view that takes the mouse events of a press that landed on a view transparent to clicks.
QPointer<View>& forwardedMouseTarget()
{
    static QPointer<View> target;
    return target;
}
} // namespace

void View::dispatchMouse(QMouseEvent* qe)
{
    const QPointF inSuper = pointInSuperview(qe->position());
    const bool isPress = qe->type() == QEvent::MouseButtonPress || qe->type() == QEvent::MouseButtonDblClick;
    QPointer<View>& forwarded = forwardedMouseTarget();
    if (isPress) {
        forwarded = nullptr;
        if (!hitTest(inSuper)) {
            // Transparent to clicks: the view that the topmost view's hit test finds gets it.
            View* root = this;
            while (root->superview_)
                root = root->superview_;
            // `hitTest` expects a point in the coordinates of the root's frame, so the root's
            // bounds point loses the bounds origin and gains the frame origin.
            const QPointF inRootSuper = convertPointToView(qe->position() - QPointF(0, 0) + boundsOrigin_, root)
                - root->boundsOrigin_ + root->frameOrigin_;
            View* hit = root->hitTest(inRootSuper);
            // With no other view to take the press, ignoring it leaves Qt free to offer it to the
            // parent widget.
            if (!hit || hit == this) {
                qe->ignore();
                return;
            }
            forwarded = hit;
        }
    }
    if (forwarded && forwarded != this) {
        View* target = forwarded;
        // The position has to be relative to the target's widget, so it is derived again from the
        // global one.
        const QPointF local = QPointF(target->mapFromGlobal(qe->globalPosition().toPoint()));
        QMouseEvent copy(qe->type(), local, qe->globalPosition(), qe->button(), qe->buttons(), qe->modifiers());
        copy.setTimestamp(qe->timestamp());
        if (qe->type() == QEvent::MouseButtonRelease && qe->buttons() == Qt::NoButton)
            forwarded = nullptr;
        target->dispatchMouse(&copy);
        qe->accept();
        return;
    }
    const Event ev = Event::fromQt(*qe, this);
    // Accepted whether or not a responder uses it: the superview chain does the passing on, and Qt
    // would otherwise send the event to the parent widget as well.
    qe->accept();
    if (ev.type == EventType::none)
        return;
    Application::CurrentEventScope scope(ev);
    switch (ev.type) {
    case EventType::leftMouseDown:
        mouseDown(ev);
        break;
    case EventType::leftMouseUp:
        mouseUp(ev);
        break;
    case EventType::leftMouseDragged:
        mouseDragged(ev);
        break;
    case EventType::mouseMoved:
        mouseMoved(ev);
        break;
    case EventType::rightMouseDown:
        rightMouseDown(ev);
        break;
    case EventType::rightMouseUp:
        rightMouseUp(ev);
        break;
    default:
        break;
    }
}

void View::mousePressEvent(QMouseEvent* e) { dispatchMouse(e); }
void View::mouseReleaseEvent(QMouseEvent* e) { dispatchMouse(e); }
void View::mouseDoubleClickEvent(QMouseEvent* e) { dispatchMouse(e); }
void View::mouseMoveEvent(QMouseEvent* e)
{
    // A move without a button is left to the parent widget, which may be tracking the mouse even
    // if this view is not.
    if (e->buttons() == Qt::NoButton && !tracksMouse_) {
        e->ignore();
        return;
    }
    dispatchMouse(e);
}

void View::enterEvent(QEnterEvent* e)
{
    const Event ev = Event::fromQt(*e, this);
    Application::CurrentEventScope scope(ev);
    mouseEntered(ev);
}

void View::leaveEvent(QEvent* e)
{
    const Event ev = Event::fromQt(*e, this);
    Application::CurrentEventScope scope(ev);
    mouseExited(ev);
}

void View::wheelEvent(QWheelEvent* e)
{
    const Event ev = Event::fromQt(*e, this);
    // Accepting keeps Qt from sending the wheel event to the parent widget, which the superview
    // chain may already have reached.
    e->accept();
    Application::CurrentEventScope scope(ev);
    scrollWheel(ev);
}

void View::keyPressEvent(QKeyEvent* e)
{
    const Event ev = Event::fromQt(*e, this);
    Application::CurrentEventScope scope(ev);
    // False means that no view in the chain took the key; ignoring the event lets Qt offer it
    // further.
    if (keyDown(ev))
        e->accept();
    else
        e->ignore();
}

void View::keyReleaseEvent(QKeyEvent* e)
{
    const Event ev = Event::fromQt(*e, this);
    Application::CurrentEventScope scope(ev);
    keyUp(ev);
}

void View::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    // Qt has already moved the focus by now, so the returned value is not consulted and cannot
    // refuse it.
    becomeFirstResponder();
}

void View::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    resignFirstResponder();
}

void View::contextMenuEvent(QContextMenuEvent* e)
{
    // Right clicks reach `rightMouseDown`; a keyboard menu key opens the menu at the view's centre.
    if (e->reason() == QContextMenuEvent::Mouse) {
        // Accepting stops Qt from offering the same right click to the parent widgets as a second
        // menu request.
        e->accept();
        return;
    }
    Event ev = Event::make(EventType::rightMouseDown, windowLocationFromWidget(this, e->pos()));
    // There is no mouse event to convert here, so the fields are filled in by hand to resemble a
    // single right click.
    ev.widget = this;
    ev.window = window();
    ev.clickCount = 1;
    Application::CurrentEventScope scope(ev);
    rightMouseDown(ev);
    e->accept();
}

// The event goes up unchanged. Its location is in window coordinates, so each receiver can convert
// it to its own bounds.
void View::mouseDown(const Event& e) { if (superview_) superview_->mouseDown(e); }
void View::mouseUp(const Event& e) { if (superview_) superview_->mouseUp(e); }
void View::mouseDragged(const Event& e) { if (superview_) superview_->mouseDragged(e); }
// Moves stop at a superview that does not track the mouse, even if one further up does.
void View::mouseMoved(const Event& e) { if (superview_ && superview_->tracksMouse_) superview_->mouseMoved(e); }
void View::mouseEntered(const Event&) {}
void View::mouseExited(const Event&) {}
void View::rightMouseUp(const Event& e) { if (superview_) superview_->rightMouseUp(e); }
void View::scrollWheel(const Event& e) { if (superview_) superview_->scrollWheel(e); }
bool View::keyDown(const Event& e) { return superview_ ? superview_->keyDown(e) : false; }
void View::keyUp(const Event& e) { if (superview_) superview_->keyUp(e); }

void View::rightMouseDown(const Event& e)
{
    // A view's own menu comes before its superview's, so the nearest one opens. The local pointer
    // keeps the menu alive during `popUp`, even if a handler replaces the view's menu.
    if (std::shared_ptr<Menu> m = menuForEvent(e)) {
        const QPointF local = convertPointFromView(e.locationInWindow, nullptr);
        m->popUp(local, this);
        return;
    }
    if (superview_)
        superview_->rightMouseDown(e);
}

std::shared_ptr<Menu> View::menuForEvent(const Event&)
{
    return menu_;
}

bool View::validateUserInterfaceItem(MenuItem&)
{
    return true;
}

void View::broadcastAppearanceChange()
{
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget* top : tops) {
        // As in a live resize: a View* search would also hand back plain widgets.
        std::vector<QPointer<View>> views;
        if (auto* v = dynamic_cast<View*>(top))
            views.emplace_back(v);
        for (QWidget* w : top->findChildren<QWidget*>()) {
            if (auto* v = dynamic_cast<View*>(w))
                views.emplace_back(v);
        }
        // A handler may delete other views, so guarded pointers are collected first and checked
        // before each call. Views created during the round are not visited.
        for (const QPointer<View>& v : views) {
            if (v)
                v->viewDidChangeEffectiveAppearance();
        }
    }
}

void View::scrollRectToVisible(const QRectF& rect)
{
    QRectF r = rect;
    const View* from = this;
    for (View* v = superview_; v; v = v->superview_) {
        // The search ends at the nearest clip view, which receives the rectangle in its own bounds
        // coordinates.
        if (auto* clip = dynamic_cast<ClipView*>(v)) {
            clip->scrollRectToVisibleInClip(from->convertRectToView(r, clip));
            return;
        }
        (void)from;
    }
}

ObservationToken View::observeFrame(std::function<void()> observer)
{
    // The address serves as the identity, not the number. The list entry and the token's deleter
    // both hold the pointer, so the address cannot be reused while either exists.
    auto id = std::make_shared<int>(0);
    frameObservers_.emplace_back(id, std::move(observer));
    QPointer<View> self(this);
    // The token owns no object; its deleter removes the observer when the last copy goes. The
    // guarded pointer allows a token to outlive the view.
    return ObservationToken(id.get(), [self, id](void*) {
        if (!self)
            return;
        auto& list = self->frameObservers_;
        list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& e) { return e.first == id; }), list.end());
    });
}

void View::postNotification(const QString& name)
{
    if (name == frameDidChangeNotification && !frameObservers_.empty()) {
        // Copy: an observer may end its own observation or add another.
        const auto observers = frameObservers_;
        for (const auto& observer : observers) {
            const auto id = observer.first;
            // An earlier observer in this round may have ended this observation, so it is looked
            // up again before the call. Observers added during the round wait for the next change.
            if (std::any_of(frameObservers_.begin(), frameObservers_.end(), [&](const auto& e) { return e.first == id; }))
                observer.second();
        }
    }
    // The two flags affect only this platform notification; the direct observers above have
    // already been called.
    if ((name == frameDidChangeNotification && postsFrame_) || (name == boundsDidChangeNotification && postsBounds_))
        postPlatformNotification(name, this);
}

} // namespace platform
