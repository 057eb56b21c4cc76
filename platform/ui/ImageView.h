#pragma once

#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

namespace platform {

/// How an image view fits its image into its bounds.
enum class ImageScaling { proportionallyDown, axesIndependently, none, proportionallyUpOrDown };

/// Where an image view puts an image that does not fill it (the view is flipped: top is y 0).
enum class ImageAlignment { center, top, topLeft, topRight, left, bottom, bottomLeft, bottomRight, right };

/// A view that shows one image. Clicks go on to the superview unless a subclass takes them.
class ImageView : public View {
public:
    explicit ImageView(const QRectF& frame = {});

    const Image& image() const { return image_; }
    void setImage(const Image& image);
    ImageScaling imageScaling() const { return scaling_; }
    void setImageScaling(ImageScaling scaling);
    ImageAlignment imageAlignment() const { return alignment_; }
    void setImageAlignment(ImageAlignment alignment);

    /// Where the image is drawn, in bounds coordinates (empty without an image).
    QRectF imageRect() const;
    void drawRect(const QRectF& dirtyRect, QPainter& painter) override;

private:
    Image image_;
    ImageScaling scaling_ = ImageScaling::proportionallyDown;
    ImageAlignment alignment_ = ImageAlignment::center;
};

} // namespace platform
