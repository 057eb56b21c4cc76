#include "platform/graphics/ImageDrawing.h"

#include "platform/graphics/GraphicsContext.h"

#include <QPainter>

#include <cmath>

namespace platform {

void drawImageInRect(const Image& image, const QRectF& rect)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context || !context->painter() || image.isNull() || rect.isEmpty())
        return;
    QPainter& painter = *context->painter();
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(rect, image.qimage());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

void Image::drawInRect(const QRectF& rect) const { drawImageInRect(*this, rect); }

Image makeImage(QSizeF size, const std::function<void(GraphicsContext&, const QRectF&)>& draw, qreal scale)
{
    if (!(size.width() > 0) || !(size.height() > 0))
        return Image();
    const qreal s = scale > 0 ? scale : 1.0;
    QImage pixels(int(std::ceil(size.width() * s)), int(std::ceil(size.height() * s)),
                  QImage::Format_ARGB32_Premultiplied);
    pixels.setDevicePixelRatio(s); // the painter then works in points
    pixels.fill(Qt::transparent);
    {
        QPainter painter(&pixels);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        GraphicsContext context(&painter);
        GraphicsStateScope scope(context);
        draw(context, QRectF(QPointF(0, 0), size));
    }
    return Image(std::move(pixels), size);
}

Image makeImage(QSizeF size, const std::function<void(GraphicsContext&, const QRectF&)>& draw)
{
    return makeImage(size, draw, mainScreenBackingScaleFactor());
}

} // namespace platform
