/*
 * Paints images into the current context, from stored pixels or by running a drawing handler, and
 * makes new images by running drawing code over transparent pixels. A handler stays with its image
 * and runs again at each draw, while makeImage runs its callback once and keeps only the pixels.
 * Both wrap the target painter in a temporary context that is current during the callback, so
 * nested drawing helpers land in the right place.
 */
#include "platform/graphics/ImageDrawing.h"

#include "platform/graphics/GraphicsContext.h"

#include <QPainter>

#include <cmath>

namespace platform {

namespace {

// Runs a drawing handler with the image's points mapped onto `rect` of `painter`.
void runDrawingHandler(const Image::DrawingHandler& draw, QSizeF size, QPainter& painter, const QRectF& rect)
{
    painter.save();
    painter.translate(rect.topLeft());
    // A 10 by 10 image drawn into a 30 by 20 rect is scaled by 3 across and 2 down. The division
    // needs a size that is not zero.
    painter.scale(rect.width() / size.width(), rect.height() / size.height());
    const QRectF bounds(QPointF(0, 0), size);
    painter.setClipRect(bounds, Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    {
        // The scope is declared last and so ends first, undoing its save before the context goes
        // and the outer restore runs.
        GraphicsContext context(&painter);
        GraphicsStateScope scope(context);
        draw(bounds);
    }
    painter.restore();
}

} // namespace

Image Image::withDrawingHandler(QSizeF sizeInPoints, DrawingHandler handler)
{
    Image image;
    // The negated comparisons also refuse NaN, which a plain <= 0 test would let through.
    if (!(sizeInPoints.width() > 0) || !(sizeInPoints.height() > 0) || !handler)
        return image;
    image.pointSize = sizeInPoints;
    image.handler = std::make_shared<const Drawn>(Drawn{std::move(handler), QImage()});
    return image;
}

const QImage& Image::qimage() const
{
    static const QImage none;
    if (pixels)
        return *pixels;
    if (!handler)
        return none;
    // Copies of the image share this Drawn, so one rendering serves them all.
    if (handler->pixels.isNull()) {
        const qreal scale = mainScreenBackingScaleFactor();
        QImage rendered(int(std::ceil(pointSize.width() * scale)), int(std::ceil(pointSize.height() * scale)),
                        QImage::Format_ARGB32_Premultiplied);
        rendered.setDevicePixelRatio(scale);
        rendered.fill(Qt::transparent);
        {
            // The block ends the painter before the pixels are moved away.
            QPainter painter(&rendered);
            runDrawingHandler(handler->draw, pointSize, painter, QRectF(QPointF(0, 0), pointSize));
        }
        handler->pixels = std::move(rendered);
    }
    return handler->pixels;
}

void drawImageInRect(const Image& image, const QRectF& rect)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context || !context->painter() || image.isNull() || rect.isEmpty())
        return;
    QPainter& painter = *context->painter();
    if (image.handler) {
        runDrawingHandler(image.handler->draw, image.size(), painter, rect);
        return;
    }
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
    // The size is passed on rather than the scale because of the rounding up: 10.3 points at scale
    // 2 take 21 pixels, which would read back as 10.5 points.
    return Image(std::move(pixels), size);
}

Image makeImage(QSizeF size, const std::function<void(GraphicsContext&, const QRectF&)>& draw)
{
    return makeImage(size, draw, mainScreenBackingScaleFactor());
}

} // namespace platform
