/*
 * Wraps a QPainter together with fill and stroke colours, and tracks one current context in a
 * global pointer that drawing code looks up. A context keeps its saved colours level with its
 * painter's own state stack, while a separate static stack remembers which context was current.
 * Saves and restores therefore have to pair up in reverse order, which GraphicsStateScope ties to
 * its lifetime.
 */
#include "platform/graphics/GraphicsContext.h"

#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QScreen>

namespace platform {

namespace {

GraphicsContext* currentContext = nullptr;

struct SavedCurrent {
    GraphicsContext* context;
    bool savedPainter;
};
std::vector<SavedCurrent>& currentStack()
{
    static std::vector<SavedCurrent> stack;
    return stack;
}

} // namespace

GraphicsContext::GraphicsContext(QPainter* painter) : painter_(painter) {}

GraphicsContext::~GraphicsContext()
{
    // A context that dies while current must not be drawn into afterwards.
    if (currentContext == this)
        currentContext = nullptr;
    // Entries are nulled, not erased, so the stack depth still matches the restoreGraphicsState
    // calls to come.
    for (auto& saved : currentStack()) {
        if (saved.context == this)
            saved.context = nullptr;
    }
}

GraphicsContext* GraphicsContext::current() { return currentContext; }

void GraphicsContext::setCurrent(GraphicsContext* context) { currentContext = context; }

void GraphicsContext::saveGraphicsState()
{
    const bool savePainter = currentContext && currentContext->painter_;
    if (savePainter)
        currentContext->saveState();
    // An entry goes in even with no current context, and the flag tells the matching restore
    // whether there is painter state to pop.
    currentStack().push_back({currentContext, savePainter});
}

void GraphicsContext::restoreGraphicsState()
{
    auto& stack = currentStack();
    if (stack.empty())
        return;
    const SavedCurrent saved = stack.back();
    stack.pop_back();
    // Reinstated first, because the state was saved on this context and not on one made current
    // since.
    currentContext = saved.context;
    if (saved.savedPainter && currentContext)
        currentContext->restoreState();
}

void GraphicsContext::saveState()
{
    savedColors_.push_back({fillColor_, strokeColor_});
    if (painter_)
        painter_->save();
}

void GraphicsContext::restoreState()
{
    // An unmatched call stops here, before it could pop a painter state that other code saved.
    if (savedColors_.empty())
        return;
    fillColor_ = savedColors_.back().fill;
    strokeColor_ = savedColors_.back().stroke;
    savedColors_.pop_back();
    if (painter_)
        painter_->restore();
}

void GraphicsContext::fillRect(const QRectF& rect)
{
    if (painter_ && rect.isValid())
        painter_->fillRect(rect, fillColor_);
}

void GraphicsContext::clipToRect(const QRectF& rect)
{
    if (painter_)
        painter_->setClipRect(rect, painter_->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

void GraphicsContext::translate(qreal dx, qreal dy)
{
    if (painter_)
        painter_->translate(dx, dy);
}

qreal GraphicsContext::backingScaleFactor() const
{
    if (painter_ && painter_->device())
        return painter_->device()->devicePixelRatioF();
    return 1.0;
}

GraphicsStateScope::GraphicsStateScope(GraphicsContext& context)
    : previous_(GraphicsContext::current()), context_(context)
{
    context_.saveState();
    GraphicsContext::setCurrent(&context_);
}

// The previous context must still be alive here, as previous_ is a plain pointer.
GraphicsStateScope::~GraphicsStateScope()
{
    context_.restoreState();
    GraphicsContext::setCurrent(previous_);
}

qreal mainScreenBackingScaleFactor()
{
    if (qGuiApp) {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            return screen->devicePixelRatio();
    }
    return 2.0;
}

} // namespace platform
