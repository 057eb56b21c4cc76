#include "platform/ui/Window.h"

#include "platform/ui/View.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace platform {

// ---- Screens and coordinates ----------------------------------------------------------------

namespace {

double primaryBottom()
{
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return 0;
    const QRect g = primary->geometry();
    return g.y() + g.height();
}

} // namespace

QPointF screenPointFromGlobal(QPointF g) { return QPointF(g.x(), primaryBottom() - g.y()); }
QPointF globalPointFromScreen(QPointF s) { return QPointF(s.x(), primaryBottom() - s.y()); }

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

class Window::Host : public QWidget {
public:
    explicit Host(Window* owner)
        : QWidget(nullptr)
        , owner_(owner)
    {
        setAttribute(Qt::WA_DeleteOnClose, false);
    }
    Window* owner_;

protected:
    void moveEvent(QMoveEvent* e) override
    {
        QWidget::moveEvent(e);
        if (owner_->delegate_)
            owner_->delegate_->windowDidMove(*owner_);
    }
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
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
    auto* host = dynamic_cast<Host*>(widget->window());
    return host ? host->owner_ : nullptr;
}

QWidget* Window::widget() const { return host_; }

void Window::setContentView(View* view)
{
    if (view == contentView_)
        return;
    delete contentView_;
    contentView_ = view;
    if (view) {
        view->setParent(host_);
        view->setFrame(QRectF(QPointF(0, 0), QSizeF(host_->size())));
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
    f.moveTopLeft(origin);
    setFrame(f);
}

void Window::makeKeyAndOrderFront()
{
    host_->show();
    host_->raise();
    makeKeyWindow();
}

void Window::orderFront()
{
    host_->show();
    host_->raise();
}

void Window::orderFrontRegardless() { orderFront(); }

void Window::orderOut() { host_->hide(); }

bool Window::isVisible() const { return host_->isVisible(); }

bool Window::isKeyWindow() const { return host_->isActiveWindow(); }

void Window::makeKeyWindow()
{
    if (canBecomeKeyWindow())
        host_->activateWindow();
}

bool Window::canBecomeKeyWindow() const { return hasStyle(style_, WindowStyle::titled); }
bool Window::canBecomeMainWindow() const { return hasStyle(style_, WindowStyle::titled); }

bool Window::makeFirstResponder(View* view)
{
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
    level_ = level;
    const bool wasVisible = host_->isVisible();
    host_->setWindowFlag(Qt::WindowStaysOnTopHint, int(level) > int(WindowLevel::normal));
    host_->setWindowFlag(Qt::WindowStaysOnBottomHint, int(level) < int(WindowLevel::normal));
    if (wasVisible)
        host_->show();
}

double Window::alphaValue() const { return host_->windowOpacity(); }
void Window::setAlphaValue(double alpha) { host_->setWindowOpacity(std::clamp(alpha, 0.0, 1.0)); }

void Window::setOpaque(bool opaque)
{
    opaque_ = opaque;
    host_->setAttribute(Qt::WA_TranslucentBackground, !opaque);
}

void Window::setMinSize(const QSizeF& size)
{
    minSize_ = size;
    host_->setMinimumSize(size.toSize());
}

std::vector<Window*> Window::childWindows() const { return children_; }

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
    if (child && child->parent_ == this)
        child->parent_ = nullptr;
}

void Window::performLiveResize(const QRectF& newFrame)
{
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
