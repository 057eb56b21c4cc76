#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>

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

    bool isNull() const { return !pixels || pixels->isNull(); }
    /// Size in points.
    QSizeF size() const { return pointSize; }
    /// Pixels per point (1 for the null image).
    double scale() const;
    /// The pixels (a null QImage for the null image).
    const QImage& qimage() const;

    /// The same pixels shown at another size in points.
    Image withSize(QSizeF sizeInPoints) const;

    /// Draws the image scaled into `rect` of the current graphics context; nothing without one
    /// (defined with the drawing helpers in ImageDrawing.cpp).
    void drawInRect(const QRectF& rect) const;

    /// Equal when both share the same pixels (or are both null) and have the same size.
    friend bool operator==(const Image& a, const Image& b)
    {
        return a.pixels == b.pixels && a.pointSize == b.pointSize;
    }

private:
    std::shared_ptr<const QImage> pixels;
    QSizeF pointSize;
};

} // namespace platform
