/*
 * Builds images from pixels, taking either a scale or a size in points and deriving the other; a
 * null QImage leaves the Image null.
 */
#include "platform/graphics/Image.h"

namespace platform {

Image::Image(QImage image, double scale)
{
    if (image.isNull())
        return;
    const double s = scale > 0 ? scale : 1.0;
    // 200 pixels at scale 2 give 100 points.
    pointSize = QSizeF(image.width() / s, image.height() / s);
    pixels = std::make_shared<const QImage>(std::move(image));
}

Image::Image(QImage image, QSizeF sizeInPoints)
{
    if (image.isNull())
        return;
    pointSize = sizeInPoints;
    pixels = std::make_shared<const QImage>(std::move(image));
}

double Image::scale() const
{
    // For an image with a drawing handler this call may render the pixels.
    const QImage& image = qimage();
    if (image.isNull() || pointSize.width() <= 0)
        return 1.0;
    return image.width() / pointSize.width();
}

Image Image::withSize(QSizeF sizeInPoints) const
{
    Image copy = *this;
    if (!isNull())
        copy.pointSize = sizeInPoints;
    return copy;
}

} // namespace platform
