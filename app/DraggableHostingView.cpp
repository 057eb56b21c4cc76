/*
 * Keeps one root widget stretched over the whole view, and turns a mouse press into a window drag
 * when the window allows that.
 */
#include "app/DraggableHostingView.h"

#include "platform/ui/Window.h"

#include <QWidget>

namespace velun {

DraggableHostingView::DraggableHostingView(QWidget* root)
    : platform::View(QRectF())
    , root_(root)
{
    root_->setParent(this);
    // The first size is set here; later ones arrive through resizeSubviewsWithOldSize.
    root_->setGeometry(rect());
    root_->show();
}

void DraggableHostingView::mouseDown(const platform::Event& event)
{
    if (platform::Window* window = platform::Window::forWidget(this); window && window->isMovableByWindowBackground())
        window->performDrag(event);
}

void DraggableHostingView::resizeSubviewsWithOldSize(const QSizeF& oldSize)
{
    platform::View::resizeSubviewsWithOldSize(oldSize);
    root_->setGeometry(rect());
}

} // namespace velun
