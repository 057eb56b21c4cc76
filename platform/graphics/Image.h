#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>

namespace platform {

/// A shared, immutable picture with a size in points. Copies share the pixels.
class Image {
public:
    /// The null image (no pixels, size 0).
    Image() = default;
    /// Pixels shown at `scale` pixels per point; the size is the pixel size divided by the scale.
    explicit Image(QImage pixels, double scale = 1.0);
    /// Pixels shown at `sizeInPoints` (the scale follows from the width).
    Image(QImage pixels, QSizeF sizeInPoints);

    /// Draws the picture into the current graphics context, in the image's own points (origin at
    /// its top left, y downward), given the image's bounds; answers whether it drew.
    using DrawingHandler = std::function<bool(const QRectF& bounds)>;
    /// An image of `sizeInPoints` that `handler` paints afresh each time the image is drawn, so
    /// that it is sharp at any scale and its colours resolve when it is drawn; nothing is drawn
    /// when it is made. The null image when the size is empty or there is no handler (defined
    /// with the drawing helpers in ImageDrawing.cpp).
    static Image withDrawingHandler(QSizeF sizeInPoints, DrawingHandler handler);

    bool isNull() const { return !handler && (!pixels || pixels->isNull()); }
    /// Whether a drawing handler paints the image.
    bool hasDrawingHandler() const { return bool(handler); }
    /// Size in points.
    QSizeF size() const { return pointSize; }
    /// Pixels per point (1 for the null image).
    double scale() const;
    /// The pixels (a null QImage for the null image); a handler's image is drawn once, at the
    /// main screen's scale, the first time its pixels are asked for.
    const QImage& qimage() const;

    /// The same pixels shown at another size in points.
    Image withSize(QSizeF sizeInPoints) const;

    /// Draws the image scaled into `rect` of the current graphics context; nothing without one
    /// (defined with the drawing helpers in ImageDrawing.cpp).
    void drawInRect(const QRectF& rect) const;

    /// Equal when both share the same pixels (or are both null) and have the same size.
    friend bool operator==(const Image& a, const Image& b)
    {
        return a.pixels == b.pixels && a.handler == b.handler && a.pointSize == b.pointSize;
    }

private:
    friend void drawImageInRect(const Image& image, const QRectF& rect);
    struct Drawn {
        DrawingHandler draw;
        mutable QImage pixels; // made on first demand
    };
    std::shared_ptr<const QImage> pixels;
    std::shared_ptr<const Drawn> handler;
    QSizeF pointSize;
};

} // namespace platform
