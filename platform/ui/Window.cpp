/*
 * Gives each window a top-level Qt widget, Host, and translates between Qt's y-down global
 * coordinates and the y-up screen coordinates callers use. Host passes Qt's move, resize, close
 * and activation events on to the delegate and keeps the content view at the window's size. Left
 * presses near an edge of a borderless window, or on a movable background, meet in
 * Host::beginGesture, which asks the window manager first and falls back to WindowGesture. Level
 * and collection behaviour are combined by stateHints and sent out by applyStateHints. A
 * QApplication must exist before the first Window, because Host installs an event filter on it.
 */
#include "platform/ui/Window.h"

#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/View.h"
#include "platform/ui/x11/X11WindowHints.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QMouseEvent>
#include <QPainterPath>
#include <QRegion>
#include <QPointer>
#include <QWindow>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace platform {

// ---- Screens and coordinates ----------------------------------------------------------------

namespace {

// The line both coordinate systems are mirrored about. It is read afresh for each conversion, so a
// changed primary screen counts from the next call; with no screen it is 0 and conversions merely
// negate y.
double primaryBottom()
{
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return 0;
    const QRect g = primary->geometry();
    return g.y() + g.height();
}

} // namespace

// Mirroring is its own inverse, so both directions use the same formula: with a primary screen
// 1080 high at y 0, global y 100 becomes 980, and 980 becomes 100 again.
QPointF screenPointFromGlobal(QPointF g) { return QPointF(g.x(), primaryBottom() - g.y()); }
QPointF globalPointFromScreen(QPointF s) { return QPointF(s.x(), primaryBottom() - s.y()); }

// A rectangle's y must end up on its lower edge, so the height is added before mirroring: on a
// 1080-high primary screen, global y 100 with height 200 gives 1080 - 300 = 780. In the result,
// QRectF's topLeft() is therefore the visual bottom left corner, which frame() users rely on.
QRectF screenRectFromGlobal(const QRectF& g)
{
    return QRectF(g.x(), primaryBottom() - (g.y() + g.height()), g.width(), g.height());
}

QRectF globalRectFromScreen(const QRectF& s)
{
    return QRectF(s.x(), primaryBottom() - (s.y() + s.height()), s.width(), s.height());
}

QPointF mouseLocation()
{
    return screenPointFromGlobal(QPointF(QCursor::pos()));
}

std::optional<Screen> Screen::main()
{
    if (QWidget* active = QApplication::activeWindow()) {
        if (QScreen* s = active->screen())
            return Screen(s);
    }
    if (QScreen* primary = QGuiApplication::primaryScreen())
        return Screen(primary);
    return std::nullopt;
}

std::vector<Screen> Screen::screens()
{
    std::vector<Screen> out;
    for (QScreen* s : QGuiApplication::screens())
        out.emplace_back(s);
    return out;
}

QRectF Screen::frame() const { return screenRectFromGlobal(QRectF(screen_->geometry())); }
QRectF Screen::visibleFrame() const { return screenRectFromGlobal(QRectF(screen_->availableGeometry())); }
double Screen::backingScaleFactor() const { return screen_->devicePixelRatio(); }

// ---- The top-level widget ---------------------------------------------------------------------

// A press that starts a move or an edge resize, followed by the pointer until its button goes up
// where the window manager does not take the gesture over (offscreen, some Wayland compositors).
class WindowGesture : public QObject {
public:
    WindowGesture(QWidget* host, Qt::Edges edges, QPointF globalStart)
        : host_(host)
        , edges_(edges)
        , start_(globalStart)
        , startGeometry_(host->geometry())
    {
        // The filter sits on the application because the moves may be delivered to any child
        // widget. Nothing else keeps a pointer to the gesture: it lives until eventFilter calls
        // deleteLater.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (!host_) {
            // The window went away in the middle of the gesture.
            qApp->removeEventFilter(this);
            deleteLater();
            return false;
        }
        if (e->type() == QEvent::MouseMove) {
            auto* me = static_cast<QMouseEvent*>(e);
            if (!(me->buttons() & Qt::LeftButton))
                return false;
            follow(*me);
            // Swallows the move, so no widget treats it as a drag of its own while the window
            // follows the pointer.
            return true;
        }
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            Application::CurrentEventScope scope(Event::fromQt(*e, host_));
            // Deletion is deferred because this object's own member function is still running; the
            // filter is removed at once so that no later event reaches it. Returning false lets
            // the release go on to its receiver.
            deleteLater();
            qApp->removeEventFilter(this);
            return false;
        }
        return false;
    }

private:
    // Works from the geometry and pointer position at the press, not from the previous move, so
    // rounding and clamping don't add up and the edge meets the pointer again after it has been
    // past the minimum size.
    void follow(const QMouseEvent& e)
    {
        const QPointF delta = e.globalPosition() - start_;
        QRect g = startGeometry_;
        const QSize minimum = host_->minimumSize();
        const int dx = qRound(delta.x()), dy = qRound(delta.y());
        if (edges_ == Qt::Edges()) {
            g.translate(dx, dy);
        } else {
            // QRect::right() is left + width - 1, hence the ones in these limits. With left 100,
            // width 300 (right 399) and minimum width 200, the left edge stops at 399 + 1 - 200 =
            // 200, leaving exactly 200. The opposite edge stays put, and a corner press applies
            // one horizontal and one vertical case.
            if (edges_ & Qt::LeftEdge)
                g.setLeft(std::min(g.left() + dx, g.right() + 1 - minimum.width()));
            if (edges_ & Qt::RightEdge)
                g.setRight(std::max(g.right() + dx, g.left() - 1 + minimum.width()));
            if (edges_ & Qt::TopEdge)
                g.setTop(std::min(g.top() + dy, g.bottom() + 1 - minimum.height()));
            if (edges_ & Qt::BottomEdge)
                g.setBottom(std::max(g.bottom() + dy, g.top() - 1 + minimum.height()));
        }
        Event dragged = Event::fromQt(e, host_);
        dragged.type = EventType::leftMouseDragged;
        // Stays open across setGeometry, so delegate calls Qt makes from inside it run under the
        // dragged event.
        Application::CurrentEventScope scope(dragged);
        host_->setGeometry(g);
    }

    QPointer<QWidget> host_;
    Qt::Edges edges_;
    QPointF start_;
    QRect startGeometry_;
};

class Window::Host : public QWidget {
public:
    explicit Host(Window* owner)
        : QWidget(nullptr)
        , owner_(owner)
    {
        // Closing only hides the widget; Window's destructor deletes it, so host_ stays valid for
        // the whole life of the Window.
        setAttribute(Qt::WA_DeleteOnClose, false);
        qApp->installEventFilter(&edgeWatcher_);
    }
    Window* owner_;

    /// Starts the window manager's move or resize; without one the window follows the pointer.
    void beginGesture(Qt::Edges edges, QPointF globalPress)
    {
        // There is no native handle until the native window has been created; that case and a
        // refusal by the window manager both lead to the fallback. Empty edges mean a move.
        QWindow* handle = windowHandle();
        const bool managed = handle && (edges == Qt::Edges() ? handle->startSystemMove() : handle->startSystemResize(edges));
        if (!managed)
            new WindowGesture(this, edges, globalPress);
    }

private:
    // Borderless windows have no frame to grab: a press this close to an edge resizes.
    static constexpr int edgeReach = 5;

    // Filters at the application level so that an edge press is caught before the child widget
    // covering that edge gets it. Every Host has its own watcher, and each ignores presses in
    // other windows.
    class EdgeWatcher : public QObject {
    public:
        explicit EdgeWatcher(Host* host) : host_(host) {}

    protected:
        bool eventFilter(QObject* target, QEvent* e) override
        {
            if (e->type() != QEvent::MouseButtonPress)
                return false;
            // The application filter also sees events for objects that are not widgets, such as
            // the native QWindow; the cast gives null for those and they pass through.
            auto* widget = qobject_cast<QWidget*>(target);
            auto* me = static_cast<QMouseEvent*>(e);
            if (!widget || widget->window() != host_ || me->button() != Qt::LeftButton)
                return false;
            // A titled window leaves resizing to the window manager's frame, so only borderless
            // windows with the resizable style go on.
            const WindowStyle style = host_->owner_->style_;
            if (hasStyle(style, WindowStyle::titled) || !hasStyle(style, WindowStyle::resizable))
                return false;
            const Qt::Edges edges = edgesAt(host_->mapFromGlobal(me->globalPosition()));
            if (edges == Qt::Edges())
                return false;
            Application::CurrentEventScope scope(Event::fromQt(*e, widget));
            host_->beginGesture(edges, me->globalPosition());
            // The press is consumed, so the widget under the pointer doesn't also react to a press
            // that began a resize.
            return true;
        }

    private:
        // Takes a point in the host's own y-down coordinates. In a window 400 wide, x 0 to 4 is
        // the left edge and x 395 and up the right one; near a corner two edges combine, so (2, 3)
        // gives left and top.
        Qt::Edges edgesAt(QPointF p) const
        {
            Qt::Edges edges;
            if (p.x() < edgeReach)
                edges |= Qt::LeftEdge;
            if (p.x() >= host_->width() - edgeReach)
                edges |= Qt::RightEdge;
            if (p.y() < edgeReach)
                edges |= Qt::TopEdge;
            if (p.y() >= host_->height() - edgeReach)
                edges |= Qt::BottomEdge;
            return edges;
        }
        Host* host_;
    };
    EdgeWatcher edgeWatcher_{this};

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        // A press no widget took lands here: the window's own background.
        if (e->button() == Qt::LeftButton && owner_->movableByBackground_) {
            const Event down = Event::fromQt(*e, this);
            Application::CurrentEventScope scope(down);
            owner_->performDrag(down);
            return;
        }
        QWidget::mousePressEvent(e);
    }
    void closeEvent(QCloseEvent* e) override
    {
        // Only the window manager's close asks; the application closing its windows as it quits
        // must not be taken for the user's.
        if (e->spontaneous() && owner_->delegate_ && !owner_->delegate_->windowShouldClose(*owner_)) {
            e->ignore();
            return;
        }
        QWidget::closeEvent(e);
    }
    void moveEvent(QMoveEvent* e) override
    {
        QWidget::moveEvent(e);
        if (owner_->delegate_)
            owner_->delegate_->windowDidMove(*owner_);
    }
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        // The mask is built for one size and has to follow each resize. The content view is
        // resized before the delegate is told, so windowDidResize sees the new layout.
        owner_->applyCornerMask();
        if (owner_->contentView_)
            owner_->contentView_->setFrame(QRectF(QPointF(0, 0), QSizeF(size())));
        if (owner_->delegate_)
            owner_->delegate_->windowDidResize(*owner_);
    }
    void changeEvent(QEvent* e) override
    {
        QWidget::changeEvent(e);
        if (e->type() == QEvent::ActivationChange && owner_->delegate_) {
            if (isActiveWindow())
                owner_->delegate_->windowDidBecomeKey(*owner_);
            else
                owner_->delegate_->windowDidResignKey(*owner_);
        }
    }
};

// Takes contentRect in screen coordinates. Without the titled style the window is frameless, and
// the edge watcher then stands in for the missing frame.
Window::Window(const QRectF& contentRect, WindowStyle style)
    : style_(style)
{
    host_ = new Host(this);
    Qt::WindowFlags flags = Qt::Window;
    if (!hasStyle(style, WindowStyle::titled))
        flags |= Qt::FramelessWindowHint;
    host_->setWindowFlags(flags);
    host_->setGeometry(globalRectFromScreen(contentRect).toRect());
    setContentView(new View(QRectF(QPointF(0, 0), contentRect.size())));
}

// Unlinks both directions of the parent and child relation so that no other window keeps a pointer
// to this one; child windows are detached, not deleted. The delegate is cleared before the host
// goes, so events sent during teardown can't call it with a half-destroyed window. Deleting the
// host also deletes the content view, its Qt child.
Window::~Window()
{
    if (parent_)
        parent_->removeChildWindow(this);
    for (Window* c : children_)
        c->parent_ = nullptr;
    host_->owner_ = this;
    delegate_ = nullptr;
    delete host_;
}

Window* Window::forWidget(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    // Host declares no Q_OBJECT, so qobject_cast can't identify it and the check uses C++ run-time
    // types.
    auto* host = dynamic_cast<Host*>(widget->window());
    return host ? host->owner_ : nullptr;
}

QWidget* Window::widget() const { return host_; }

// Setting the current view again returns early; otherwise it would be deleted and then used. Null
// is accepted and leaves the window without content.
void Window::setContentView(View* view)
{
    if (view == contentView_)
        return;
    delete contentView_;
    contentView_ = view;
    if (view) {
        view->setParent(host_);
        view->setFrame(QRectF(QPointF(0, 0), QSizeF(host_->size())));
        // Qt hides a widget when its parent changes, so it has to be shown again.
        // viewDidMoveToWindow comes last, when forWidget already finds this window from the view.
        view->show();
        view->viewDidMoveToWindow();
    }
}

QRectF Window::frame() const
{
    return screenRectFromGlobal(QRectF(host_->geometry()));
}

void Window::setFrame(const QRectF& frame, bool display)
{
    host_->setGeometry(globalRectFromScreen(frame).toRect());
    if (display)
        host_->update();
}

void Window::setFrameOrigin(const QPointF& origin)
{
    QRectF f = frame();
    // In y-up coordinates topLeft is the bottom left corner, so this places the window by its
    // lower left corner and keeps its size.
    f.moveTopLeft(origin);
    setFrame(f);
}

void Window::makeKeyAndOrderFront()
{
    // Undoes what an earlier orderFrontRegardless left set; the attribute persists on the widget,
    // and orderFront alone doesn't touch it.
    host_->setAttribute(Qt::WA_ShowWithoutActivating, false);
    orderFront();
    makeKeyWindow();
}

void Window::orderFront()
{
    const bool wasVisible = host_->isVisible();
    // Visibility is read before show(), since both hint calls apply only to a window that was
    // hidden. This first one sets the state before the window is mapped.
    if (!wasVisible)
        applyStateHints();
    host_->show();
    host_->raise();
    // A window manager may drop the state of a withdrawn window; ask again once it is mapped.
    if (!wasVisible)
        applyStateHints();
}

void Window::orderFrontRegardless()
{
    host_->setAttribute(Qt::WA_ShowWithoutActivating, true);
    orderFront();
}

void Window::orderOut() { host_->hide(); }

bool Window::isVisible() const { return host_->isVisible(); }

bool Window::isKeyWindow() const { return host_->isActiveWindow(); }

// Does nothing when canBecomeKeyWindow refuses, as it does by default for borderless windows; a
// subclass can override that to let one take the keyboard.
void Window::makeKeyWindow()
{
    if (canBecomeKeyWindow())
        host_->activateWindow();
}

bool Window::canBecomeKeyWindow() const { return hasStyle(style_, WindowStyle::titled); }
bool Window::canBecomeMainWindow() const { return hasStyle(style_, WindowStyle::titled); }

bool Window::makeFirstResponder(View* view)
{
    // The present holder may veto the change by refusing to resign; it isn't asked when it is the
    // very view requested.
    if (View* current = firstResponder(); current && current != view && !current->resignFirstResponder())
        return false;
    if (!view) {
        if (QWidget* f = host_->focusWidget())
            f->clearFocus();
        return true;
    }
    if (!view->acceptsFirstResponder())
        return false;
    view->setFocusPolicy(Qt::StrongFocus);
    view->setFocus(Qt::OtherFocusReason);
    return true;
}

// Qt remembers a focus widget for each window, so this answers even while the window is inactive.
// It is null when the focus is on a plain widget that isn't a View.
View* Window::firstResponder() const
{
    return dynamic_cast<View*>(host_->focusWidget());
}

QPointF Window::convertPointFromScreen(const QPointF& p) const
{
    const QRectF f = frame();
    return p - f.topLeft();
}

QPointF Window::convertPointToScreen(const QPointF& p) const
{
    return p + frame().topLeft();
}

std::optional<Screen> Window::screen() const
{
    if (QScreen* s = host_->screen())
        return Screen(s);
    return std::nullopt;
}

QString Window::title() const { return host_->windowTitle(); }
void Window::setTitle(const QString& title) { host_->setWindowTitle(title); }

void Window::setLevel(WindowLevel level)
{
    if (level == level_)
        return;
    // Qt's stay-on-top flags would re-create the native window, which loses the keyboard and tells
    // the delegate the window resigned key; the window manager's state hints change it in place.
    level_ = level;
    applyStateHints();
}

void Window::setCollectionBehavior(WindowCollectionBehavior behavior)
{
    behavior_ = behavior;
    applyStateHints();
}

WindowStateHints Window::stateHints() const
{
    WindowStateHints hints;
    // Only the sign of the level counts: desktopIcon (-1000) gives below, while floating (3),
    // statusBar (25) and popUpMenu (101) all give the same above hint. The stationary behaviour
    // sets no hint.
    hints.below = int(level_) < int(WindowLevel::normal);
    hints.above = int(level_) > int(WindowLevel::normal);
    hints.sticky = hasBehavior(behavior_, WindowCollectionBehavior::canJoinAllSpaces);
    hints.skipTaskbar = hasBehavior(behavior_, WindowCollectionBehavior::ignoresCycle);
    hints.skipPager = hints.skipTaskbar;
    return hints;
}

void Window::applyStateHints()
{
    x11::applyWindowStateHints(host_, stateHints());
}

void Window::performDrag(const Event& mouseDown)
{
    // Window coordinates grow upward from the bottom left of the content.
    const QPointF local(mouseDown.locationInWindow.x(), host_->height() - mouseDown.locationInWindow.y());
    // The y flip above turns, in a window 300 high, a press at y 250 into local y 50, which is
    // then mapped to the global position the gesture starts from.
    host_->beginGesture(Qt::Edges(), QPointF(host_->mapToGlobal(local.toPoint())));
}

void Window::setCornerRadius(double radius)
{
    cornerRadius_ = std::max(radius, 0.0);
    applyCornerMask();
}

// Also called from resizeEvent, so it must cope with any size and radius. A radius of 0 removes
// the mask instead of setting a square one.
void Window::applyCornerMask()
{
    if (cornerRadius_ <= 0) {
        host_->clearMask();
        return;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(host_->size())), cornerRadius_, cornerRadius_);
    host_->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

double Window::alphaValue() const { return host_->windowOpacity(); }
void Window::setAlphaValue(double alpha) { host_->setWindowOpacity(std::clamp(alpha, 0.0, 1.0)); }

void Window::setOpaque(bool opaque)
{
    opaque_ = opaque;
    host_->setAttribute(Qt::WA_TranslucentBackground, !opaque);
}

// The widget's minimum is rounded to whole pixels and is what WindowGesture clamps against;
// minSize_ keeps the exact value for minSize().
void Window::setMinSize(const QSizeF& size)
{
    minSize_ = size;
    host_->setMinimumSize(size.toSize());
}

// Window is not a QObject, so QPointer can't watch it directly. It watches the host widget, which
// dies with the window, and get() finds the way back through forWidget.
WeakWindow::WeakWindow(Window* window)
    : host_(window ? window->widget() : nullptr)
{
}

Window* WeakWindow::get() const { return Window::forWidget(host_.data()); }

std::vector<Window*> Window::childWindows() const { return children_; }

// Only links the two windows, without taking ownership. A child is first removed from its former
// parent, so it is never in two lists; adding it again to the same parent changes nothing, not
// even the order.
void Window::addChildWindow(Window* child)
{
    if (!child || child == this || child->parent_ == this)
        return;
    if (child->parent_)
        child->parent_->removeChildWindow(child);
    child->parent_ = this;
    children_.push_back(child);
}

void Window::removeChildWindow(Window* child)
{
    children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
    // A window that isn't a child of this one keeps its own parent link, so a mistaken call or
    // null has no effect.
    if (child && child->parent_ == this)
        child->parent_ = nullptr;
}

void Window::performLiveResize(const QRectF& newFrame)
{
    // Collected once, before the resize, so the same views get the start and the end call even if
    // the hierarchy changes between them. The list holds bare pointers: the hooks and the resize
    // must not delete a listed view.
    std::vector<View*> views;
    if (contentView_) {
        views.push_back(contentView_);
        // Views carry no meta-object of their own, so a View* search would hand back every
        // widget below (scroll bars included); only real views are told.
        for (QWidget* w : contentView_->findChildren<QWidget*>()) {
            if (auto* v = dynamic_cast<View*>(w))
                views.push_back(v);
        }
    }
    for (View* v : views)
        v->viewWillStartLiveResize();
    setFrame(newFrame);
    for (View* v : views)
        v->viewDidEndLiveResize();
}

} // namespace platform
