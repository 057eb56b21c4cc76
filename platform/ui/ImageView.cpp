/*
 * Shows one image, fitted and placed within the view's bounds. `imageRect` first settles the size
 * from the scaling mode, then shares out the remaining space by the alignment, and `drawRect`
 * paints into the result. The rectangle is computed afresh each time, so the setters only store
 * their value and ask for a repaint.
 */
#include "platform/ui/ImageView.h"

#include "platform/graphics/GraphicsContext.h"

#include <QPainter>

#include <algorithm>

namespace platform {

ImageView::ImageView(const QRectF& frame)
    : View(frame)
{
}

void ImageView::setImage(const Image& image)
{
    image_ = image;
    update();
}

void ImageView::setImageScaling(ImageScaling scaling)
{
    scaling_ = scaling;
    update();
}

void ImageView::setImageAlignment(ImageAlignment alignment)
{
    alignment_ = alignment;
    update();
}

QRectF ImageView::imageRect() const
{
    if (image_.isNull())
        return {};
    const QRectF b = bounds();
    QSizeF size = image_.size();
    // One side sticking out is enough: 200 by 50 counts as larger than a view of 100 by 100.
    const bool larger = size.width() > b.width() || size.height() > b.height();
    switch (scaling_) {
    case ImageScaling::none:
        break;
    case ImageScaling::axesIndependently:
        return b;
    case ImageScaling::proportionallyDown:
        if (!larger)
            break;
        [[fallthrough]];
    case ImageScaling::proportionallyUpOrDown:
        // An image of 200 by 100 in a view of 100 by 100 becomes 100 by 50. The check leaves out
        // images with no extent, which have no ratio to keep.
        if (size.width() > 0 && size.height() > 0)
            size = size.scaled(b.size(), Qt::KeepAspectRatio);
        break;
    }
    // Negative when an unscaled image is larger than the view: 300 wide in 100 gives -200, and
    // centring then starts it at -100, so it overhangs both sides equally.
    const double freeX = b.width() - size.width();
    const double freeY = b.height() - size.height();
    double x = freeX / 2, y = freeY / 2;
    switch (alignment_) {
    case ImageAlignment::center:
        break;
    case ImageAlignment::top:
        y = 0;
        break;
    case ImageAlignment::topLeft:
        x = 0, y = 0;
        break;
    case ImageAlignment::topRight:
        x = freeX, y = 0;
        break;
    case ImageAlignment::left:
        x = 0;
        break;
    case ImageAlignment::bottom:
        y = freeY;
        break;
    case ImageAlignment::bottomLeft:
        x = 0, y = freeY;
        break;
    case ImageAlignment::bottomRight:
        x = freeX, y = freeY;
        break;
    case ImageAlignment::right:
        x = freeX;
        break;
    }
    return QRectF(b.topLeft() + QPointF(x, y), size);
}

void ImageView::drawRect(const QRectF&, QPainter& painter)
{
    const QRectF target = imageRect();
    if (target.isEmpty())
        return;
    GraphicsContext context(&painter);
    // `drawInRect` is handed no painter, so the context is made current around the call. The
    // earlier one has to be put back because `context` ends with this method.
    GraphicsContext* previous = GraphicsContext::current();
    GraphicsContext::setCurrent(&context);
    image_.drawInRect(target);
    GraphicsContext::setCurrent(previous);
}

} // namespace platform
